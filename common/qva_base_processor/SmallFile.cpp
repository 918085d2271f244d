#include "SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QVA
{
namespace
{
// Closes the descriptor however the read ends.
struct Descriptor
{
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const int fd;
};

// Reads until the end of the file or until more than `maxBytes` arrived; false on a read error.
bool readAtMost(int fd, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(got));
        if (static_cast<juce::int64>(bytes.getSize()) > maxBytes)
            return true;
    }
}
} // namespace

bool isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    return file != juce::File() && ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::optional<juce::MemoryBlock> readSmallFile(const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File() || maxBytes < 0)
        return std::nullopt;
    // Opening a pipe for reading waits for a writer; without blocking it opens at once, and the
    // type check below then refuses it.
    const Descriptor descriptor(
        ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    if (::fstat(descriptor.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    // The size is asked again by reading no further than the limit, in case the file grew.
    juce::MemoryBlock bytes;
    if (!readAtMost(descriptor.fd, maxBytes, bytes) || static_cast<juce::int64>(bytes.getSize()) > maxBytes)
        return std::nullopt;
    return bytes;
}
} // namespace QVA
