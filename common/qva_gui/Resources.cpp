/*
 * Entry points over the picture store, the PNG header reader and the common resource table:
 * pictures decode through PictureStore, and sizes come from headers alone.
 */
#include "Resources.h"

#include "PictureStore.h"
#include "PngDecoder.h"

namespace QVA
{
juce::Image loadPluginImage(const juce::String& resourceName)
{
    return PictureStore::productPicture(resourceName, PictureResolution::twice);
}

juce::Image loadCommonImage(const juce::String& resourceName)
{
    return PictureStore::commonPicture(resourceName);
}

juce::Point<int> pluginPictureSize(const juce::String& resourceName)
{
    int size = 0;
    const auto* data = getPluginResource(resourceName.toRawUTF8(), size);
    // A negative size is clamped to 0, which pngPictureSize answers with (0, 0).
    return pngPictureSize(data, static_cast<size_t>(juce::jmax(0, size)));
}

juce::Typeface::Ptr loadPanelTypeface()
{
    int size = 0;
    if (const auto* data = getCommonResource("source_sans_pro_otf", size))
        return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
    return nullptr;
}
} // namespace QVA
