#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ResourceTables.h"
#include "qva_base_processor/Maker.h"

namespace QVA
{
// The web site of the maker, shared by every plug-in on this layer.
inline constexpr const char* makerWebSite = "https://quorvane.example";

// What a product tells the shared layer about itself: shown in the About overlay, the information
// report, the preset listings and the manual's name.
struct ProductInfo
{
    const char* displayName;
    const char* version;
    int buildNumber;
};

// Provided by the product's build, next to its own resource table.
const ProductInfo& getProductInfo();

// Decodes a picture (the double one) once per process through the picture store; an unknown name or
// bytes that do not decode give an invalid (empty) image.
juce::Image loadPluginImage(const juce::String& resourceName);
juce::Image loadCommonImage(const juce::String& resourceName);

// The pixel size a product picture declares in its header, without decoding it; (0, 0) for an
// unknown name or bytes that are not a PNG picture.
juce::Point<int> pluginPictureSize(const juce::String& resourceName);

// The panel's lettering (the shared layer's Source Sans Pro), or null when the table lacks it.
juce::Typeface::Ptr loadPanelTypeface();
} // namespace QVA
