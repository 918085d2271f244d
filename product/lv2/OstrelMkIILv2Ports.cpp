/*
 * Converts control port values, in display units, to normalised parameter values and back. Toggles
 * and choices become rounded indices, tapered settings go through the port's taper, and other
 * continuous settings are scaled linearly by displayScale. It also turns the host's meter reading
 * into decibels.
 */
#include "OstrelMkIILv2Ports.h"

#include <algorithm>
#include <cmath>

namespace OstrelMkIILv2
{
float toNormalised(const ControlPort& port, const juce::RangedAudioParameter& parameter,
                   float portValue) noexcept
{
    // NaN has no nearest setting, so the parameter keeps its value; infinities reach the range's ends.
    if (std::isnan(portValue))
        return parameter.getValue();
    const auto& range = parameter.getNormalisableRange();
    if (port.kind != QVA::OstrelMkII::ParameterKind::continuous)
        return parameter.convertTo0to1(std::clamp(std::round(portValue), range.start, range.end));
    if (QVA::OstrelMkII::hasTaper(port))
        return parameter.convertTo0to1(static_cast<float>(port.displayToValue(portValue)));
    // For example, with displayScale 100, a port value of 50 is stored as 0.5 before clamping.
    return parameter.convertTo0to1(std::clamp(portValue / port.displayScale, range.start, range.end));
}

float toPortValue(const ControlPort& port, const juce::RangedAudioParameter& parameter,
                  float normalised) noexcept
{
    const auto stored = parameter.convertFrom0to1(std::clamp(normalised, 0.0f, 1.0f));
    if (port.kind != QVA::OstrelMkII::ParameterKind::continuous)
        return std::round(stored);
    if (QVA::OstrelMkII::hasTaper(port))
        return static_cast<float>(port.valueToDisplay(stored));
    return stored * port.displayScale;
}

float gainReductionDecibels(float hostMeterValue) noexcept
{
    // The meter reads 1 - gain / resting gain; a reading that is not a number shows no reduction.
    if (!(hostMeterValue > 0.0f))
        return 0.0f;
    // A reading at or above 1 means full attenuation, which has no finite decibel value.
    if (!(hostMeterValue < 1.0f))
        return gainReductionRangeDb;
    // A reading of 0.5 gives about 6.02 dB, and 0.9 gives 20 dB.
    const auto decibels = -20.0f * std::log10(1.0f - hostMeterValue);
    return std::min(decibels, gainReductionRangeDb);
}

float portMinimum(const ControlPort& port, const juce::RangedAudioParameter& parameter) noexcept
{
    // The ends come from the same conversion the panel uses, so host sliders span exactly the
    // parameter's range.
    return toPortValue(port, parameter, 0.0f);
}

float portMaximum(const ControlPort& port, const juce::RangedAudioParameter& parameter) noexcept
{
    return toPortValue(port, parameter, 1.0f);
}
} // namespace OstrelMkIILv2
