#pragma once

#include <array>
#include <cstddef>

// One row per parameter of the Ostrel Mark II: its id, kind, choices, default, display, units and
// LV2 port facts. The processor creates its parameters from these rows, the LV2 client and its
// description make their control ports of them, the panel and the renderer take their units from
// them and the engine its choice counts. Plain C++, so that the engine can use it without JUCE.
//
// Ids, LV2 symbols and the order of the rows are what saved sessions and LV2 port indices are made
// of: they never change. A new parameter is a new row at the end (and its engine code).
namespace QVA::OstrelMkII
{
// Parameter indices as the processor registers them, in the order of the rows below.
enum ParameterIndex
{
    powerParameter = 0,
    peakRecParameter,
    gainParameter,
    modeParameter,
    vuLevelParameter,
    extSidechainParameter,
    emphasisParameter,
    cellSelectParameter,
    makeupParameter,
    mixParameter,
    numParameters
};

// The host meter beside the input parameters; hosts list it first.
inline constexpr const char* gainReductionMeterId = "Gain Reduction";

// A value on an 11-point table for a setting 0..1 (points at 0, 0.1, ..., 1), linear in between.
// Settings beyond the ends, and NaN, read the end points, so no value can index outside the table.
constexpr double taperValue(const double (&table)[11], double setting) noexcept
{
    const auto t = setting > 1.0 ? 10.0 : (setting > 0.0 ? 10.0 * setting : 0.0);
    const auto i = static_cast<int>(t);
    const auto next = (i < 9 ? i : 9) + 1;
    return table[i] + (table[next] - table[i]) * (t - i);
}

// Makeup taper in dB at settings 0, 0.1, ..., 1.
inline constexpr double VOLTAPER[11] = {-50, -40, -20, -10, -5, 0, 5, 10, 15, 20, 30};

// The decibels of a Makeup setting (unrounded); the engine's makeup gain and the value texts both
// read the taper through it.
constexpr double makeupValueToDecibels(double value) noexcept
{
    return taperValue(VOLTAPER, value);
}

// The Makeup setting of a figure in decibels: 0 at -50 dB or below (and for NaN), 1 at +30 dB or
// above, linear between the taper's points.
constexpr double makeupDecibelsToValue(double decibels) noexcept
{
    if (!(decibels > VOLTAPER[0]))
        return 0.0;
    if (decibels >= VOLTAPER[10])
        return 1.0;
    int k = 0;
    while (k < 9 && !(VOLTAPER[k] <= decibels && decibels < VOLTAPER[k + 1]))
        ++k;
    return k / 10.0 + (decibels - VOLTAPER[k]) * 0.1 / (VOLTAPER[k + 1] - VOLTAPER[k]);
}

enum class ParameterKind
{
    toggle,    // a two-state choice: Off, On
    choice,    // a choice of a few named positions, stored as the position's index
    continuous // a setting 0..1
};

inline constexpr int maxChoices = 3;

struct ParameterRow
{
    ParameterIndex index;
    // The parameter's id, which is also the name hosts show and the key of its value in the state.
    const char* id;
    ParameterKind kind;
    // Choice texts in index order; toggles and choices only.
    std::array<const char*, maxChoices> choices{};
    // The stored value a new instance starts from: a choice's index, or a continuous setting.
    float defaultValue = 0.0f;
    // Continuous settings show value x displayScale (100 for a percentage), unless a taper maps
    // them: then the display is valueToDisplay(value), and displayToValue reads a figure back.
    float displayScale = 1.0f;
    double (*valueToDisplay)(double) noexcept = nullptr;
    double (*displayToValue)(double) noexcept = nullptr;
    // The unit the panel prints after the value, or "" when the panel prints none. The parameter's
    // own text, the one hosts show and read back, is always the bare number.
    const char* unit = "";
    // The LV2 units: term of the port (nullptr for none), its symbol and its description.
    const char* lv2Unit = nullptr;
    const char* lv2Symbol = "";
    const char* lv2Comment = "";
    // False for a setting that only changes what the panel shows; LV2 marks its port so. The JUCE
    // formats keep every parameter automatable, as hosts have always seen them.
    bool automatable = true;
    // A meta parameter moves another one (the Gain/Makeup link).
    bool meta = false;
    // Part of the sound a user preset recalls. The others (switching the effect, what the meter
    // shows, the track's routing) are written into a preset but left alone when one is applied.
    bool recalledByPresets = true;
};

constexpr int choiceCount(const ParameterRow& row) noexcept
{
    if (row.kind == ParameterKind::continuous)
        return 0;
    int n = 0;
    while (n < maxChoices && row.choices[static_cast<std::size_t>(n)] != nullptr)
        ++n;
    return n;
}

constexpr bool hasTaper(const ParameterRow& row) noexcept
{
    return row.valueToDisplay != nullptr;
}

// clang-format off
inline constexpr std::array<ParameterRow, numParameters> parameterTable{{
    {.index = powerParameter, .id = "Power", .kind = ParameterKind::toggle,
     .choices = {"Off", "On"}, .defaultValue = 1.0f,
     .lv2Symbol = "power",
     .lv2Comment = "Switches the amplifier on; off crossfades to the input, delayed like the processed "
                   "signal.",
     .recalledByPresets = false},
    {.index = peakRecParameter, .id = "Peak Rec", .kind = ParameterKind::continuous,
     .defaultValue = 0.0f, .displayScale = 100.0f,
     .lv2Unit = "pc", .lv2Symbol = "peak_rec",
     .lv2Comment = "Peak reduction: how much of the signal drives the optical cell, and so how much the "
                   "level is reduced."},
    {.index = gainParameter, .id = "Gain", .kind = ParameterKind::continuous,
     .defaultValue = 0.25f, .displayScale = 100.0f,
     .lv2Unit = "pc", .lv2Symbol = "gain",
     .lv2Comment = "Input level into the tube stages, after the optical cell.",
     .meta = true},
    {.index = modeParameter, .id = "Mode", .kind = ParameterKind::choice,
     .choices = {"Compress", "Limit"}, .defaultValue = 0.0f,
     .lv2Symbol = "mode",
     .lv2Comment = "Compress, or Limit: a resistor in series with the cell makes the reduction firmer."},
    {.index = vuLevelParameter, .id = "VULevel", .kind = ParameterKind::choice,
     .choices = {"Input", "GainRed", "Output"}, .defaultValue = 1.0f,
     .lv2Symbol = "vu_level",
     .lv2Comment = "What the panel's VU meter shows: input level, gain reduction or output level. It "
                   "changes nothing in the sound.",
     .automatable = false, .recalledByPresets = false},
    {.index = extSidechainParameter, .id = "Ext Sidechain", .kind = ParameterKind::toggle,
     .choices = {"Off", "On"}, .defaultValue = 0.0f,
     .lv2Symbol = "ext_sidechain",
     .lv2Comment = "Keys the optical cell from the side-chain input instead of the main input.",
     .recalledByPresets = false},
    {.index = emphasisParameter, .id = "Emphasis", .kind = ParameterKind::continuous,
     .defaultValue = 0.8f, .displayScale = 1.0f,
     .lv2Unit = "coef", .lv2Symbol = "emphasis",
     .lv2Comment = "Side-chain emphasis: shapes which frequencies drive the optical cell most."},
    {.index = cellSelectParameter, .id = "Cell Select", .kind = ParameterKind::choice,
     .choices = {"Cell A", "Cell B", "Cell C"}, .defaultValue = 0.0f,
     .lv2Symbol = "cell_select",
     .lv2Comment = "The optical cell: Cell A reacts and recovers fastest, Cell C slowest."},
    {.index = makeupParameter, .id = "Makeup", .kind = ParameterKind::continuous,
     .defaultValue = 0.5f,
     .valueToDisplay = makeupValueToDecibels, .displayToValue = makeupDecibelsToValue,
     .unit = "dB", .lv2Unit = "db", .lv2Symbol = "makeup",
     .lv2Comment = "Output level after the tube stages and the output transformer.",
     .meta = true},
    {.index = mixParameter, .id = "Mix", .kind = ParameterKind::continuous,
     .defaultValue = 1.0f, .displayScale = 100.0f,
     .lv2Unit = "pc", .lv2Symbol = "mix",
     .lv2Comment = "Balance of the processed signal against the dry input (100 % is fully processed)."},
}};
// clang-format on

// Choices of each parameter by index; 0 marks a continuous setting 0..1.
constexpr std::array<int, numParameters> makeChoiceCounts() noexcept
{
    std::array<int, numParameters> counts{};
    for (const auto& row : parameterTable)
        counts[static_cast<std::size_t>(row.index)] = choiceCount(row);
    return counts;
}
inline constexpr auto numChoices = makeChoiceCounts();

// Every row sits at its own index, so that parameterTable[i] is the parameter registered at i.
constexpr bool rowsAreInIndexOrder() noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterTable[static_cast<std::size_t>(i)].index != i)
            return false;
    return true;
}
static_assert(rowsAreInIndexOrder(), "each parameter row must sit at its own index");

// A continuous setting has no choices; a toggle has two; a choice at least two. (That a taper maps
// both ways is checked by the tests: GCC's undefined-behaviour sanitizer cannot fold a comparison
// of a function's address in a constant expression.)
constexpr bool rowsAreWellFormed() noexcept
{
    for (const auto& row : parameterTable)
    {
        const auto n = choiceCount(row);
        if (row.kind == ParameterKind::continuous && row.choices[0] != nullptr)
            return false;
        if ((row.kind == ParameterKind::toggle && n != 2) || (row.kind == ParameterKind::choice && n < 2))
            return false;
        if (row.kind != ParameterKind::continuous &&
            (row.defaultValue < 0.0f || row.defaultValue > static_cast<float>(n - 1)))
            return false;
    }
    return true;
}
static_assert(rowsAreWellFormed(), "a parameter row's kind, choices and default do not agree");
} // namespace QVA::OstrelMkII
