/*
 * Wraps JUCE's Slider so that a filmstrip frame shows its value and every press and drag passes
 * through FineDrag before the slider sees it. mouseDown and mouseDrag replace the event's position
 * with FineDrag's result, and dragGeometry rebuilds the arc, value angle and style for each event.
 * paint picks a frame from the value's place in the range. While JUCE handles a wheel notch,
 * turnedByWheel is held true, so code run during that handling can tell a wheel step from a drag.
 */
#include "Knob.h"

#include <cmath>

namespace QVA
{
Knob::Knob(const juce::String& pictureName, int frames, juce::Rectangle<int> area)
    : Knob(FilmstripPicture(pictureName, frames), frames, area)
{
}

Knob::Knob(const juce::Image& image, int frames, juce::Rectangle<int> area)
    : Knob(FilmstripPicture(image, frames), frames, area)
{
}

// `area` is a centre and a size, so half the size is taken off: area (100, 50, 40, 40) gives
// bounds (80, 30, 40, 40); an odd width of 41 loses the remainder and gives x 80.
Knob::Knob(FilmstripPicture strip, int frames, juce::Rectangle<int> area)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      designBounds(area.getX() - area.getWidth() / 2, area.getY() - area.getHeight() / 2, area.getWidth(),
                   area.getHeight()),
      picture(std::move(strip)), numFrames(frames)
{
    setBounds(designBounds);
    // The maker's filmstrips turn from -150 to +150 degrees, wider than JUCE's default arc.
    setDrawnArc(-defaultArcDegrees, defaultArcDegrees);
}

void Knob::setPictureResolution(PictureResolution resolution)
{
    if (picture.setResolution(resolution))
        repaint();
}

void Knob::setDrawnArc(double lowestDegrees, double highestDegrees)
{
    // JUCE measures the arc from 0 to 4 pi with the start below the end, hence one turn added.
    const auto toAngle = [](double degrees)
    { return static_cast<float>(juce::MathConstants<double>::twoPi + juce::degreesToRadians(degrees)); };
    // With the default ±150 degrees this gives about 3.665 and 8.901 radians; the last argument
    // makes the knob stop at either end instead of wrapping.
    setRotaryParameters(toAngle(lowestDegrees), toAngle(highestDegrees), true);
}

void Knob::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightMouseDown)
        onRightMouseDown();
    // The right-button callback runs before the slider handles the press, and Shift at the press
    // decides whether FineDrag starts fine.
    juce::Slider::mouseDown(
        e.withNewPosition(fineDrag.start(e.position, e.mods.isShiftDown(), dragGeometry())));
}

void Knob::mouseDrag(const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag(
        e.withNewPosition(fineDrag.follow(e.position, e.mods.isShiftDown(), dragGeometry())));
}

FineDrag::Geometry Knob::dragGeometry()
{
    const auto arc = getRotaryParameters();
    const auto lowest = static_cast<double>(arc.startAngleRadians);
    const auto highest = static_cast<double>(arc.endAngleRadians);
    // An empty or inverted range gives proportion 0. The clamp keeps valueAngle on the arc: with
    // the default arc, proportion 0.5 gives 3.665 + 5.236 × 0.5 ≈ 6.283.
    auto proportion = getMaximum() > getMinimum() ? valueToProportionOfLength(getValue()) : 0.0;
    if (!std::isfinite(proportion))
        proportion = 0.0;
    // The slider measures the circular mode's angles around the centre of its bounds.
    return {getSliderStyle() == juce::Slider::Rotary, getLocalBounds().getCentre().toFloat(),
            lowest + (highest - lowest) * juce::jlimit(0.0, 1.0, proportion), lowest, highest};
}

void Knob::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The flag goes back to its old value when this function returns.
    const juce::ScopedValueSetter<bool> turning(turnedByWheel, true);
    juce::Slider::mouseWheelMove(e, wheel);
}

void Knob::mouseUp(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightMouseUp)
        onRightMouseUp();
    juce::Slider::mouseUp(e);
}

int Knob::getFrameIndex() const
{
    const auto minimum = getMinimum();
    const auto span = getMaximum() - minimum;
    if (numFrames <= 1 || !(span > 0.0))
        return 0;
    // For 101 frames over 0..1, value 0.5 gives 100 / 1 × 0.5 = 50. The cast truncates, and the
    // clamp keeps values outside the range on the first or last frame.
    const auto position = (numFrames - 1) / span * (getValue() - minimum);
    if (!std::isfinite(position))
        return 0;
    return juce::jlimit(0, numFrames - 1, static_cast<int>(position));
}

void Knob::paint(juce::Graphics& g)
{
    // The frame is drawn at the design size from the origin, not at the component's current
    // bounds.
    picture.draw(g, getFrameIndex(), {0, 0, designBounds.getWidth(), designBounds.getHeight()});
}

double Knob::snapValue(double attemptedValue, juce::Slider::DragMode)
{
    // The value the drag produced is returned unchanged, so no snapping happens here.
    return attemptedValue;
}
} // namespace QVA
