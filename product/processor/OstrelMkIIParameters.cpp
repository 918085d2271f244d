#include "OstrelMkIIParameters.h"

#include "OstrelMkIIDsp.h"
#include "qva_base_processor/ParameterTexts.h"

#include <algorithm>
#include <cmath>

namespace OstrelMkIIParameters
{
namespace
{
const auto& taper = QVA::OstrelMkIIDsp::VOLTAPER;
}

double makeupValueToDecibels(double value) noexcept
{
    const auto x = value > 1.0 ? 10.0 : std::max(0.0, value) * 10.0;
    const auto i = static_cast<int>(x);
    const auto j = std::min(i, 9);
    return taper[i] + (taper[j + 1] - taper[i]) * (x - i);
}

float makeupDecibelsToValue(double dB) noexcept
{
    if (!(dB > taper[0]))
        return 0.0f;
    if (dB >= taper[10])
        return 1.0f;
    int k = 0;
    while (k < 9 && !(taper[k] <= dB && dB < taper[k + 1]))
        ++k;
    return static_cast<float>(k / 10.0 + (dB - taper[k]) * 0.1 / (taper[k + 1] - taper[k]));
}

juce::String makeupValueText(float value)
{
    if (std::isnan(value))
        return QVA::ParameterTexts::notANumberText;
    const auto dB = makeupValueToDecibels(static_cast<double>(value));
    return QVA::ParameterTexts::fixedPointText(QVA::ParameterTexts::roundHalfAwayFromZero(dB * 10.0), 1);
}

float makeupTextToValue(const juce::String& text)
{
    return makeupDecibelsToValue(QVA::ParameterTexts::readLeadingNumber(text));
}
} // namespace OstrelMkIIParameters
