// Counts every heap allocation while the engine processes audio and takes parameter changes: the
// global allocation functions are replaced (all overloads), and on glibc without sanitizers the C
// allocator too, since Eigen allocates dynamic matrices with malloc.
#include "EngineHarness.h"
#include "qva_dsp/CircularBuffer.h"

#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

namespace
{
using namespace EngineTest;
using AllocationCounting::liveNews;
using AllocationCounting::mallocCalls;
using AllocationCounting::newCalls;
using namespace QVA::OstrelMkII;

// Cumulative counter values; a test takes two snapshots and checks only their difference.
struct Counts
{
    long news;
    long mallocs;
};

Counts snapshot()
{
    // Each counter is read with its own atomic load.
    return {newCalls.load(), mallocCalls.load()};
}

// Everything the audio thread does in a block: parameter changes (every parameter, Emphasis swept),
// the playing flag, a repeated preparation with the same format, processing and bypass.
template <typename Sample>
void audioThreadWork(QVA::OstrelMkIIDsp& engine, Sample* const* channels, int blockSize, int block)
{
    // Steps from 0 to 1 in 17 values (block 20 gives 3/16 = 0.1875); 17 shares no factor with the
    // other moduli used below, so the combinations keep changing.
    const auto phase = static_cast<float>(block % 17) / 16.0f;
    engine.isPlaying = true;
    // Power is switched off on every fifth block (0, 5, 10, …).
    engine.parameterChanged(powerParameter, block % 5 == 0 ? 0.0f : 1.0f);
    engine.parameterChanged(peakRecParameter, phase);
    engine.parameterChanged(gainParameter, 1.0f - phase);
    engine.parameterChanged(modeParameter, static_cast<float>(block % 2));
    engine.parameterChanged(vuLevelParameter, static_cast<float>(block % 3));
    // Toggles every two blocks: 0, 0, 1, 1, 0, …
    engine.parameterChanged(extSidechainParameter, static_cast<float>((block / 2) % 2));
    engine.parameterChanged(emphasisParameter, phase);
    engine.parameterChanged(cellSelectParameter, static_cast<float>(block % 3));
    engine.parameterChanged(makeupParameter, phase);
    engine.parameterChanged(mixParameter, 1.0f - phase);
    // Emphasis is also set directly, opposite to its parameter, so it changes twice per block.
    engine.setEmphasis(1.0f - phase);
    // On blocks 3, 10, 17, … the engine is prepared again with its own current format, which must
    // not allocate.
    if (block % 7 == 3)
        engine.prepareToPlay(engine.sampleRate, engine.blockSize, engine.numInputChannels,
                             engine.numOutputChannels);
    if constexpr (std::is_same_v<Sample, float>)
    {
        // Every fourth block (1, 5, 9, …) takes the bypassed path; input and output are the same
        // buffers, so processing is in place.
        if (block % 4 == 1)
            engine.processBypassedFloat(blockSize, channels, channels);
        else
            engine.processFloat(blockSize, channels, channels);
    }
    else
    {
        if (block % 4 == 1)
            engine.processBypassedDouble(blockSize, channels, channels);
        else
            engine.processDouble(blockSize, channels, channels);
    }
    (void)engine.getMeterValue(0);
    (void)engine.getHostMeterValue(0);
}

// Preparation and buffer setup happen before the first snapshot, so only the 60 processed blocks
// are counted.
template <typename Sample> void expectNoAllocation(double rate, Layout layout)
{
    constexpr int blockSize = 256;
    QVA::OstrelMkIIDsp engine(nullptr);
    engine.setChannelRoles(layout.mainInputs, layout.keyInputs);
    engine.prepareToPlay(rate, blockSize, layout.totalInputs(), layout.outputs);
    // One sample vector per buffer channel, as many channels as layout.bufferChannels() reports.
    std::vector<std::vector<Sample>> buffer(static_cast<std::size_t>(layout.bufferChannels()),
                                            std::vector<Sample>(blockSize));
    std::vector<Sample*> channels;
    for (auto& channel : buffer)
        channels.push_back(channel.data());

    // The baseline is taken after all setup allocations.
    const auto before = snapshot();
    for (int block = 0; block < 60; ++block)
    {
        // The buffers are refilled each block because in-place processing overwrote them. The sine
        // continues across blocks through n + blockSize * block, and its frequency scales with the
        // channel number.
        for (std::size_t ch = 0; ch < buffer.size(); ++ch)
            for (int n = 0; n < blockSize; ++n)
                buffer[ch][static_cast<std::size_t>(n)] = static_cast<Sample>(
                    0.5 * std::sin(0.01 * (n + blockSize * block) * static_cast<double>(ch + 1)));
        audioThreadWork(engine, channels.data(), blockSize, block);
    }
    const auto after = snapshot();
    // The rate is appended so a failure names the sample rate.
    EXPECT_EQ(after.news - before.news, 0) << rate << " Hz";
#if defined(OSTREL_TEST_COUNT_MALLOC)
    // C-allocator calls are checked only when malloc counting is compiled in.
    EXPECT_EQ(after.mallocs - before.mallocs, 0) << rate << " Hz";
#endif
}
} // namespace

// Self-test of the counters: one plain array new and one aligned array new must count as exactly
// two.
TEST(RealtimeSafety, CountingSeesAllocations)
{
    const auto before = snapshot();
    auto* p = new double[16];
    delete[] p;
    auto* q = new (std::align_val_t{64}) double[4];
    ::operator delete[](q, std::align_val_t{64});
    EXPECT_EQ(snapshot().news - before.news, 2);
#if defined(OSTREL_TEST_COUNT_MALLOC)
    // Only a lower bound is checked for malloc calls.
    EXPECT_GE(snapshot().mallocs - before.mallocs, 2);
#endif
}

// Three sample rates in both precisions with layout {2, 2, 2}, then two other layouts at 48 kHz.
TEST(RealtimeSafety, AudioThreadNeverAllocates)
{
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        expectNoAllocation<float>(rate, {2, 2, 2});
        expectNoAllocation<double>(rate, {2, 2, 2});
    }
    expectNoAllocation<double>(48000.0, {1, 1, 2});
    expectNoAllocation<float>(48000.0, {2, 1, 1});
}

TEST(RealtimeSafety, DelayLinesFreeEveryGeneration)
{
    // liveNews counts allocations not yet freed; this is the baseline.
    const auto live = liveNews.load();
    {
        auto line = std::make_unique<QVA::DSP::CircularBuffer>();
        // realloc takes ownership of the old buffer and returns its replacement, so each
        // generation must free the one before.
        line = QVA::DSP::CircularBuffer::realloc(std::move(line), 2, 64);
        line = QVA::DSP::CircularBuffer::realloc(std::move(line), 4, 32);
        line = QVA::DSP::CircularBuffer::realloc(std::move(line), 1, 8);
        // The last buffer is still alive, so the live count is above the baseline.
        EXPECT_GT(liveNews.load(), live);
    }
    // Once the scope ends, no generation may remain.
    EXPECT_EQ(liveNews.load(), live);
    {
        // The engine's three lines through several format changes.
        QVA::OstrelMkIIDsp engine(nullptr);
        // Formats with different rates, channel counts and block sizes; destroying the engine must
        // release every delay line it allocated.
        engine.prepareToPlay(44100, 256, 2, 2);
        engine.prepareToPlay(96000, 256, 4, 2);
        engine.prepareToPlay(48000, 512, 1, 2);
    }
    EXPECT_EQ(liveNews.load(), live);
}
