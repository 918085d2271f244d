#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace QVA
{
class Toggle;

// Names a bound control after its parameter, so that a screen reader announces "Peak Rec, 55.80"
// or "Mode, Limit". A knob's value text is its slider's, the parameter's own text; a parameter
// with a unit label adds the unit to it.
void describeKnob(juce::Slider& knob, juce::RangedAudioParameter& parameter);
void describeToggle(Toggle& toggle, juce::RangedAudioParameter& parameter);
} // namespace QVA
