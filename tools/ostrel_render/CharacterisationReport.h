#pragma once

#include "Characterisation.h"

namespace OstrelRender
{
inline constexpr const char* characterisationReportName = "characterisation.md";

// The report's text: every plot of characterisationPlotList() with the settings used and the
// figures read from the measurements.
juce::String characterisationMarkdown(const Characterisation& measured);

// Writes the report's text into `folder`; returns an empty text or what went wrong.
juce::String writeCharacterisationReport(const Characterisation& measured, const juce::File& folder);
} // namespace OstrelRender
