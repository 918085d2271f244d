#pragma once

#include "OstrelMkIIParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

// The LV2 port layout of the plug-in and the mapping between a control port's value, in the units
// the panel shows, and its parameter's stored value. The client, the description generator and the
// tests share it, so what a host reads and what the processor runs cannot disagree.
namespace OstrelMkIILv2
{
enum Port : uint32_t
{
    inputLeft = 0,
    inputRight,
    outputLeft,
    outputRight,
    sidechainLeft,
    sidechainRight,
    firstControl, // one input control port per parameter, in parameter index order
    gainReduction = firstControl + OstrelMkIIParameters::count,
    latency,
    enabled,
    needle, // the VU needle's position for the panel; added last, so earlier indices stay as stored
    // Atom ports after all the others, for the same reason: the panel's messages to the plug-in
    // (an atom:Sequence of patch messages) and the plug-in's answers and notifications.
    controlMessages,
    notifications,
    portCount
};

// "Gain Reduction" as a host shows it: a positive number of decibels, up to what the VU scale spans.
inline constexpr float gainReductionRangeDb = 20.0f;

// One input control port per parameter, described by the parameter's row: its symbol, units,
// comment and whether a host may automate it. Toggles and choices carry their index; a continuous
// setting shows value x displayScale, or its taper's figure (Makeup in dB).
using ControlPort = QVA::OstrelMkII::ParameterRow;
inline constexpr const auto& controlPorts = QVA::OstrelMkII::parameterTable;

inline constexpr uint32_t controlPortIndex(int parameter)
{
    return firstControl + static_cast<uint32_t>(parameter);
}

// The parameter's normalised (0..1) value for a port value; out-of-range port values are limited
// and choices are rounded to the nearest index, as a host's generic slider may send anything.
float toNormalised(const ControlPort& port, const juce::RangedAudioParameter& parameter,
                   float portValue) noexcept;

// The port value, in display units, of a normalised parameter value (unrounded).
float toPortValue(const ControlPort& port, const juce::RangedAudioParameter& parameter,
                  float normalised) noexcept;

// The host meter's reading (0 at rest, towards 1 at full attenuation) as decibels of gain
// reduction, 0 to gainReductionRangeDb.
float gainReductionDecibels(float hostMeterValue) noexcept;

// Display range of a port: the port values of the normalised 0 and 1.
float portMinimum(const ControlPort& port, const juce::RangedAudioParameter& parameter) noexcept;
float portMaximum(const ControlPort& port, const juce::RangedAudioParameter& parameter) noexcept;
} // namespace OstrelMkIILv2
