#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
// The panel's pictures exist at the panel's own size (single) and at twice it (double). A panel
// draws the smallest that is not enlarged on screen.
enum class PictureResolution
{
    single = 1,
    twice = 2
};

// From the display's scale factor and the GUI size (the desktop scale times any scaling a host
// applies to the panel): a panel drawn at up to its own size takes the single pictures, anything
// larger (or a scale that is not a number) the double ones.
PictureResolution choosePictureResolution(double displayScale, double guiScale) noexcept;

// The display's scale factor where the component is shown: its window's, or the main display's
// before it has a window.
double displayScaleOf(const juce::Component& component);

// The GUI size the component is drawn at: the desktop scale times the scaling of its parents.
double guiScaleOf(const juce::Component& component);

// The identifier of a picture at a resolution: "KnobGain_png" itself for double,
// "KnobGain_1x_png" for single.
juce::String pictureNameAt(const juce::String& pictureName, PictureResolution resolution);
} // namespace QVA
