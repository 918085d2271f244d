/*
 * Each binding keeps the last normalised value it showed, and on each refresh it moves its control
 * only when the parameter's value differs. The user's moves go the other way, as begin gesture,
 * set, end gesture. SliderBinding and ButtonBinding each wrap a ParameterBinding and feed it the
 * control's moves through their listeners. A flag held during each show stops that show from being
 * sent back to the parameter.
 */
#include "ParameterBinding.h"

namespace QVA
{
ParameterBinding::ParameterBinding(juce::RangedAudioParameter& parameterToUse,
                                   std::function<void(float)> show)
    : parameter(parameterToUse), showValue(std::move(show))
{
}

ParameterBinding::~ParameterBinding()
{
    // Each begin the control left unmatched gets its end, so the host never sees a gesture that
    // stays open.
    while (openGestures > 0)
        endGesture();
}

void ParameterBinding::refresh()
{
    // A value that is not a number never equals the one shown; it is shown once, not every tick.
    const auto normalised = parameter.getValue();
    if (normalised == shownNormalised || (normalised != normalised && shownNormalised != shownNormalised))
        return;
    showCurrentValue();
}

void ParameterBinding::showCurrentValue()
{
    // Recording the value here means the next refresh, which compares against it, stays quiet
    // until the parameter moves again.
    shownNormalised = parameter.getValue();
    if (showValue)
        showValue(parameter.convertFrom0to1(shownNormalised));
}

void ParameterBinding::beginGesture()
{
    ++openGestures;
    if (onGestureBegin)
        onGestureBegin();
    parameter.beginChangeGesture();
}

void ParameterBinding::endGesture()
{
    // An end without a matching begin is dropped, so the parameter's begins and ends stay paired.
    if (openGestures == 0)
        return;
    --openGestures;
    parameter.endChangeGesture();
    if (onGestureEnd)
        onGestureEnd();
}

bool ParameterBinding::setNormalised(float normalised)
{
    if (normalised == parameter.getValue())
        return false;
    parameter.setValueNotifyingHost(normalised);
    return true;
}

void ParameterBinding::setValueAsPartOfGesture(float value)
{
    if (!setNormalised(parameter.convertTo0to1(value)))
        return;
    // Moves the control to what the parameter holds after the set and records it as shown, so the
    // next timer tick does not show it again.
    refresh();
    if (onUserChange)
        onUserChange();
}

void ParameterBinding::setValueAsCompleteGesture(float value)
{
    const auto normalised = parameter.convertTo0to1(value);
    // Checked before the gesture begins, so a click that changes nothing sends the host no begin
    // and end.
    if (normalised == parameter.getValue())
        return;
    beginGesture();
    setNormalised(normalised);
    endGesture();
    refresh();
    if (onUserChange)
        onUserChange();
}

SliderBinding::SliderBinding(juce::RangedAudioParameter& parameter, juce::Slider& sliderToUse)
    : slider(sliderToUse), binding(parameter, [this](float value) { show(value); })
{
    // Typed text is read through the parameter's own parser and displayed through its own text,
    // converting between the slider's units and the normalised value.
    slider.valueFromTextFunction = [&parameter](const juce::String& text)
    { return static_cast<double>(parameter.convertFrom0to1(parameter.getValueForText(text))); };
    slider.textFromValueFunction = [&parameter](double value)
    { return parameter.getText(parameter.convertTo0to1(static_cast<float>(value)), 0); };
    slider.setDoubleClickReturnValue(true, parameter.convertFrom0to1(parameter.getDefaultValue()));

    // The slider works in the parameter's own units over its own range, as JUCE's attachment sets it.
    const auto range = parameter.getNormalisableRange();
    // Copies the parameter's range with the ends the slider asks about, so the slider's
    // conversions run through the parameter's own mapping, its functions included, in float.
    const auto over = [range](double start, double end)
    {
        auto r = range;
        r.start = static_cast<float>(start);
        r.end = static_cast<float>(end);
        return r;
    };
    juce::NormalisableRange<double> sliderRange{
        static_cast<double>(range.start), static_cast<double>(range.end),
        [over](double start, double end, double proportion)
        { return static_cast<double>(over(start, end).convertFrom0to1(static_cast<float>(proportion))); },
        [over](double start, double end, double value)
        { return static_cast<double>(over(start, end).convertTo0to1(static_cast<float>(value))); },
        [over](double start, double end, double value)
        { return static_cast<double>(over(start, end).snapToLegalValue(static_cast<float>(value))); }};
    sliderRange.interval = static_cast<double>(range.interval);
    sliderRange.skew = static_cast<double>(range.skew);
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange(sliderRange);
    // The slider starts at the parameter's value; the listener is added only after, so this first
    // show is not written back.
    binding.showCurrentValue();
    slider.valueChanged();
    slider.addListener(this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener(this);
}

void SliderBinding::show(float value)
{
    // The slider notifies synchronously, inside this scope, so sliderValueChanged sees the flag
    // and does not send the shown value back to the parameter.
    const juce::ScopedValueSetter<bool> fromParameter(showing, true);
    slider.setValue(static_cast<double>(value), juce::sendNotificationSync);
}

void SliderBinding::sliderValueChanged(juce::Slider*)
{
    if (showing)
        return;
    // A drag, a wheel turn and a return to the default come inside the slider's drag notifications;
    // a move without them (an arrow key) is a gesture of its own.
    const auto value = static_cast<float>(slider.getValue());
    if (binding.isInGesture())
        binding.setValueAsPartOfGesture(value);
    else
        binding.setValueAsCompleteGesture(value);
}

ButtonBinding::ButtonBinding(juce::RangedAudioParameter& parameter, juce::Button& buttonToUse)
    : button(buttonToUse), binding(parameter, [this](float value) { show(value); })
{
    binding.showCurrentValue();
    button.addListener(this);
}

ButtonBinding::~ButtonBinding()
{
    button.removeListener(this);
}

void ButtonBinding::show(float value)
{
    const juce::ScopedValueSetter<bool> fromParameter(showing, true);
    // Synchronous and under the flag, so buttonClicked ignores this change; a value of 0.5 and
    // above lights the button.
    button.setToggleState(value >= 0.5f, juce::sendNotificationSync);
}

void ButtonBinding::buttonClicked(juce::Button*)
{
    // A click writes 1 or 0 in the parameter's units, as one complete gesture.
    if (!showing)
        binding.setValueAsCompleteGesture(button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace QVA
