#pragma once

#include <juce_graphics/juce_graphics.h>

// The look every picture of the renderer shares: size, colours, fonts and the PNG file writer.
namespace OstrelRender::PlotStyle
{
inline constexpr int width = 1200;
inline constexpr int height = 600;

inline const juce::Colour background{0xff16181c};
inline const juce::Colour grid{0xff3a3f47};
inline const juce::Colour text{0xffd8d8d0};
inline const juce::Colour blue{0xff5aa9e6};
inline const juce::Colour yellow{0xfff2c14e};
inline const juce::Colour red{0xffe4572e};
inline const juce::Colour green{0xff6bbf59};
inline const juce::Colour violet{0xffb48ee0};
inline const juce::Colour grey{0xffa0a4aa};

// Distinct curve colours, in the order charts hand them out.
inline const juce::Colour palette[] = {blue, yellow, red, green, violet, grey};

inline constexpr float titleFontHeight = 16.0f;
inline constexpr float labelFontHeight = 13.0f;

// Writes `image` as a PNG file, creating the folder; returns an empty text or what went wrong.
juce::String writePng(const juce::File& file, const juce::Image& image);
} // namespace OstrelRender::PlotStyle
