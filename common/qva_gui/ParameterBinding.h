#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <limits>

namespace QVA
{
// Binds a piece of the panel to a parameter without listening to the parameter. A listener is
// called on whichever thread changed the value, the audio thread for host automation, and telling
// the message thread from there posts a message: a lock, a write to a pipe and at times an
// allocation, on the audio thread. Instead the editor's timer asks each binding to look at its
// parameter's value (an atomic read) and to move the panel when it changed. The user's own moves
// reach the parameter from the message thread as JUCE's attachments send them: begin gesture,
// values, end gesture.
class ParameterBinding
{
public:
    // `show` receives the parameter's value in its own units (a choice's index, a float's value).
    ParameterBinding(juce::RangedAudioParameter& parameterToUse, std::function<void(float)> show);
    // Ends a gesture the control left open (a panel closed in the middle of a drag).
    ~ParameterBinding();

    // Shows the parameter's value if it changed since it was last shown. Message thread.
    void refresh();
    // Shows the parameter's value whether or not it changed.
    void showCurrentValue();

    void beginGesture();
    void endGesture();
    bool isInGesture() const noexcept { return openGestures > 0; }
    // Sets the parameter to a value in its own units, inside a gesture begun by the caller.
    void setValueAsPartOfGesture(float value);
    // Sets the parameter inside a gesture of its own, for moves that have no drag (a click).
    void setValueAsCompleteGesture(float value);

    juce::RangedAudioParameter& parameter;
    // Called after the user's own move reached the parameter, so that everything else on the panel
    // that shows the parameter (a twin control, a linked one) follows at once.
    std::function<void()> onUserChange;
    // Called when the user's gesture begins (before the parameter hears of it) and after it ended:
    // a drag from press to release, a click, a double-click to the default.
    std::function<void()> onGestureBegin;
    std::function<void()> onGestureEnd;

private:
    // Returns false when the value is the parameter's already, so nothing needs telling.
    bool setNormalised(float normalised);

    std::function<void(float)> showValue;
    int openGestures = 0;
    float shownNormalised = std::numeric_limits<float>::quiet_NaN();
};

// A slider moved by the user and by the parameter, with the parameter's range, value texts and
// default (for double-click and Option-click).
class SliderBinding : private juce::Slider::Listener
{
public:
    SliderBinding(juce::RangedAudioParameter& parameter, juce::Slider& sliderToUse);
    ~SliderBinding() override;

    void refresh() { binding.refresh(); }
    ParameterBinding& parameterBinding() { return binding; }

private:
    void show(float value);
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override { binding.beginGesture(); }
    void sliderDragEnded(juce::Slider*) override { binding.endGesture(); }

    juce::Slider& slider;
    ParameterBinding binding;
    bool showing = false;
};

// A two-state button: on at a value of 0.5 and above, as JUCE's button attachment reads it.
class ButtonBinding : private juce::Button::Listener
{
public:
    ButtonBinding(juce::RangedAudioParameter& parameter, juce::Button& buttonToUse);
    ~ButtonBinding() override;

    void refresh() { binding.refresh(); }
    ParameterBinding& parameterBinding() { return binding; }

private:
    void show(float value);
    void buttonClicked(juce::Button*) override;

    juce::Button& button;
    ParameterBinding binding;
    bool showing = false;
};
} // namespace QVA
