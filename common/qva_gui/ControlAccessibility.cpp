#include "ControlAccessibility.h"

#include "Toggle.h"

namespace QVA
{
void describeKnob(juce::Slider& knob, juce::RangedAudioParameter& parameter)
{
    knob.setTitle(parameter.getName(1024));
    const auto unit = parameter.getLabel();
    if (unit.isNotEmpty() && knob.getTextValueSuffix().isEmpty())
        knob.setTextValueSuffix(" " + unit);
}

void describeToggle(Toggle& toggle, juce::RangedAudioParameter& parameter)
{
    toggle.setTitle(parameter.getName(1024));
    // A switch sets its parameter to 0 or 1 (as a normalised value, the first or the last choice).
    toggle.stateText = [&parameter](bool on) { return parameter.getText(on ? 1.0f : 0.0f, 1024); };
}
} // namespace QVA
