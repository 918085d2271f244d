#pragma once

#include <array>
#include <bitset>
#include <cstddef>

namespace QVA
{
// One complete setting of a product's input parameters: normalised values (0..1) by parameter
// index, the same indices the programs use. Two settings are equal when they hold the same count
// and the same values within it.
struct Setting
{
    static constexpr int capacity = 64;

    std::array<float, capacity> values{};
    int numValues = 0;

    bool operator==(const Setting& other) const
    {
        if (numValues != other.numValues)
            return false;
        for (int i = 0; i < numValues; ++i)
            if (values[static_cast<std::size_t>(i)] != other.values[static_cast<std::size_t>(i)])
                return false;
        return true;
    }
    bool operator!=(const Setting& other) const { return !(*this == other); }
};

// A choice of parameter indices within a setting.
using ParameterMask = std::bitset<Setting::capacity>;

// The indices whose values differ between two settings (a value only one of them holds differs).
inline ParameterMask differingValues(const Setting& a, const Setting& b)
{
    ParameterMask differing;
    const auto count = a.numValues > b.numValues ? a.numValues : b.numValues;
    for (int i = 0; i < count && i < Setting::capacity; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        if (i >= a.numValues || i >= b.numValues || a.values[k] != b.values[k])
            differing.set(k);
    }
    return differing;
}
} // namespace QVA
