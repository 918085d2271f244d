#include "PictureResolution.h"

#include <cmath>

namespace QVA
{
namespace
{
// Scales that are 1 up to rounding (a display of 96 dpi read through a division) count as 1.
constexpr double scaleTolerance = 1.0e-6;
} // namespace

PictureResolution choosePictureResolution(double displayScale, double guiScale) noexcept
{
    const auto drawnScale = displayScale * guiScale;
    if (std::isfinite(drawnScale) && drawnScale <= 1.0 + scaleTolerance)
        return PictureResolution::single;
    return PictureResolution::twice;
}

double displayScaleOf(const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return peer->getPlatformScaleFactor();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

double guiScaleOf(const juce::Component& component)
{
    // JUCE's approximate scale leaves the desktop scale out; it is multiplied back in here.
    return static_cast<double>(juce::Desktop::getInstance().getGlobalScaleFactor()) *
           static_cast<double>(juce::Component::getApproximateScaleFactorForComponent(&component));
}

juce::String pictureNameAt(const juce::String& pictureName, PictureResolution resolution)
{
    if (resolution == PictureResolution::twice || !pictureName.endsWith("_png"))
        return pictureName;
    return pictureName.dropLastCharacters(4) + "_1x_png";
}
} // namespace QVA
