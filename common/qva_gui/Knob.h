#pragma once

#include "Filmstrip.h"
#include "FineDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace QVA
{
// A rotary control drawn from a vertical filmstrip: the frame follows the slider's position in
// its range. A right-button press runs the two callbacks around an ordinary drag. With Shift held a
// drag moves the knob ten times finer.
class Knob : public juce::Slider
{
public:
    // `area` gives the knob's centre (x, y) and its size.
    Knob(const juce::String& pictureName, int numFrames, juce::Rectangle<int> area);
    Knob(const juce::Image& picture, int numFrames, juce::Rectangle<int> area);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // True while a notch of the wheel moves the knob, so that its step can join the notches before.
    bool isTurnedByWheel() const noexcept { return turnedByWheel; }
    void paint(juce::Graphics& g) override;
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;

    // The frame that paint() draws for the current value.
    int getFrameIndex() const;
    void setPictureResolution(PictureResolution resolution);
    const FilmstripPicture& getPicture() const noexcept { return picture; }

    // The angles, in degrees clockwise from straight up, at which the picture shows the lowest and
    // the highest value. In circular mode the value under the mouse is the one drawn there.
    void setDrawnArc(double lowestDegrees, double highestDegrees);
    static constexpr double defaultArcDegrees = 150.0;

    std::function<void()> onRightMouseDown;
    std::function<void()> onRightMouseUp;

    juce::Rectangle<int> designBounds;

private:
    bool turnedByWheel = false;
    Knob(FilmstripPicture strip, int numFrames, juce::Rectangle<int> area);
    FineDrag::Geometry dragGeometry();

    FineDrag fineDrag;
    FilmstripPicture picture;
    int numFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};
} // namespace QVA
