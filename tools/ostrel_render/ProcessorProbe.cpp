/*
 * Runs one mono processor over a whole signal in host-sized blocks. It collects output aligned
 * with the input and one meter reading per block. The constructor sets up the buses without a key
 * input and prepares the processor. apply and rest change the settings and reset the engine
 * between runs.
 */
#include "ProcessorProbe.h"

#include "OstrelMkIIParameters.h"
#include "ProcessorSetup.h"

#include <cmath>

namespace OstrelRender
{
double reductionDbFromMeter(float meterValue)
{
    // A meter of 0 means 0 dB and 0.5 means 6.02 dB. The clamp caps the result at 120 dB when the
    // meter reaches 1.
    const auto remaining = std::clamp(1.0 - static_cast<double>(meterValue), 1.0e-6, 1.0);
    return -20.0 * std::log10(remaining);
}

ProcessorProbe::ProcessorProbe(double sampleRate, int maximumBlockSize)
    : rate(sampleRate), maximumBlock(maximumBlockSize)
{
    setUpBuses(processor, 1, 0);
    processor.setRateAndBufferSizeDetails(rate, maximumBlock);
    processor.prepareToPlay(rate, maximumBlock);
}

juce::String ProcessorProbe::apply(const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
        if (auto error = applySetting(processor, setting); error.isNotEmpty())
            return error;
    return {};
}

void ProcessorProbe::rest()
{
    settleAtRest(processor, rate, maximumBlock);
}

ProbeResult ProcessorProbe::process(const std::vector<float>& input, const BlockPlan& plan)
{
    const auto length = static_cast<juce::int64>(input.size());
    const auto latency = processor.getLatencySamples();
    // Runs latency extra zero samples past the input and drops the first latency output samples,
    // so the output matches the input's length and timing.
    const auto total = length + latency;
    auto* meter = processor.parameters.getParameter(OstrelMkIIParameters::gainReductionMeterName);

    ProbeResult result;
    result.output.reserve(input.size());
    result.meter.reserve(input.size() / 16 + 16);
    juce::AudioBuffer<float> buffer(1, maximumBlock);
    juce::MidiBuffer midi;
    for (juce::int64 position = 0; position < total;)
    {
        const auto wanted = plan ? plan(position) : maximumBlock;
        const auto n =
            static_cast<int>(std::min<juce::int64>(std::clamp(wanted, 1, maximumBlock), total - position));
        buffer.setSize(1, n, false, false, true);
        for (int i = 0; i < n; ++i)
            buffer.setSample(0, i, position + i < length ? input[static_cast<size_t>(position + i)] : 0.0f);
        processor.processBlock(buffer, midi);
        // The reading published at this block's start describes the gain after sample position-1.
        // No reading is kept for the first block, or for blocks that start past the input's end.
        if (position > 0 && position <= length)
            result.meter.push_back({position - 1, reductionDbFromMeter(meter->getValue())});
        for (int i = 0; i < n; ++i)
            if (position + i >= latency)
                result.output.push_back(buffer.getSample(0, i));
        position += n;
    }
    return result;
}
} // namespace OstrelRender
