#include "Resources.h"

#include "PictureStore.h"

#if OSTREL_HAVE_RESOURCES
#include "CommonBinaryData.h"
#endif

namespace QVA
{
namespace
{
// A PNG file starts with its 8-byte signature and then the IHDR chunk: length, type, and the width
// and height as big-endian 32-bit numbers.
constexpr unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int ihdrTypeOffset = 12;
constexpr int widthOffset = 16;
constexpr int heightOffset = 20;
constexpr int headerBytes = 24;

int readBigEndian(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const auto value = (static_cast<juce::uint32>(b[0]) << 24) | (static_cast<juce::uint32>(b[1]) << 16) |
                       (static_cast<juce::uint32>(b[2]) << 8) | static_cast<juce::uint32>(b[3]);
    return value > static_cast<juce::uint32>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(value);
}
} // namespace

const char* getCommonResource(const char* resourceName, int& dataSizeInBytes)
{
#if OSTREL_HAVE_RESOURCES
    return CommonBinaryData::getNamedResource(resourceName, dataSizeInBytes);
#else
    juce::ignoreUnused(resourceName);
    dataSizeInBytes = 0;
    return nullptr;
#endif
}

juce::Image loadPluginImage(const juce::String& resourceName)
{
    return PictureStore::productPicture(resourceName, PictureResolution::twice);
}

juce::Image loadCommonImage(const juce::String& resourceName)
{
    return PictureStore::commonPicture(resourceName);
}

juce::Point<int> pngPictureSize(const char* data, int size)
{
    if (data == nullptr || size < headerBytes || std::memcmp(data, pngSignature, sizeof(pngSignature)) != 0 ||
        std::memcmp(data + ihdrTypeOffset, "IHDR", 4) != 0)
        return {};
    return {readBigEndian(data + widthOffset), readBigEndian(data + heightOffset)};
}

juce::Point<int> pluginPictureSize(const juce::String& resourceName)
{
    int size = 0;
    const auto* data = getPluginResource(resourceName.toRawUTF8(), size);
    return pngPictureSize(data, size);
}

juce::Typeface::Ptr loadPanelTypeface()
{
    int size = 0;
    if (const auto* data = getCommonResource("source_sans_pro_otf", size))
        return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
    return nullptr;
}
} // namespace QVA
