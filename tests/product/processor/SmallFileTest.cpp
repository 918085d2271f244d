// The bounded reader of the user's small files (presets, the settings file): what it refuses, and
// that nothing standing at the path can make it wait.
#include "qva_base_processor/SmallFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <thread>

namespace
{
constexpr juce::int64 limit = 64;

struct SmallFileCase
{
    const char* name;
    // Puts something at the path (or nothing).
    std::function<void(const juce::File&)> make;
    // The bytes read, or -1 for a refusal.
    int expectedSize;
};

void PrintTo(const SmallFileCase& c, std::ostream* os)
{
    *os << c.name;
}

std::function<void(const juce::File&)> bytes(int count)
{
    return [count](const juce::File& file)
    {
        // Writing no data would delete the file instead.
        if (count == 0)
        {
            ASSERT_TRUE(file.create().wasOk());
            return;
        }
        juce::MemoryBlock block(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            block[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(file.replaceWithData(block.getData(), block.getSize()));
    };
}

// A reader that blocks in opening a pipe would wait for ever; after a while this opens the pipe's
// other end once, so that such a reader comes back (late) and the test fails instead of hanging.
class PipeRescue
{
public:
    explicit PipeRescue(const juce::File& path)
    {
        struct stat info
        {
        };
        if (lstat(path.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISFIFO(info.st_mode))
            return;
        rescuer = std::thread(
            [finished = done.get_future(), name = path.getFullPathName().toStdString()]
            {
                if (finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
                    return;
                const auto fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            });
    }
    ~PipeRescue()
    {
        done.set_value();
        if (rescuer.joinable())
            rescuer.join();
    }

private:
    std::promise<void> done;
    std::thread rescuer;
};

class SmallFileReading : public ::testing::TestWithParam<SmallFileCase>
{
protected:
    juce::TemporaryFile folder;
};

TEST_P(SmallFileReading, ReadsARegularFileUpToTheLimitAndRefusesEverythingElse)
{
    const auto& c = GetParam();
    ASSERT_TRUE(folder.getFile().createDirectory().wasOk());
    const auto path = folder.getFile().getChildFile("small.txt");
    c.make(path);

    std::optional<juce::MemoryBlock> read;
    std::chrono::steady_clock::duration elapsed{};
    {
        PipeRescue rescue(path);
        const auto start = std::chrono::steady_clock::now();
        read = QVA::readSmallFile(path, limit);
        elapsed = std::chrono::steady_clock::now() - start;
    }

    EXPECT_LT(elapsed, std::chrono::seconds(1)) << "the reader waited on what stands at the path";
    if (c.expectedSize < 0)
    {
        EXPECT_FALSE(read.has_value());
        return;
    }
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->getSize(), static_cast<size_t>(c.expectedSize));
    juce::MemoryBlock expected;
    ASSERT_TRUE(path.loadFileAsData(expected));
    // Two empty blocks hold no data to compare (and JUCE's comparison would pass a null pointer).
    if (expected.getSize() > 0)
        EXPECT_EQ(*read, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SmallFileReading,
    ::testing::Values(
        SmallFileCase{"Missing", [](const juce::File&) {}, -1}, SmallFileCase{"Empty", bytes(0), 0},
        SmallFileCase{"UnderTheLimit", bytes(10), 10},
        SmallFileCase{"AtTheLimit", bytes(static_cast<int>(limit)), static_cast<int>(limit)},
        SmallFileCase{"OneByteOverTheLimit", bytes(static_cast<int>(limit) + 1), -1},
        SmallFileCase{"FarOverTheLimit", bytes(100 * static_cast<int>(limit)), -1},
        SmallFileCase{"Folder", [](const juce::File& file) { ASSERT_TRUE(file.createDirectory().wasOk()); },
                      -1},
        // Opening a pipe for reading waits until something opens it for writing, which nothing here
        // ever does.
        SmallFileCase{"Pipe",
                      [](const juce::File& file)
                      { ASSERT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0); },
                      -1},
        SmallFileCase{"LinkToARegularFile",
                      [](const juce::File& file)
                      {
                          const auto target = file.getSiblingFile("target.txt");
                          bytes(5)(target);
                          ASSERT_TRUE(target.createSymbolicLink(file, true));
                      },
                      5},
        SmallFileCase{"LinkToAFolder",
                      [](const juce::File& file)
                      {
                          const auto target = file.getSiblingFile("target");
                          ASSERT_TRUE(target.createDirectory().wasOk());
                          ASSERT_TRUE(target.createSymbolicLink(file, true));
                      },
                      -1},
        SmallFileCase{"DanglingLink",
                      [](const juce::File& file)
                      { ASSERT_TRUE(file.getSiblingFile("gone.txt").createSymbolicLink(file, true)); },
                      -1},
        SmallFileCase{"Device",
                      [](const juce::File& file)
                      { ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(file, true)); },
                      -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmallFile, AnEmptyPathIsRefused)
{
    EXPECT_FALSE(QVA::readSmallFile(juce::File(), limit).has_value());
}
} // namespace
