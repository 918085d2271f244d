#pragma once

#include "ParameterAccess.h"
#include "Setting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace QVA
{
// A setting written as XML: one `PARAM` child per input parameter with the attributes `id` and
// `value`, the value raw (choice index, or 0..1) exactly as the state writes its parameters. Used
// by the state's inactive A/B set and by the user preset files, so both follow one rule.
namespace SettingXml
{
// Appends one child per input parameter, in index order.
void write(juce::XmlElement& parent, const ParameterAccess& parameters, const Setting& setting);

// Reads the children of `parent` over `base`: every `PARAM` child whose id names one of the
// parameters read and whose value is a number sets that parameter's value, limited to its range (a
// choice to the nearest index; an infinity to the nearest end, or under `infinityIsDamage` not at
// all). NaN, text that is not a number and a missing value leave the value of `base`. `numRead`
// counts the values taken from the XML.
struct ReadResult
{
    Setting setting;
    int numRead = 0;
};
struct ReadRules
{
    ParameterMask parametersRead = ParameterMask().set();
    bool infinityIsDamage = false;
};
ReadResult read(const juce::XmlElement& parent, const ParameterAccess& parameters, const Setting& base,
                const ReadRules& rules = {});

// A raw value's normalised value, limited to the parameter's range; none for NaN.
std::optional<float> normalisedFromRaw(const juce::RangedAudioParameter& parameter, double raw);

// The number a value's text holds: decimal with optional sign, fraction and exponent, or "inf",
// "-inf", "nan" in any letter case. None for anything else.
std::optional<double> readNumber(const juce::String& text);
} // namespace SettingXml
} // namespace QVA
