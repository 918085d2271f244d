/*
 * Builds the JUCE-side texts from the parameter table's rows: choice lists in index order,
 * one-decimal display figures for tapered settings and the reverse reading, and the unit suffix
 * the panel prints after a value.
 */
#include "OstrelMkIIParameters.h"

#include "qva_base_processor/ParameterTexts.h"

#include <cmath>

namespace OstrelMkIIParameters
{
juce::StringArray choiceTexts(const QVA::OstrelMkII::ParameterRow& row)
{
    juce::StringArray texts;
    for (int i = 0; i < QVA::OstrelMkII::choiceCount(row); ++i)
        texts.add(row.choices[static_cast<size_t>(i)]);
    return texts;
}

juce::String taperedValueText(const QVA::OstrelMkII::ParameterRow& row, float value)
{
    // A NaN has no display figure, so it gets the shared not-a-number text before the taper is
    // used.
    if (std::isnan(value))
        return QVA::ParameterTexts::notANumberText;
    const auto figure = row.valueToDisplay(static_cast<double>(value));
    // Scaling by ten before rounding keeps one decimal: a figure of -8.25 becomes -82.5, which
    // rounds away from zero to -83.
    return QVA::ParameterTexts::fixedPointText(QVA::ParameterTexts::roundHalfAwayFromZero(figure * 10.0), 1);
}

float taperedTextToValue(const QVA::OstrelMkII::ParameterRow& row, const juce::String& text)
{
    return static_cast<float>(row.displayToValue(QVA::ParameterTexts::readLeadingNumber(text)));
}

juce::String makeupValueText(float value)
{
    return taperedValueText(row(makeup), value);
}

juce::String unitSuffix(int index)
{
    const juce::String unit = row(index).unit;
    return unit.isEmpty() ? juce::String() : " " + unit;
}
} // namespace OstrelMkIIParameters
