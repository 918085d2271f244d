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
    portCount
};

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
};

inline constexpr std::array<ControlPort, OstrelMkIIParameters::count> controlPorts{{
    {OstrelMkIIParameters::power, "power", Kind::toggle, 0.0f, nullptr},
    {OstrelMkIIParameters::peakRec, "peak_rec", Kind::scaled, 100.0f, "pc"},
    {OstrelMkIIParameters::gain, "gain", Kind::scaled, 100.0f, "pc"},
    {OstrelMkIIParameters::mode, "mode", Kind::choice, 0.0f, nullptr},
    {OstrelMkIIParameters::vuLevel, "vu_level", Kind::choice, 0.0f, nullptr},
    {OstrelMkIIParameters::extSidechain, "ext_sidechain", Kind::toggle, 0.0f, nullptr},
    {OstrelMkIIParameters::emphasis, "emphasis", Kind::scaled, 1.0f, "coef"},
    {OstrelMkIIParameters::cellSelect, "cell_select", Kind::choice, 0.0f, nullptr},
    {OstrelMkIIParameters::makeup, "makeup", Kind::makeupDb, 0.0f, "db"},
    {OstrelMkIIParameters::mix, "mix", Kind::scaled, 100.0f, "pc"},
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

// Display range of a port: the port values of the normalised 0 and 1.
float portMinimum(const ControlPort& port, const juce::RangedAudioParameter& parameter) noexcept;
float portMaximum(const ControlPort& port, const juce::RangedAudioParameter& parameter) noexcept;
} // namespace OstrelMkIILv2
