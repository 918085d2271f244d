#pragma once

#include "OstrelMkIIParameterTable.h"

#include <juce_core/juce_core.h>

// The product's parameters on the JUCE side. The indices are the parameter table's one enum, under
// the short names the processor, the programs, the panel and the LV2 client use; the texts are made
// from the table's rows.
namespace OstrelMkIIParameters
{
using Index = QVA::OstrelMkII::ParameterIndex;
inline constexpr Index power = QVA::OstrelMkII::powerParameter;
inline constexpr Index peakRec = QVA::OstrelMkII::peakRecParameter;
inline constexpr Index gain = QVA::OstrelMkII::gainParameter;
inline constexpr Index mode = QVA::OstrelMkII::modeParameter;
inline constexpr Index vuLevel = QVA::OstrelMkII::vuLevelParameter;
inline constexpr Index extSidechain = QVA::OstrelMkII::extSidechainParameter;
inline constexpr Index emphasis = QVA::OstrelMkII::emphasisParameter;
inline constexpr Index cellSelect = QVA::OstrelMkII::cellSelectParameter;
inline constexpr Index makeup = QVA::OstrelMkII::makeupParameter;
inline constexpr Index mix = QVA::OstrelMkII::mixParameter;
inline constexpr int count = QVA::OstrelMkII::numParameters;

inline constexpr const char* gainReductionMeterName = QVA::OstrelMkII::gainReductionMeterId;

// The row of the parameter at an index (0 <= index < count).
constexpr const QVA::OstrelMkII::ParameterRow& row(int index) noexcept
{
    return QVA::OstrelMkII::parameterTable[static_cast<std::size_t>(index)];
}

// A choice parameter's texts in index order.
juce::StringArray choiceTexts(const QVA::OstrelMkII::ParameterRow& row);

// A tapered setting's text: its display figure with one decimal, e.g. "-8.3" or "30.0" for Makeup.
juce::String taperedValueText(const QVA::OstrelMkII::ParameterRow& row, float value);
// Reads a figure in display units (a trailing unit is ignored) and maps it back through the taper.
float taperedTextToValue(const QVA::OstrelMkII::ParameterRow& row, const juce::String& text);

// The Makeup text: dB from the taper table with one decimal, e.g. "-8.3" or "30.0".
juce::String makeupValueText(float value);

// What the panel and the renderer print after a value text: the row's unit with a space before it
// (" dB"), or nothing.
juce::String unitSuffix(int index);
} // namespace OstrelMkIIParameters
