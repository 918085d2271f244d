#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace QVA
{
// A small plate on the panel that names a knob's parameter and shows its value ("Makeup −8.3 dB",
// "Cell B") while the knob is hovered, dragged or turned with the wheel, and fades out shortly
// after. It lies above the controls and lets every mouse event through to them.
class ValueReadout : public juce::Component, private juce::Slider::Listener, private juce::Timer
{
public:
    ValueReadout();
    ~ValueReadout() override;

    // Shows the readout for this knob from now on. The knob's title names its parameter.
    void watch(juce::Slider& knob);
    // Where the readout may be placed, in its parent's coordinates (the panel above the bottom bar).
    void setPanelArea(juce::Rectangle<int> area) { panelArea = area; }

    // "<title> <value text>", the value text being the knob's own (with its unit), except that a
    // minus sign is the typographic one; a value text that begins with the title's first word
    // stands alone ("Cell B", not "Cell Select Cell B").
    static juce::String textFor(juce::Slider& knob);
    // The readout's opacity a time after the knob was let go: whole for a while, then fading.
    static float opacityAfter(double millisecondsSinceRelease);

    static constexpr double lingerMilliseconds = 1000.0;
    static constexpr double fadeMilliseconds = 300.0;

    const juce::String& getText() const { return text; }
    juce::Slider* getKnob() const { return shown.getComponent(); }

    void paint(juce::Graphics& g) override;

private:
    class KnobMouse;

    void entered(juce::Slider& knob);
    void exited(juce::Slider& knob);
    void pressed(juce::Slider& knob);
    void released(juce::Slider& knob);
    void wheeled(juce::Slider& knob);

    void showFor(juce::Slider& knob);
    void placeNear(juce::Slider& knob);
    void letGoUnlessHeld();
    void sliderValueChanged(juce::Slider* knob) override;
    void timerCallback() override;
    juce::Font font() const;

    std::unique_ptr<KnobMouse> knobMouse;
    std::vector<juce::Component::SafePointer<juce::Slider>> watched;
    juce::Component::SafePointer<juce::Slider> shown;
    juce::Component::SafePointer<juce::Slider> hovered;
    juce::Component::SafePointer<juce::Slider> dragged;
    juce::Rectangle<int> panelArea;
    juce::String text;
    double releasedAt = 0.0;
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueReadout)
};
} // namespace QVA
