/*
 * Compares preparation formats so that the engine and the processor agree on when a preparation is
 * new. Rates compare within rounding noise; counts must match exactly.
 */
#include "PreparedFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QVA::DSP
{
bool approximatelyEqualRates(double a, double b) noexcept
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const auto difference = std::abs(a - b);
    // The absolute bound covers rates at or near zero. Otherwise 44100 and the next double above
    // it, about 7.3e-12 higher, match, since epsilon times 44100 is about 9.8e-12.
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

bool isSameFormat(const PreparedFormat& a, const PreparedFormat& b) noexcept
{
    return approximatelyEqualRates(a.sampleRate, b.sampleRate) && a.blockSize == b.blockSize &&
           a.numInputs == b.numInputs && a.numOutputs == b.numOutputs && a.numMainInputs == b.numMainInputs &&
           a.numKeyInputs == b.numKeyInputs;
}

bool isUsableSampleRate(double rate) noexcept
{
    return std::isfinite(rate) && rate > 0.0;
}
} // namespace QVA::DSP
