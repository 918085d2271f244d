/*
 * Converts between a normalised value and the text shown for it, scaled by a maximum.
 * standardValueText rounds the scaled value to hundredths and formats it with fixedPointText;
 * standardTextToValue divides the text's leading number by the maximum.
 */
#include "ParameterTexts.h"

#include <algorithm>
#include <cmath>

namespace QVA::ParameterTexts
{
long long roundHalfAwayFromZero(double x)
{
    // Beyond this no text is meaningful, and the conversion would overflow.
    constexpr double limit = 1.0e15;
    // NaN becomes 0 and the clamp bounds the input before std::llround, which rounds halves away
    // from zero.
    return std::llround(std::isnan(x) ? 0.0 : std::clamp(x, -limit, limit));
}

juce::String fixedPointText(long long scaled, int decimals)
{
    auto digits = juce::String(scaled < 0 ? -scaled : scaled);
    // Padding keeps a digit before the point: scaled 5 with 2 decimals pads to "005" and gives
    // "0.05".
    digits = digits.paddedLeft('0', decimals + 1);
    auto text = digits.dropLastCharacters(decimals) + "." + digits.getLastCharacters(decimals);
    if (scaled < 0)
        text = "-" + text;
    // The sign counts towards the five characters: -1234 gives "-12.34" and is shown as "-12.3".
    return text.substring(0, 5);
}

juce::String standardValueText(float value, float maximum, const juce::String& unit)
{
    // NaN has no value to show; infinities show the nearest end of the range.
    if (std::isnan(value))
        return notANumberText + unit;
    if (std::isinf(value))
        value = value > 0.0f ? 1.0f : 0.0f;
    const auto displayed =
        static_cast<float>(static_cast<double>(value) * (static_cast<double>(maximum) - 0.0) + 0.0);
    return fixedPointText(roundHalfAwayFromZero(static_cast<double>(displayed) * 100.0), 2) + unit;
}

float readLeadingNumber(const juce::String& text)
{
    const auto number = static_cast<float>(text.getDoubleValue());
    return std::isnan(number) ? 0.0f : number;
}

float standardTextToValue(const juce::String& text, float maximum)
{
    const auto entered = readLeadingNumber(text);
    // Not limited here: "12.5 dB" with maximum 20 gives 0.625, and "30" gives 1.5.
    return (entered - 0.0f) / (maximum - 0.0f);
}
} // namespace QVA::ParameterTexts
