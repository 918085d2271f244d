#pragma once

namespace QVA::DSP
{
// What a preparation fixes: rate, block size and how the inputs split into main and key channels.
// The engine recomputes its design and restores its parameter defaults only when this changes, and
// the processor resends every parameter exactly when the engine did so: both read the one rule here.
struct PreparedFormat
{
    double sampleRate = 0.0;
    int blockSize = 0;
    int numInputs = 0;
    int numOutputs = 0;
    int numMainInputs = -1;
    int numKeyInputs = -1;
};

// Two rates are the same when they differ by no more than rounding noise; a rate that is not finite
// only equals itself.
bool approximatelyEqualRates(double a, double b) noexcept;

bool isSameFormat(const PreparedFormat& a, const PreparedFormat& b) noexcept;

// A preparation at a rate that is zero, negative or not a number would poison every coefficient.
bool isUsableSampleRate(double rate) noexcept;
} // namespace QVA::DSP
