#include "EngineHarness.h"

#include "qva_dsp/PolyRoots.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <numbers>
#include <numeric>

using namespace EngineTest;
using namespace QVA::OstrelMkII;
using cd = std::complex<double>;

TEST(Emphasis, SettingMapsOntoThePotTaper)
{
    const struct
    {
        float setting;
        double ohms;
    } cases[] = {{0.0f, 1.0},      {-0.5f, 1.0},     {1.0f, 1000000.0}, {1.5f, 1000000.0},
                 {0.5f, 106634.0}, {0.8f, 500000.0}, {0.85f, 600000.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(QVA::OstrelMkIIDsp::emphasisResistance(c.setting), c.ohms, 1e-6 * c.ohms) << c.setting;
}

TEST(Emphasis, DesignFollowsTheNetworkAtWarpedFrequencies)
{
    for (const double r : {44100.0, 96000.0, 192000.0})
    {
        Harness h(r, {2, 0, 2});
        const auto F = r * h.engine.getOversamplingFactor();
        const auto K = 2.0 * std::numbers::pi * 1000.0 / std::tan(std::numbers::pi * 1000.0 / F);
        for (const float setting : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f})
        {
            h.engine.setEmphasis(setting);
            const auto& c = h.engine.getSideChain().pending;
            const auto network =
                QVA::OstrelMkIIDsp::emphasisPolynomials(QVA::OstrelMkIIDsp::emphasisResistance(setting));
            const auto evaluate = [](const std::array<double, 4>& p, cd s)
            { return ((p[3] * s + p[2]) * s + p[1]) * s + p[0]; };
            for (double f = 10.0; f < 0.45 * F; f *= 1.5)
            {
                const auto w = 2.0 * std::numbers::pi * f / F;
                const auto z1 = std::polar(1.0, -w);
                const auto z2 = z1 * z1;
                cd digital = 1.0;
                for (int j = 0; j < 2; ++j)
                    digital *= (c[5 * j] + c[5 * j + 1] * z1 + c[5 * j + 3] * z2) /
                               (1.0 + c[5 * j + 2] * z1 + c[5 * j + 4] * z2);
                const auto s = cd{0.0, K * std::tan(w / 2.0)};
                const auto analog = evaluate(network.numerator, s) / evaluate(network.denominator, s);
                EXPECT_LT(std::abs(digital - analog), 1e-7 * std::abs(analog))
                    << "setting " << setting << " at " << f << " Hz, rate " << F;
            }
        }
    }
}

TEST(Emphasis, ChangesQueueBehindTheRunningFade)
{
    constexpr double rate = 48000.0;
    Harness h(rate, {2, 0, 2}, 1);
    const auto& side = h.engine.getSideChain();
    const auto initial = side.pending;
    EXPECT_EQ(side.active, initial);
    EXPECT_EQ(side.incoming, initial);

    // The fade advances by 1 / (2 F) per oversampled step, 4 steps per sample at 48 kHz.
    const auto fadeStep = 1.0 / (2.0 * 4.0 * rate);
    const auto silence = [&](double s) {
        h.run({std::vector<double>(seconds(s, rate)), std::vector<double>(seconds(s, rate))});
    };
    const auto design = [&](float setting)
    {
        h.engine.setEmphasis(setting);
        EXPECT_TRUE(side.pendingSet);
        return side.pending;
    };

    // A reset leaves nothing to fade to: the first change starts its fade at once.
    silence(0.001);
    EXPECT_FALSE(side.pendingSet);
    EXPECT_EQ(side.fade, 1.0);
    const auto first = design(0.2f);
    silence(1.0 / rate);
    EXPECT_EQ(side.incoming, first);
    EXPECT_FALSE(side.pendingSet);

    // Changes made during a fade wait for its end.
    silence(0.5);
    const auto second = design(0.5f);
    silence(0.5);
    const auto third = design(0.9f);
    EXPECT_EQ(side.active, initial);
    EXPECT_EQ(side.incoming, first);
    EXPECT_NEAR(side.fade, (4 * (1 + 48000) - 1) * fadeStep, 1e-9);
    silence(0.998);
    EXPECT_EQ(side.incoming, first) << "a queued design started before the fade ended";
    silence(0.002);
    // Only the last of the queued designs is used.
    EXPECT_EQ(side.active, first);
    EXPECT_EQ(side.incoming, third);
    EXPECT_NE(side.incoming, second);
    EXPECT_FALSE(side.pendingSet);

    // Once a fade has ended a new design starts at the next step.
    silence(2.5);
    EXPECT_EQ(side.fade, 1.0);
    const auto fourth = design(0.1f);
    silence(1.0 / rate);
    EXPECT_EQ(side.active, third);
    EXPECT_EQ(side.incoming, fourth);
    EXPECT_LT(side.fade, 1e-4);
}

namespace
{
// Emphasis moves on a signal the cell is already reducing. A 1 kHz tone at 48 kHz has a whole number
// of periods in each 48-sample window, so a window's RMS is the tone's level without ripple.
constexpr double moveRate = 48000.0;
constexpr std::size_t window = 48;

struct Tone
{
    double amplitude;
    std::size_t position = 0;

    Channels next(double secondsLong)
    {
        const auto n = seconds(secondsLong, moveRate);
        auto x = sine(1000.0, amplitude, n, moveRate, position);
        position += n;
        return {x};
    }
};

double dbfs(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Output level of each window in dB.
std::vector<double> windowLevels(const std::vector<double>& out)
{
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= out.size(); start += window)
    {
        double sum = 0.0;
        for (auto n = start; n < start + window; ++n)
            sum += out[n] * out[n];
        levels.push_back(10.0 * std::log10(sum / window + 1e-300));
    }
    return levels;
}

// A mono engine with a cell and a peak reduction, prepared again once set, as a host's preparation
// while stopped does: the settings are the targets and the signal state starts at rest.
std::unique_ptr<Harness> levellerAtRest(int cell, float peakRec)
{
    auto h = std::make_unique<Harness>(moveRate, Layout{1, 0, 1});
    h->engine.parameterChanged(cellSelectParameter, static_cast<float>(cell));
    h->engine.parameterChanged(peakRecParameter, peakRec);
    h->run({std::vector<double>(seconds(0.1, moveRate))});
    h->prepare(moveRate);
    return h;
}

const char* cellName(int cell)
{
    return cell == 0 ? "Cell A" : (cell == 1 ? "Cell B" : "Cell C");
}
} // namespace

TEST(EmphasisMoves, ASmallMoveOnACompressedToneLeavesTheLevelWhereItWas)
{
    // Two engines on the same tone; one has its emphasis moved by 0.01 once the cell has settled.
    // The difference of their output levels is all the move does, at any moment after it.
    for (const float peakRec : {0.6f, 0.8f})
        for (const double level : {-20.0, -30.0, -40.0})
            for (int cell = 0; cell < 3; ++cell)
            {
                auto moved = levellerAtRest(cell, peakRec);
                auto still = levellerAtRest(cell, peakRec);
                Tone tone{dbfs(level)};
                const auto settling = tone.next(3.0);
                moved->run(settling);
                still->run(settling);

                moved->engine.parameterChanged(emphasisParameter, 0.81f);
                const auto after = tone.next(2.5);
                const auto a = windowLevels(moved->run(after)[0]);
                const auto b = windowLevels(still->run(after)[0]);
                double worst = 0.0;
                for (std::size_t w = 0; w < a.size(); ++w)
                    worst = std::max(worst, std::abs(a[w] - b[w]));
                EXPECT_LE(worst, 0.1) << cellName(cell) << ", " << level << " dBFS, Peak Rec " << peakRec;
            }
}

TEST(EmphasisMoves, SlowAutomationStaysBetweenTheLevelsOfItsEnds)
{
    // Emphasis swept by +-0.02 at 0.1 Hz and forwarded each block, as a host plays automation; the
    // output level stays within the band the two ends give when they are set still, less 0.1 dB.
    constexpr int block = 512;
    for (int cell = 0; cell < 3; ++cell)
    {
        auto swept = levellerAtRest(cell, 0.8f);
        auto low = levellerAtRest(cell, 0.8f);
        auto high = levellerAtRest(cell, 0.8f);
        low->engine.parameterChanged(emphasisParameter, 0.78f);
        high->engine.parameterChanged(emphasisParameter, 0.82f);
        Tone tone{dbfs(-30.0)};
        const auto settling = tone.next(4.0);
        for (auto* h : {swept.get(), low.get(), high.get()})
            h->run(settling);

        std::vector<double> sweptOut, lowOut, highOut;
        for (int b = 0; b < seconds(10.0, moveRate) / block; ++b)
        {
            const auto t = static_cast<double>(b * block) / moveRate;
            swept->engine.parameterChanged(
                emphasisParameter,
                static_cast<float>(0.8 + 0.02 * std::sin(2.0 * std::numbers::pi * 0.1 * t)));
            const auto in = tone.next(static_cast<double>(block) / moveRate);
            const auto append = [](std::vector<double>& to, const Channels& out)
            { to.insert(to.end(), out[0].begin(), out[0].end()); };
            append(sweptOut, swept->run(in));
            append(lowOut, low->run(in));
            append(highOut, high->run(in));
        }
        const auto s = windowLevels(sweptOut);
        const auto l = windowLevels(lowOut);
        const auto u = windowLevels(highOut);
        double deepest = 0.0;
        for (std::size_t w = 0; w < s.size(); ++w)
            deepest = std::max(deepest, std::min(l[w], u[w]) - s[w]);
        EXPECT_LE(deepest, 0.1) << cellName(cell);
    }
}

TEST(EmphasisMoves, AToneStartingRightAfterAResetDoesNotDipBelowItsSettledLevel)
{
    for (const double level : {-20.0, -30.0})
        for (int cell = 0; cell < 3; ++cell)
        {
            auto h = levellerAtRest(cell, 0.8f);
            Tone tone{dbfs(level)};
            const auto levels = windowLevels(h->run(tone.next(6.0))[0]);
            // Settled: the mean of the last half second.
            const auto tail = static_cast<std::ptrdiff_t>(seconds(0.5, moveRate) / window);
            const auto settled =
                std::accumulate(levels.end() - tail, levels.end(), 0.0) / static_cast<double>(tail);
            // The first windows hold the latency's silence.
            const auto lowest = *std::min_element(levels.begin() + 2, levels.end());
            EXPECT_GE(lowest, settled - 0.15) << cellName(cell) << ", " << level << " dBFS";
        }
}

TEST(EmphasisMoves, AChangeRightAfterAResetSettlesWithinOneFade)
{
    auto h = levellerAtRest(1, 0.8f);
    Tone tone{dbfs(-30.0)};
    h->run(tone.next(0.01));
    h->engine.parameterChanged(emphasisParameter, 0.5f);
    const auto designed = h->engine.getSideChain().pending;
    h->run(tone.next(2.001));
    const auto& side = h->engine.getSideChain();
    EXPECT_EQ(side.incoming, designed);
    EXPECT_EQ(side.fade, 1.0);
    EXPECT_FALSE(side.pendingSet);
}
