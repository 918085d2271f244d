// The audio loop of the engine, block-wise. The work is regrouped so that what does not depend on the
// side chain's serial chain runs outside it or beside it, and the side chain's arithmetic is arranged
// to keep that chain short; the results match a plain per-sample loop to rounding.
#include "OstrelMkIIDsp.h"

#include "qva_dsp/Double2.h"
#include "qva_dsp/FlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace QVA
{
using namespace OstrelMkII;
using DSP::Double2;

namespace
{
// Base-rate samples of interpolator history ahead of a chunk.
constexpr int upsamplerLead = OversamplingFilters::historyLength - 1;

double biquad(const double* c, double x, double& s1, double& s2) noexcept
{
    const auto y = c[0] * x + s1;
    s1 = c[1] * x - c[2] * y + s2;
    s2 = c[3] * x - c[4] * y;
    return y;
}

// First-order transposed direct form on two lanes.
struct FirstOrder2
{
    Double2 b0, b1, a1;

    explicit FirstOrder2(const FirstOrder& f)
        : b0(Double2::broadcast(f.b0)), b1(Double2::broadcast(f.b1)), a1(Double2::broadcast(f.a1))
    {
    }

    Double2 process(Double2 x, Double2& state) const noexcept
    {
        const auto y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};
} // namespace

template <typename State>
inline void OstrelMkIIDsp::advanceFade(State& s, EmphasisSet& active, EmphasisSet& incoming,
                                       const EmphasisSet& pending, double step) noexcept
{
    s.fade = std::min(s.fade + step, 1.0);
    if (s.fade >= 1.0 && s.pendingSet)
    {
        s.pendingSet = false;
        s.fade = 0.0;
        active = incoming;
        s.activeState = s.incomingState;
        incoming = pending;
        // A real network keeps its capacitors charged when the pot turns, so the incoming cascade
        // starts settled on the triode's plate voltage, not from empty states: from zero, its start-up
        // transient on the ~100 V plate lit the panel on Cells B and C and ducked the audio by up to
        // 3 dB, even with the fade's weight still small.
        settleEmphasis(incoming, s.triodePlate, s.incomingState);
    }
}

namespace
{
// A point on a tube curve at the position p = 2047 u, as base + slope * fraction, so that a caller
// can fold the last multiply-add into its own. Positions beyond the ends read the end points.
struct CurvePoint
{
    double base, slope, fraction;
};

CurvePoint curvePoint(const TubeCurve& curve, double p) noexcept
{
    const auto q = p > 2047.0 ? 2047.0 : (p > 0.0 ? p : 0.0);
    const auto i = static_cast<int>(q);
    const auto& point = curve.points[static_cast<std::size_t>(i)];
    return {point[0], point[1], q - i};
}
} // namespace

template <typename State>
inline double OstrelMkIIDsp::sideChainStep(State& s, const double* active, const double* incoming, double key,
                                           const double* c, const CellNetwork& network,
                                           double triodeSmoothing, double pentodeSmoothing,
                                           const TubeCurves& curves) noexcept
{
    // One serial chain runs through every step: feedback gain, triode, emphasis, pentode, panel,
    // light, conductance, feedback gain. Each link is written as slope * (chain value) + offset, with
    // the slope and offset computed from the states beforehand, so the chain itself holds only a
    // multiply-add per link besides the lookups, the light law and one division.
    constexpr auto middle = 2047.0 * tubeGridOffset;
    constexpr auto triodeSlope = 2047.0 * sidechainTriodeScale;
    constexpr auto pentodeSlope = 2047.0 * pentodeScale;

    // Peak-reduction pot, fed from the cell's output: the side chain listens to the reduced signal.
    const auto hold = 1.0 - c[peakPotIndex];
    const auto feed = key * c[peakGainIndex] * c[peakPotIndex];
    const auto triodeOffset = (s.triodeInput * hold - s.triodeCathode) * triodeSlope + middle;
    const auto t = curvePoint(curves.sidechainTriode, s.feedbackGain * (feed * triodeSlope) + triodeOffset);
    s.triodeInput = s.triodeInput * hold + feed * s.feedbackGain;

    // Both emphasis cascades as m = slope * e + offset, faded and scaled into the pentode's position.
    auto& a = s.activeState;
    auto& i = s.incomingState;
    const auto activeSlope = active[5] * active[0];
    const auto incomingSlope = incoming[5] * incoming[0];
    const auto activeOffset = active[5] * a.s1 + a.s3;
    const auto incomingOffset = incoming[5] * i.s1 + i.s3;
    const auto emphasisSlope =
        (activeSlope + (incomingSlope - activeSlope) * s.fade) * s.emphasisGain * pentodeSlope;
    const auto emphasisOffset =
        ((activeOffset + (incomingOffset - activeOffset) * s.fade) * s.emphasisGain - s.pentodeCathode) *
            pentodeSlope +
        middle;
    const auto u = curvePoint(curves.pentode, t.fraction * (t.slope * emphasisSlope) +
                                                  (t.base * emphasisSlope + emphasisOffset));

    const auto b0 = c[panelB0Index];
    const auto U = u.fraction * (u.slope * b0) + (u.base * b0 + s.panelState1);
    const auto light = c[panelBetaIndex] * std::exp(-c[panelAlphaIndex] / (std::abs(U) + panelEpsilon));

    // Square-law resistor memory: fast towards more light, slow back to dark. The network's
    // denominator is formed from the square directly, beside the new conductance rather than after it.
    const auto previous = s.conductance;
    const auto d = light - previous;
    const auto rate = d > 0.0 ? c[attackRateIndex] : c[releaseRateIndex];
    const auto square = d * d;
    s.conductance = previous + square * rate;
    auto denominator = square * (rate * network.slope) + (previous * network.slope + network.offset);
    auto numerator =
        square * (rate * network.feedbackSlope) + (previous * network.feedbackSlope + network.feedbackOffset);
    if (!(s.conductance > 0.0))
    {
        s.conductance = 0.0;
        denominator = network.offset;
        numerator = network.feedbackOffset;
    }
    s.feedbackGain = numerator / denominator;

    // The states, beside the chain.
    const auto e = t.base + t.slope * t.fraction;
    s.triodePlate = e;
    s.triodeCathode += ((plateSupplyVolts - e) * triodeCathodeScale - s.triodeCathode) * triodeSmoothing;
    biquad(active + 5, biquad(active, e, a.s1, a.s2), a.s3, a.s4);
    biquad(incoming + 5, biquad(incoming, e, i.s1, i.s2), i.s3, i.s4);
    const auto q = u.base + u.slope * u.fraction;
    s.pentodeCathode += ((plateSupplyVolts - q) * pentodeCathodeScale - s.pentodeCathode) * pentodeSmoothing;
    s.panelState1 = c[panelB1Index] * q - c[panelA1Index] * U + s.panelState2;
    s.panelState2 = c[panelB2Index] * q - c[panelA2Index] * U;

    return network.audio / denominator;
}

double OstrelMkIIDsp::processSidechain(double key) noexcept
{
    return sideChainStep(side, side.active.data(), side.incoming.data(), sanitise(key), current.data(),
                         cellNetwork(current.data()), triodeSmoothing, pentodeSmoothing, *curves);
}

inline Double2 OstrelMkIIDsp::transformer(Double2& flux, Double2& fluxSquared, Double2& highPassState,
                                          double fluxGain, Double2 x) const noexcept
{
    // The flux runs from sample to sample as a serial chain of its own. Its update, flux + k y - leak
    // flux with y = b0 (1 - flux^8) x + state, is written as one multiply-add on flux^8, the rest
    // computed beside it. The square of the limited flux is the square of the unlimited one limited
    // to 1, which the chain reaches sooner than the limited flux and its square.
    const auto b = [](double v) { return Double2::broadcast(v); };
    const auto one = b(1.0);
    const auto flux4 = fluxSquared * fluxSquared;
    const auto flux8 = flux4 * flux4;
    const auto k = b(inverseSampleRate * fluxGain);
    const auto drive = b(transformerHighPass.b0) * x * k;
    const auto next = ((drive + highPassState * k) + (flux - flux * b(fluxLeak))) - flux8 * drive;
    const auto h = (one - flux8) * x;
    const auto y = b(transformerHighPass.b0) * h + highPassState;
    highPassState = b(transformerHighPass.b1) * h - b(transformerHighPass.a1) * y;
    flux = min(max(next, b(-1.0)), one);
    fluxSquared = min(next * next, one);
    return y;
}

void OstrelMkIIDsp::resizeScratch()
{
    const auto lanes = numProcessed + numKeys;
    numLanePairs = (lanes + 1) / 2;
    numChannelPairs = (numProcessed + 1) / 2;
    const auto os = oversampling;
    const auto order = filters.order;
    // Room for a last group of samples that runs past the chunk's end (those sums are not kept).
    upsamplerStride = 2 * (upsamplerLead + chunkLength + 8);
    decimatorStride = 2 * (order + 1 + chunkLength * os);

    smoothedValues.assign(static_cast<std::size_t>(chunkLength * smoothedStride), 0.0);
    settledRows = 0;
    dryValues.assign(static_cast<std::size_t>(2 * chunkLength * std::max(numProcessed, 1)), 0.0);
    inputLevels.assign(2 * chunkLength, 0.0);
    gainLevels.assign(chunkLength, 0.0);
    upsamplerInput.assign(static_cast<std::size_t>(2 * std::max(numLanePairs, 1) * upsamplerStride), 0.0);
    upsampled.assign(static_cast<std::size_t>(chunkLength * os * std::max(numLanePairs, 1) * 2), 0.0);
    keyValues.assign(static_cast<std::size_t>(chunkLength * os), 0.0);
    decimatorInput.assign(static_cast<std::size_t>(std::max(numChannelPairs, 1) * decimatorStride), 0.0);
    outputLevels.assign(chunkLength, 0.0);
    finished.assign(static_cast<std::size_t>(chunkLength * std::max(numProcessed, 1)), 0.0);

    upsamplerTaps.assign(static_cast<std::size_t>(os * OversamplingFilters::historyLength * 2), 0.0);
    for (int j = 0; j < os; ++j)
        for (int l = 0; l < OversamplingFilters::historyLength; ++l)
        {
            const auto tap = filters.up[static_cast<std::size_t>(j)][static_cast<std::size_t>(l)];
            const auto index = static_cast<std::size_t>((j * OversamplingFilters::historyLength + l) * 2);
            upsamplerTaps[index] = tap;
            upsamplerTaps[index + 1] = tap;
        }
}

void OstrelMkIIDsp::smoothChunk(int n) noexcept
{
    // Once a step leaves every value where it was, every later step does too: the rows already written
    // are kept until a target or a current value is changed from outside.
    if (n <= settledRows && current == settledCurrent && target == settledTarget)
        return;
    const auto before = current;

    // The current values stay in registers for the chunk: through memory, each sample would wait for
    // the previous one's stores.
    constexpr int pairs = smoothedStride / 2;
    const auto k = Double2::broadcast(smoothing);
    Double2 c[pairs], t[pairs];
    for (int i = 0; i < pairs; ++i)
    {
        c[i] = Double2::load(current.data() + 2 * i);
        t[i] = Double2::load(target.data() + 2 * i);
    }
    auto* row = smoothedValues.data();
    for (int s = 0; s < n; ++s, row += smoothedStride)
#pragma GCC unroll 10
        for (int i = 0; i < pairs; ++i)
        {
            c[i] = c[i] + (t[i] - c[i]) * k;
            c[i].store(row + 2 * i);
        }
    for (int i = 0; i < pairs; ++i)
        c[i].store(current.data() + 2 * i);

    settledRows = std::equal(before.begin(), before.end(), smoothedValues.begin()) ? n : 0;
    settledCurrent = current;
    settledTarget = target;
}

double* OstrelMkIIDsp::laneLine(int slot, int pair) noexcept
{
    return upsamplerInput.data() + (slot * std::max(numLanePairs, 1) + pair) * upsamplerStride +
           upsamplerLead * 2;
}

template <typename Sample>
void OstrelMkIIDsp::readInputs(int slot, int offset, int n, const Sample* const* inputs) noexcept
{
    const auto N = numProcessed;
    const auto externalKey = extKeyOn && numKeys > 0;
    const auto lane = [this, slot](int l, int s) -> double&
    { return laneLine(slot, l / 2)[s * 2 + (l & 1)]; };

    // The sanitised inputs into their lanes, with the input level, then the dry delay from there; the
    // transformers run on the lanes later, in place.
    const auto activeLanes = N + (externalKey ? numKeys : 0);
    auto* levels = inputLevels.data() + slot * chunkLength;
    for (int l = 0; l < activeLanes; ++l)
    {
        const auto* source = inputs[l < N ? l : keyInputOffset + (l - N)] + offset;
        auto* line = &lane(l, 0);
        // The input level only when the needle follows it.
        if (l >= N || meterSelection != inputMeterSelection)
            for (int s = 0; s < n; ++s)
                line[2 * s] = sanitise(static_cast<double>(source[s]));
        else
            for (int s = 0; s < n; ++s)
            {
                const auto x = sanitise(static_cast<double>(source[s]));
                line[2 * s] = x;
                levels[s] = std::max(l == 0 ? vuFeed[0] : levels[s], std::abs(x * vuInputScale));
            }
    }
    // A lone last lane's partner has no channel: its results are dropped, but transformed again in
    // place each time the slot comes round it would grow without bound, so it starts from silence.
    if (activeLanes % 2 != 0)
    {
        auto* partner = &lane(activeLanes, 0);
        for (int s = 0; s < n; ++s)
            partner[2 * s] = 0.0;
    }
    for (int ch = 0; ch < N; ++ch)
        delayDry(slot, ch, &lane(ch, 0), n);
}

void OstrelMkIIDsp::delayDry(int slot, int ch, const double* line, int n) noexcept
{
    // A dry sample leaves the delay latencySamples after it entered: from the line's window first,
    // then from this chunk's own inputs.
    const auto* window = dryDelay->window(ch);
    auto* dry = dryValues.data() + slot * chunkLength * numProcessed;
    for (int s = 0; s < n; ++s)
        dry[s * numProcessed + ch] = s < latencySamples ? window[s] : line[2 * (s - latencySamples)];
    dryDelay->write(ch, line, n, 2);
}

OstrelMkIIDsp::InputPair OstrelMkIIDsp::inputPair(int p, int activeLanes) noexcept
{
    // Lanes 2p and 2p + 1: processed channels first, then the key channels. A lane without a channel
    // runs on a copy of its neighbour's state, which is dropped.
    const auto state = [this](int l) -> ChannelState&
    {
        return l < numProcessed ? channels[static_cast<std::size_t>(l)]
                                : keyChannels[static_cast<std::size_t>(l - numProcessed)];
    };
    auto& a = state(2 * p);
    auto* b = 2 * p + 1 < activeLanes ? &state(2 * p + 1) : nullptr;
    const auto& second = b != nullptr ? *b : a;
    const auto flux = Double2::of(a.inputFlux, second.inputFlux);
    return {&a, b, flux, flux * flux, Double2::of(a.inputHighPass, second.inputHighPass)};
}

void OstrelMkIIDsp::keepInputPair(const InputPair& pair) noexcept
{
    pair.first->inputFlux = pair.flux.lane0();
    pair.first->inputHighPass = pair.highPass.lane0();
    if (pair.second != nullptr)
    {
        pair.second->inputFlux = pair.flux.lane1();
        pair.second->inputHighPass = pair.highPass.lane1();
    }
}

inline void OstrelMkIIDsp::transformInput(InputPair& pair, double* lane) const noexcept
{
    const auto y =
        transformer(pair.flux, pair.fluxSquared, pair.highPass, inputFluxGain, Double2::load(lane));
    (y * Double2::broadcast(inputScale) * Double2::broadcast(fullScaleVolts)).store(lane);
}

void OstrelMkIIDsp::transformLanes(int slot, int n, int activeLanes) noexcept
{
    for (int p = 0; 2 * p < activeLanes; ++p)
    {
        // A local pair: through the engine's own, the stores to the lanes might be taken to change
        // its states, and the chain would run through memory.
        auto pair = inputPair(p, activeLanes);
        auto* line = laneLine(slot, p);
        for (int s = 0; s < n; ++s)
            transformInput(pair, line + 2 * s);
        keepInputPair(pair);
    }
}

template <int factor> void OstrelMkIIDsp::upsampleChunk(int slot, int n, int activeLanes) noexcept
{
    // Eight sums in flight (phases of several samples), each adding its taps in order.
    constexpr int taps = OversamplingFilters::historyLength;
    constexpr int together = 8 / factor;
    const auto* coefficients = upsamplerTaps.data();
    for (int pair = 0; 2 * pair < activeLanes; ++pair)
    {
        const auto* line = laneLine(slot, pair);
        for (int s = 0; s < n; s += together)
        {
            const auto count = std::min(together, n - s);
            Double2 sum[together][factor];
            for (auto& sample : sum)
                for (auto& v : sample)
                    v = Double2::broadcast(0.0);
            const auto* newest = line + s * 2;
            for (int l = 0; l < taps; ++l)
            {
                Double2 tap[factor];
                for (int j = 0; j < factor; ++j)
                    tap[j] = Double2::load(coefficients + (j * taps + l) * 2);
                for (int q = 0; q < together; ++q)
                {
                    const auto u = Double2::load(newest + (q - l) * 2);
                    for (int j = 0; j < factor; ++j)
                        sum[q][j] = sum[q][j] + tap[j] * u;
                }
            }
            for (int q = 0; q < count; ++q)
                for (int j = 0; j < factor; ++j)
                    sum[q][j].store(upsampled.data() + (((s + q) * factor + j) * numLanePairs + pair) * 2);
        }
    }
}

void OstrelMkIIDsp::computeKeys(int n) noexcept
{
    const auto N = numProcessed;
    // Processed channel ch is keyed by side-chain channel ch: a mono key keys every channel, and a
    // stereo key beside a mono main bus keys it from its first channel.
    const auto K = std::min(numKeys, N);
    const auto os = oversampling;
    const auto externalKey = extKeyOn && K > 0;
    const auto inverseN = 1.0 / N;
    const auto inverseK = K > 0 ? 1.0 / K : 0.0;
    for (int s = 0; s < n; ++s)
    {
        const auto keyAmount =
            smoothedValues[static_cast<std::size_t>(s * smoothedStride + externalKeyIndex)];
        for (int j = 0; j < os; ++j)
        {
            // Stereo link: the mean of the processed channels, faded towards the mean of their key
            // channels when the external key is on.
            const auto* up = upsampled.data() + (s * os + j) * numLanePairs * 2;
            double sum = 0.0;
            for (int ch = 0; ch < N; ++ch)
                sum += up[ch];
            auto k = sum * inverseN;
            if (externalKey)
            {
                double keySum = 0.0;
                for (int kc = 0; kc < K; ++kc)
                    keySum += up[N + kc];
                k += (keySum * inverseK - k) * keyAmount;
            }
            keyValues[static_cast<std::size_t>(s * os + j)] = k;
        }
    }
}

namespace
{
// The side chain's running values as plain locals, so that they stay in registers for a chunk.
struct ChainLocals
{
    double triodeInput, triodeCathode, triodePlate;
    OstrelMkIIDsp::CascadeState activeState, incomingState;
    double fade;
    bool pendingSet;
    double emphasisGain, pentodeCathode, panelState1, panelState2, conductance, feedbackGain;
};

// Copies the running side-chain state between the engine and the block's locals, either way; the
// emphasis coefficient sets stay in the engine.
template <typename From, typename To> void copyChain(const From& from, To& to) noexcept
{
    to.triodeInput = from.triodeInput;
    to.triodeCathode = from.triodeCathode;
    to.triodePlate = from.triodePlate;
    to.activeState = from.activeState;
    to.incomingState = from.incomingState;
    to.fade = from.fade;
    to.pendingSet = from.pendingSet;
    to.emphasisGain = from.emphasisGain;
    to.pentodeCathode = from.pentodeCathode;
    to.panelState1 = from.panelState1;
    to.panelState2 = from.panelState2;
    to.conductance = from.conductance;
    to.feedbackGain = from.feedbackGain;
}

// The gain pot and the three tube stages of a channel pair.
struct StageLanes
{
    Double2 pot, stage1, stage2, stage3Output, stage3;
};
} // namespace

template <int factor, int pairs>
void OstrelMkIIDsp::runSteps(int n, int nextSlot, int nextLength, int activeLanes) noexcept
{
    const auto historyLength = filters.order + 1;
    const auto& tubes = *curves;
    const auto step = emphasisStep;
    const auto kTri = triodeSmoothing;
    const auto kPen = pentodeSmoothing;

    ChainLocals s;
    copyChain(side, s);
    auto active = side.active;
    auto incoming = side.incoming;

    StageLanes lanes[pairs];
    for (int p = 0; p < pairs; ++p)
    {
        // A lone last channel is paired with a copy of itself, whose results are dropped.
        const auto& a = channels[static_cast<std::size_t>(2 * p)];
        const auto& b = 2 * p + 1 < numProcessed ? channels[static_cast<std::size_t>(2 * p + 1)] : a;
        lanes[p] = {Double2::of(a.pot, b.pot), Double2::of(a.stage1, b.stage1),
                    Double2::of(a.stage2, b.stage2), Double2::of(a.stage3Output, b.stage3Output),
                    Double2::of(a.stage3, b.stage3)};
    }
    const FirstOrder2 hp1(stage1HighPass), hp2(stage2HighPass), hp3(stage3HighPass);
    const auto triodeScale = Double2::broadcast(audioTriodeScale);
    const auto gridOffset = Double2::broadcast(tubeGridOffset);
    const auto driver = Double2::broadcast(driverScale);

    // A sample's stage outputs and gain level are stored one sample later, when their values are long
    // computed: a store still waiting for its data can hold up a later load whose address happens to
    // match it in the low bits, and the loads here feed the side chain.
    Double2 held[factor][pairs];
    double heldGainLevel = 0.0;
    const auto flush = [&](int sample)
    {
        auto* down = decimatorInput.data() + (historyLength + sample * factor) * 2;
        for (int j = 0; j < factor; ++j)
            for (int p = 0; p < pairs; ++p)
                held[j][p].store(down + j * 2 + p * decimatorStride);
        gainLevels[static_cast<std::size_t>(sample)] = heldGainLevel;
    };

    // The next chunk's input transformers, a serial chain of their own, run beside the steps.
    InputPair next[maxChannels];
    double* nextLines[maxChannels];
    const auto nextPairs = nextLength > 0 ? (activeLanes + 1) / 2 : 0;
    for (int p = 0; p < nextPairs; ++p)
    {
        next[p] = inputPair(p, activeLanes);
        nextLines[p] = laneLine(nextSlot, p);
    }

    auto g = lastGain;
    for (int t = 0; t < n; ++t)
    {
        if (t < nextLength)
            for (int p = 0; p < nextPairs; ++p)
                transformInput(next[p], nextLines[p] + 2 * t);
        // The sample's smoothed values and keys are read in place: a copy on the stack puts a store
        // and a reload in front of every value the chain takes from them.
        const auto* c = smoothedValues.data() + t * smoothedStride;
        const auto* keys = keyValues.data() + t * factor;
        if (t > 0)
            flush(t - 1);
        const auto inputGain = Double2::broadcast(c[inputGainIndex]);
        const auto inputPot = Double2::broadcast(c[inputPotIndex]);
        const auto network = cellNetwork(c);
        auto gainLevel = vuFeed[1];
        for (int j = 0; j < factor; ++j)
        {
            const auto phase = t * factor + j;
            advanceFade(s, active, incoming, side.pending, step);
            g = sideChainStep(s, active.data(), incoming.data(), keys[j], c, network, kTri, kPen, tubes);

            // Both channels of a pair through the gain pot and the three stages at once; this work
            // does not feed the side chain, so it runs in the shadow of the next step's chain.
            const auto gain = Double2::broadcast(g);
            const auto* up = upsampled.data() + phase * numLanePairs * 2;
            for (int p = 0; p < pairs; ++p)
            {
                auto& l = lanes[p];
                l.pot = l.pot + (Double2::load(up + p * 2) * gain * inputGain - l.pot) * inputPot;
                const auto p1 = tubes.audioTriode1(l.pot * triodeScale + gridOffset);
                const auto c1 = hp1.process(p1, l.stage1);
                const auto p2 = tubes.audioTriode2(c1 * triodeScale + gridOffset);
                const auto c2 = l.stage3Output + hp2.process(p2 - l.stage3Output, l.stage2);
                const auto p3 = tubes.driver(c2 * driver);
                l.stage3Output = p3;
                held[j][p] = hp3.process(p3, l.stage3);
            }
            gainLevel = std::min(gainLevel, g * vuGainScale);
        }
        heldGainLevel = gainLevel;
    }
    if (n > 0)
        flush(n - 1);
    // Only a block's last chunk is short, and nothing follows it: the next chunk is never longer.
    for (int p = 0; p < nextPairs; ++p)
        keepInputPair(next[p]);

    copyChain(s, side);
    side.active = active;
    side.incoming = incoming;
    lastGain = g;
    for (int p = 0; p < pairs; ++p)
        for (int lane = 0; lane < 2 && 2 * p + lane < numProcessed; ++lane)
        {
            const auto pick = [lane](Double2 v) { return lane == 0 ? v.lane0() : v.lane1(); };
            auto& ch = channels[static_cast<std::size_t>(2 * p + lane)];
            ch.pot = pick(lanes[p].pot);
            ch.stage1 = pick(lanes[p].stage1);
            ch.stage2 = pick(lanes[p].stage2);
            ch.stage3Output = pick(lanes[p].stage3Output);
            ch.stage3 = pick(lanes[p].stage3);
        }
}

template <int factor> void OstrelMkIIDsp::decimateChunk(int slot, int n) noexcept
{
    // Per output sample, the history before its phases enter: the oldest value against tap 0, then
    // the newest backwards. Eight samples at a time keep eight independent sums in flight, and each
    // group goes on through the output stage while the next group's sums run beside it.
    const auto L = filters.order + 1;
    const auto* taps = filters.down.data();
    const auto scale = Double2::broadcast(fullScaleVolts);
    for (int p = 0; p < numChannelPairs; ++p)
    {
        auto pair = outputPair(p);
        const auto* line = decimatorInput.data() + p * decimatorStride;
        int s = 0;
        constexpr int together = 8;
        for (; s + together <= n; s += together)
        {
            const auto* h = line + s * factor * 2;
            Double2 sum[together];
            for (int q = 0; q < together; ++q)
                sum[q] = Double2::broadcast(taps[0]) * Double2::load(h + q * factor * 2);
            for (int k = 1; k < L; ++k)
            {
                const auto tap = Double2::broadcast(taps[k]);
                const auto* newest = h + (L - k) * 2;
                for (int q = 0; q < together; ++q)
                    sum[q] = sum[q] + tap * Double2::load(newest + q * factor * 2);
            }
            for (int q = 0; q < together; ++q)
                finishSample(slot, s + q, pair, sum[q] / scale);
        }
        for (; s < n; ++s)
        {
            const auto* h = line + s * factor * 2;
            auto sum = Double2::broadcast(taps[0]) * Double2::load(h);
            for (int k = 1; k < L; ++k)
                sum = sum + Double2::broadcast(taps[k]) * Double2::load(h + (L - k) * 2);
            finishSample(slot, s, pair, sum / scale);
        }
        keepOutputPair(pair);
    }
}

OstrelMkIIDsp::OutputPair OstrelMkIIDsp::outputPair(int p) const noexcept
{
    // A lone last channel is paired with a copy of itself, whose results are dropped.
    const auto first = 2 * p;
    const auto full = first + 1 < numProcessed;
    const auto& a = channels[static_cast<std::size_t>(first)];
    const auto& b = full ? channels[static_cast<std::size_t>(first + 1)] : a;
    const auto flux = Double2::of(a.outputFlux, b.outputFlux);
    return {first,
            full,
            first + 2 >= numProcessed,
            flux,
            flux * flux,
            Double2::of(a.outputHighPass, b.outputHighPass),
            needle.memory,
            needle.value.load(std::memory_order_relaxed)};
}

void OstrelMkIIDsp::keepOutputPair(const OutputPair& pair) noexcept
{
    auto& a = channels[static_cast<std::size_t>(pair.firstChannel)];
    a.outputFlux = pair.flux.lane0();
    a.outputHighPass = pair.highPass.lane0();
    if (pair.full)
    {
        auto& b = channels[static_cast<std::size_t>(pair.firstChannel + 1)];
        b.outputFlux = pair.flux.lane1();
        b.outputHighPass = pair.highPass.lane1();
    }
    if (pair.last)
    {
        needle.memory = pair.needle;
        needle.value.store(pair.needleValue, std::memory_order_relaxed);
    }
}

inline void OstrelMkIIDsp::finishSample(int slot, int s, OutputPair& pair, Double2 e) noexcept
{
    // Output transformer, makeup, mix and power for a channel pair; the meter once the last pair of
    // the sample is done.
    const auto N = numProcessed;
    const auto* c = smoothedValues.data() + s * smoothedStride;
    const auto y = transformer(pair.flux, pair.fluxSquared, pair.highPass, outputFluxGain, e);
    const auto wet = y * Double2::broadcast(outputScale) * Double2::broadcast(c[makeupIndex]);
    const auto index = static_cast<std::size_t>(s * N + pair.firstChannel);
    const auto* dry = dryValues.data() + slot * chunkLength * N + index;
    const auto d = pair.full ? Double2::load(dry) : Double2::broadcast(*dry);
    const auto mixed = d + (wet - d) * Double2::broadcast(c[mixIndex]);
    const auto result = d + (mixed - d) * Double2::broadcast(c[powerIndex]);
    if (pair.full)
        result.store(finished.data() + index);
    else
        finished[index] = result.lane0();

    // The level of the channels so far, when the needle follows the output: kept between pairs only
    // when there are several.
    auto outputLevel = vuFeed[2];
    if (meterSelection == outputMeterSelection)
    {
        const auto level = abs(mixed * Double2::broadcast(vuInputScale));
        if (pair.firstChannel > 0)
            outputLevel = outputLevels[static_cast<std::size_t>(s)];
        outputLevel = std::max(outputLevel, level.lane0());
        if (pair.full)
            outputLevel = std::max(outputLevel, level.lane1());
        if (!pair.last)
            outputLevels[static_cast<std::size_t>(s)] = outputLevel;
    }
    if (pair.last)
    {
        const double levels[3] = {inputLevels[static_cast<std::size_t>(slot * chunkLength + s)],
                                  gainLevels[static_cast<std::size_t>(s)], outputLevel};
        pair.needleValue = pair.needle.step(needle.filter, std::abs(levels[meterSelection]));
    }
}

template <typename Sample>
void OstrelMkIIDsp::writeOutputs(int offset, int n, Sample* const* outputs) noexcept
{
    const auto N = numProcessed;
    const auto numOutputs = std::min(numOutputChannels, maxChannels);
    for (int ch = 0; ch < N; ++ch)
        for (int s = 0; s < n; ++s)
            outputs[ch][offset + s] = static_cast<Sample>(finished[static_cast<std::size_t>(s * N + ch)]);
    // Outputs beyond the processed channels repeat them (mono in, stereo out).
    for (int o = N; o < numOutputs; ++o)
        for (int s = 0; s < n; ++s)
            outputs[o][offset + s] = outputs[o % N][offset + s];
}

// Within a block the interpolator's and the decimator's histories pass from chunk to chunk in the
// chunk buffers; the delay lines take them over at the end of the block and hand them back at the
// start of the next.

void OstrelMkIIDsp::loadHistories() noexcept
{
    // The newest 32 values of each interpolator line precede the first chunk, and the decimator's
    // history precedes its values.
    for (int l = 0; l < numProcessed + numKeys; ++l)
    {
        const auto* window = upsamplerHistory->window(l);
        auto* line = laneLine(0, l / 2) + (l & 1);
        for (int t = 0; t < upsamplerLead; ++t)
            line[(t - upsamplerLead) * 2] = window[t + 1];
    }
    const auto L = filters.order + 1;
    for (int ch = 0; ch < numProcessed; ++ch)
    {
        const auto* window = decimatorHistory->window(ch);
        auto* line = decimatorInput.data() + (ch / 2) * decimatorStride + (ch & 1);
        for (int t = 0; t < L; ++t)
            line[t * 2] = window[t];
    }
}

void OstrelMkIIDsp::carryLanes(int slot, int nextSlot, int n) noexcept
{
    // The newest 32 values of the chunk's lanes (reaching back into its own history when the chunk is
    // shorter) precede the next chunk's.
    for (int p = 0; p < std::max(numLanePairs, 1); ++p)
    {
        const auto* from = laneLine(slot, p) + (n - upsamplerLead) * 2;
        std::copy_n(from, upsamplerLead * 2, laneLine(nextSlot, p) - upsamplerLead * 2);
    }
}

void OstrelMkIIDsp::carryDecimatorHistory(int n) noexcept
{
    // The last order + 1 values of each line move to its head, ahead of the next chunk's values.
    const auto L = filters.order + 1;
    for (int p = 0; p < numChannelPairs; ++p)
    {
        auto* line = decimatorInput.data() + p * decimatorStride;
        std::copy_n(line + n * oversampling * 2, L * 2, line);
    }
}

void OstrelMkIIDsp::storeHistories(int slot, int n, int activeLanes) noexcept
{
    // The newest values of every interpolator line (of the active lanes) and of every decimator line.
    const auto historyLength = OversamplingFilters::historyLength;
    for (int l = 0; l < activeLanes; ++l)
        upsamplerHistory->write(l, laneLine(slot, l / 2) + (n - historyLength) * 2 + (l & 1), historyLength,
                                2);
    const auto L = filters.order + 1;
    for (int ch = 0; ch < numProcessed; ++ch)
    {
        const auto* line =
            decimatorInput.data() + (ch / 2) * decimatorStride + n * oversampling * 2 + (ch & 1);
        decimatorHistory->write(ch, line, L, 2);
    }
}

template <int factor>
void OstrelMkIIDsp::oversampledChunk(int slot, int n, int nextLength, int activeLanes) noexcept
{
    upsampleChunk<factor>(slot, n, activeLanes);
    computeKeys(n);
    // Channel pairs as a constant, so that their stage states stay in registers.
    switch (numChannelPairs)
    {
    case 1:
        runSteps<factor, 1>(n, 1 - slot, nextLength, activeLanes);
        break;
    case 2:
        runSteps<factor, 2>(n, 1 - slot, nextLength, activeLanes);
        break;
    case 3:
        runSteps<factor, 3>(n, 1 - slot, nextLength, activeLanes);
        break;
    default:
        runSteps<factor, 4>(n, 1 - slot, nextLength, activeLanes);
        break;
    }
    decimateChunk<factor>(slot, n);
}

template <typename Sample>
void OstrelMkIIDsp::processChunk(int slot, int offset, int n, int nextLength, const Sample* const* inputs,
                                 Sample* const* outputs) noexcept
{
    // This chunk's lanes were read into the slot and transformed before: the next chunk's lanes
    // start from them.
    const auto activeLanes = numProcessed + (extKeyOn && numKeys > 0 ? numKeys : 0);
    if (nextLength > 0)
    {
        carryLanes(slot, 1 - slot, n);
        readInputs(1 - slot, offset + n, nextLength, inputs);
    }

    smoothChunk(n);
    switch (oversampling)
    {
    case 4:
        oversampledChunk<4>(slot, n, nextLength, activeLanes);
        break;
    case 2:
        oversampledChunk<2>(slot, n, nextLength, activeLanes);
        break;
    default:
        oversampledChunk<1>(slot, n, nextLength, activeLanes);
        break;
    }
    // Every input of the chunk (and of the next) has been read: the buffers may be shared with the
    // outputs.
    writeOutputs(offset, n, outputs);
    if (nextLength > 0)
        carryDecimatorHistory(n);
    else
        storeHistories(slot, n, activeLanes);
}

template <typename Sample>
void OstrelMkIIDsp::process(int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    const DSP::ScopedFlushDenormals flushDenormals;
    if (numProcessed <= 0 || numSamples <= 0)
        return;
    // Chunks alternate between two slots of input lanes: a chunk's inputs are read while the chunk
    // before it runs, and transformed beside that chunk's oversampled steps. The first chunk's are
    // read and transformed up front.
    const auto activeLanes = numProcessed + (extKeyOn && numKeys > 0 ? numKeys : 0);
    const auto first = std::min(chunkLength, numSamples);
    loadHistories();
    readInputs(0, 0, first, inputs);
    transformLanes(0, first, activeLanes);
    for (int offset = 0, slot = 0; offset < numSamples; offset += chunkLength, slot = 1 - slot)
    {
        const auto n = std::min(chunkLength, numSamples - offset);
        const auto nextLength = std::clamp(numSamples - offset - chunkLength, 0, chunkLength);
        processChunk(slot, offset, n, nextLength, inputs, outputs);
    }
}

template <typename Sample>
void OstrelMkIIDsp::processBypassed(int numSamples, const Sample* const* inputs,
                                    Sample* const* outputs) noexcept
{
    const DSP::ScopedFlushDenormals flushDenormals;
    const auto N = numProcessed;
    if (N <= 0)
        return;
    const auto numOutputs = std::min(numOutputChannels, maxChannels);
    for (int s = 0; s < numSamples; ++s)
    {
        for (int ch = 0; ch < N; ++ch)
        {
            const auto x = sanitise(static_cast<double>(inputs[ch][s]));
            const auto delayed = dryDelay->oldest(ch);
            dryDelay->write(ch, x);
            outputs[ch][s] = static_cast<Sample>(delayed);
        }
        for (int o = N; o < numOutputs; ++o)
            outputs[o][s] = outputs[o % N][s];
    }
}

void OstrelMkIIDsp::processFloat(int numSamples, const float* const* inputs, float* const* outputs)
{
    process(numSamples, inputs, outputs);
}

void OstrelMkIIDsp::processDouble(int numSamples, const double* const* inputs, double* const* outputs)
{
    process(numSamples, inputs, outputs);
}

void OstrelMkIIDsp::processBypassedFloat(int numSamples, const float* const* inputs, float* const* outputs)
{
    processBypassed(numSamples, inputs, outputs);
}

void OstrelMkIIDsp::processBypassedDouble(int numSamples, const double* const* inputs, double* const* outputs)
{
    processBypassed(numSamples, inputs, outputs);
}
} // namespace QVA
