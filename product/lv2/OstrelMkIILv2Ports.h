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

enum class Kind
{
    toggle,  // a two-state choice: 0 or 1
    choice,  // a choice: its index, labelled with the choice texts
    scaled,  // a plain float shown as value x displayMaximum
    makeupDb // Makeup: decibels through the parameter's taper
};

struct ControlPort
{
    int parameter;
    const char* symbol;
    Kind kind;
    float displayMaximum; // scaled ports only
    const char* unit;     // a units: term, or nullptr
    bool automatable;     // false for a setting that only changes what the panel shows
    const char* comment;  // what a host shows as the control's description
};

inline constexpr std::array<ControlPort, OstrelMkIIParameters::count> controlPorts{{
    {OstrelMkIIParameters::power, "power", Kind::toggle, 0.0f, nullptr, true,
     "Switches the amplifier on; off crossfades to the input, delayed like the processed signal."},
    {OstrelMkIIParameters::peakRec, "peak_rec", Kind::scaled, 100.0f, "pc", true,
     "Peak reduction: how much of the signal drives the optical cell, and so how much the level is "
     "reduced."},
    {OstrelMkIIParameters::gain, "gain", Kind::scaled, 100.0f, "pc", true,
     "Input level into the tube stages, after the optical cell."},
    {OstrelMkIIParameters::mode, "mode", Kind::choice, 0.0f, nullptr, true,
     "Compress, or Limit: a resistor in series with the cell makes the reduction firmer."},
    {OstrelMkIIParameters::vuLevel, "vu_level", Kind::choice, 0.0f, nullptr, false,
     "What the panel's VU meter shows: input level, gain reduction or output level. It changes "
     "nothing in the sound."},
    {OstrelMkIIParameters::extSidechain, "ext_sidechain", Kind::toggle, 0.0f, nullptr, true,
     "Keys the optical cell from the side-chain input instead of the main input."},
    {OstrelMkIIParameters::emphasis, "emphasis", Kind::scaled, 1.0f, "coef", true,
     "Side-chain emphasis: shapes which frequencies drive the optical cell most."},
    {OstrelMkIIParameters::cellSelect, "cell_select", Kind::choice, 0.0f, nullptr, true,
     "The optical cell: Cell A reacts and recovers fastest, Cell C slowest."},
    {OstrelMkIIParameters::makeup, "makeup", Kind::makeupDb, 0.0f, "db", true,
     "Output level after the tube stages and the output transformer."},
    {OstrelMkIIParameters::mix, "mix", Kind::scaled, 100.0f, "pc", true,
     "Balance of the processed signal against the dry input (100 % is fully processed)."},
}};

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
