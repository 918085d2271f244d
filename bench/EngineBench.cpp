// Engine speed: realtime factor (seconds of audio per CPU second) of stereo processing in 512-sample
// blocks, the cost of 96 kHz against 48 kHz per second of audio, and the cost of one side-chain step,
// the serial chain that bounds the engine.
#include "OstrelMkIIDsp.h"
#include "ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// An engine playing a few seconds of programme-like stereo material round, block by block.
template <typename Engine, typename Sample> class StereoPlayer
{
public:
    explicit StereoPlayer(double rate)
    {
        engine.setChannelRoles(2, 0);
        engine.prepareToPlay(rate, blockSize, 2, 2);
        engine.parameterChanged(1, 0.7f); // some gain reduction, so every path of the cell is exercised

        const auto length = static_cast<std::size_t>(rate) * 4 / blockSize * blockSize;
        source.resize(length * 2);
        for (std::size_t n = 0; n < length; ++n)
        {
            const auto t = static_cast<double>(n) / rate;
            const auto envelope = 0.5 + 0.45 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
            source[2 * n] = static_cast<Sample>(envelope * std::sin(2.0 * std::numbers::pi * 220.0 * t));
            source[2 * n + 1] =
                static_cast<Sample>(envelope * std::sin(2.0 * std::numbers::pi * 331.0 * t + 1.0));
        }
    }

    void playBlock()
    {
        for (int n = 0; n < blockSize; ++n)
        {
            left[static_cast<std::size_t>(n)] = source[2 * (position + static_cast<std::size_t>(n))];
            right[static_cast<std::size_t>(n)] = source[2 * (position + static_cast<std::size_t>(n)) + 1];
        }
        Sample* channels[2] = {left.data(), right.data()};
        if constexpr (std::is_same_v<Sample, float>)
            engine.processFloat(blockSize, channels, channels);
        else
            engine.processDouble(blockSize, channels, channels);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        position = (position + blockSize) % (source.size() / 2);
    }

private:
    Engine engine{nullptr};
    std::vector<Sample> source;
    std::vector<Sample> left = std::vector<Sample>(blockSize), right = std::vector<Sample>(blockSize);
    std::size_t position = 0;
};

template <typename Engine, typename Sample> void processStereo(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    StereoPlayer<Engine, Sample> player(rate);
    for (auto _ : state)
        player.playBlock();
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(blockSize) / rate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// CPU per second of audio at 96 kHz over the same at 48 kHz. The two rates take turns on the same
// stretch of audio time, each turn timed on its own, and the counter is the ratio of the median turns:
// a neighbour's load on the machine then weighs on both rates alike.
void rateCost(benchmark::State& state)
{
    StereoPlayer<QVA::OstrelMkIIDsp, double> at48(48000.0), at96(96000.0);
    std::vector<double> turns48, turns96;
    const auto timed = [](auto&& play)
    {
        const auto start = std::chrono::steady_clock::now();
        play();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
    {
        turns48.push_back(timed([&] { at48.playBlock(); }));
        turns96.push_back(timed(
            [&]
            {
                at96.playBlock();
                at96.playBlock();
            }));
    }
    const auto median = [](std::vector<double>& v)
    {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    if (!turns48.empty())
        state.counters["96k/48k"] = median(turns96) / median(turns48);
}

template <typename Engine> void sideChainStep(benchmark::State& state)
{
    Engine engine(nullptr);
    engine.prepareToPlay(48000.0, blockSize, 2, 2);
    engine.parameterChanged(1, 0.7f);
    constexpr int steps = 4096;
    std::vector<double> key(steps);
    for (int n = 0; n < steps; ++n)
        key[static_cast<std::size_t>(n)] = 3.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 192000.0);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const auto k : key)
            sum += engine.processSidechain(k);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["step"] =
        benchmark::Counter(static_cast<double>(steps),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(processStereo<QVA::OstrelMkIIDsp, double>)
    ->Name("engine/double")
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(processStereo<QVA::OstrelMkIIDsp, float>)
    ->Name("engine/float")
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(processStereo<EngineTest::ReferenceEngine, double>)
    ->Name("reference/double")
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(rateCost)->Name("engine/rates")->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(sideChainStep<QVA::OstrelMkIIDsp>)->Name("sidechain/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(sideChainStep<EngineTest::ReferenceEngine>)
    ->Name("sidechain/reference")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
