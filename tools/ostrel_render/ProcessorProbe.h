#pragma once

#include "OstrelMkIIProcessor.h"
#include "RenderOptions.h"

#include <functional>
#include <vector>

namespace OstrelRender
{
// One reading of the host's "Gain Reduction" meter. The processor publishes it at the start of a
// block, so it describes the gain after the last sample of the block before.
struct MeterReading
{
    juce::int64 sample; // index of the input sample after which the gain was taken
    double reductionDb;
};

struct ProbeResult
{
    std::vector<float> output; // lined up with the input (the latency is compensated)
    std::vector<MeterReading> meter;
};

// Block length to use from a given input position (a host may pass any length up to the prepared
// maximum).
using BlockPlan = std::function<int(juce::int64 position)>;

// Drives one mono Ostrel Mark II processor as a host does: buses, preparation, parameters set
// through their parameter objects, float blocks through processBlock, and the host meter read back.
class ProcessorProbe
{
public:
    explicit ProcessorProbe(double sampleRate, int maximumBlockSize = 512);

    double getSampleRate() const { return rate; }

    // Applies settings in the parameters' display units, as --set does; returns an error or empty.
    juce::String apply(const std::vector<ParameterSetting>& settings);

    // Puts the engine at rest with the current settings.
    void rest();

    ProbeResult process(const std::vector<float>& input, const BlockPlan& plan = {});

private:
    OstrelMkIIProcessor processor;
    double rate;
    int maximumBlock;
};

// The reduction the "Gain Reduction" meter shows, in dB: the meter is the fraction of the cell's
// resting gain that has been taken away.
double reductionDbFromMeter(float meterValue);
} // namespace OstrelRender
