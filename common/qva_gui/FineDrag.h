#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
// Where a knob's slider is told the mouse is during a drag, so that the knob moves a tenth as far
// while Shift is held. Each move of the mouse is scaled by the factor in force when it was made, so
// pressing or releasing Shift in the middle of a drag never makes the knob jump.
class FineDrag
{
public:
    static constexpr double fineFactor = 0.1;

    // What the slider makes of a position: in the linear mode the distance dragged, in the
    // circular mode the angle around the centre (radians clockwise from straight up).
    struct Geometry
    {
        bool circular = false;
        juce::Point<float> centre;
        double valueAngle = 0.0;
        double lowestAngle = 0.0;
        double highestAngle = 0.0;
    };

    // The position to give the slider for a press at `mouse`. A fine press in the circular mode
    // keeps the value instead of jumping to the angle under the mouse.
    juce::Point<float> start(juce::Point<float> mouse, bool fine, const Geometry& geometry);
    // The position to give the slider for a drag to `mouse`.
    juce::Point<float> follow(juce::Point<float> mouse, bool fine, const Geometry& geometry);

private:
    juce::Point<float> followLinear(juce::Point<float> mouse, double factor);
    juce::Point<float> followCircular(juce::Point<float> mouse, double factor, const Geometry& geometry);
    void trackAngle(juce::Point<float> mouse, const Geometry& geometry);

    // Until the first fine move the slider sees the mouse itself.
    bool diverged = false;
    juce::Point<float> lastMouse;
    juce::Point<float> shownPosition;
    bool hasMouseAngle = false;
    double lastMouseAngle = 0.0;
    double shownAngle = 0.0;
};
} // namespace QVA
