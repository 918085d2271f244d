#include "FineDrag.h"

#include <cmath>

namespace QVA
{
namespace
{
// JUCE ignores positions within 5 pixels of a rotary slider's centre, where the angle is noise.
constexpr float deadRadius = 5.0f;
// The circular mode's positions are put far out, so that rounding them to floats moves the angle
// by far less than a step of any parameter.
constexpr double virtualRadius = 1000.0;

double angleAround(juce::Point<float> centre, juce::Point<float> point)
{
    const auto offset = point - centre;
    return std::atan2(static_cast<double>(offset.x), static_cast<double>(-offset.y));
}

// The same angle moved into (-pi, pi], so that crossing straight down is a small step, not a turn.
double wrapped(double angle)
{
    return angle -
           juce::MathConstants<double>::twoPi * std::round(angle / juce::MathConstants<double>::twoPi);
}

juce::Point<float> pointAt(juce::Point<float> centre, double angle)
{
    return centre +
           juce::Point<double>(virtualRadius * std::sin(angle), -virtualRadius * std::cos(angle)).toFloat();
}
} // namespace

juce::Point<float> FineDrag::start(juce::Point<float> mouse, bool fine, const Geometry& geometry)
{
    diverged = false;
    lastMouse = shownPosition = mouse;
    hasMouseAngle = false;
    trackAngle(mouse, geometry);
    if (fine && geometry.circular)
    {
        diverged = true;
        shownAngle = geometry.valueAngle;
        return pointAt(geometry.centre, shownAngle);
    }
    return mouse;
}

juce::Point<float> FineDrag::follow(juce::Point<float> mouse, bool fine, const Geometry& geometry)
{
    if (!diverged && !fine)
    {
        lastMouse = shownPosition = mouse;
        trackAngle(mouse, geometry);
        return mouse;
    }
    if (!diverged)
    {
        // From the first fine move on, the knob follows the mouse's movements, no longer its place.
        diverged = true;
        shownAngle = geometry.valueAngle;
    }
    const auto factor = fine ? fineFactor : 1.0;
    return geometry.circular ? followCircular(mouse, factor, geometry) : followLinear(mouse, factor);
}

juce::Point<float> FineDrag::followLinear(juce::Point<float> mouse, double factor)
{
    const auto moved = (mouse - lastMouse).toDouble() * factor;
    shownPosition = (shownPosition.toDouble() + moved).toFloat();
    lastMouse = mouse;
    return shownPosition;
}

juce::Point<float> FineDrag::followCircular(juce::Point<float> mouse, double factor, const Geometry& geometry)
{
    const auto hadAngle = hasMouseAngle;
    const auto previousAngle = lastMouseAngle;
    trackAngle(mouse, geometry);
    if (hadAngle && hasMouseAngle)
    {
        // Beyond the ends the knob stops; turning back moves it again at once.
        const auto lowest = std::min(geometry.lowestAngle, geometry.highestAngle);
        const auto highest = std::max(geometry.lowestAngle, geometry.highestAngle);
        shownAngle =
            juce::jlimit(lowest, highest, shownAngle + wrapped(lastMouseAngle - previousAngle) * factor);
    }
    return pointAt(geometry.centre, shownAngle);
}

void FineDrag::trackAngle(juce::Point<float> mouse, const Geometry& geometry)
{
    if (mouse.getDistanceFrom(geometry.centre) <= deadRadius)
        return;
    lastMouseAngle = angleAround(geometry.centre, mouse);
    hasMouseAngle = true;
}
} // namespace QVA
