#pragma once

#include "OstrelMkIIConstants.h"
#include "OstrelMkIIFilters.h"
#include "OstrelMkIITubeCurves.h"
#include "qva_dsp/BaseDsp.h"
#include "qva_dsp/CircularBuffer.h"
#include "qva_dsp/PreparedFormat.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace QVA
{
// Tube leveling amplifier with an optical gain cell. The audio runs through an input transformer, an
// interpolator to 1, 2 or 4 times the host rate, a gain pot and three tube stages, a decimator, an
// output transformer, makeup, mix and the power crossfade. Per oversampled step the side chain turns a
// key (the mean of the processed channels, or the external side-chain input) into the cell's gain.
// Everything is computed in double precision; the reported latency is 32 samples at every rate.
class OstrelMkIIDsp : public BaseDsp
{
public:
    // Coefficients of the emphasis network: two sections of b0, b1, a1, b2, a2.
    using EmphasisSet = std::array<double, 10>;

    // States of the two emphasis sections (s1, s2 of the first, then of the second).
    struct CascadeState
    {
        double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    };

    struct SideChainState
    {
        double triodeInput = 0.0;
        double triodeCathode = OstrelMkII::restingTriodeCathode;
        double triodePlate = 0.0; // the triode's last output, volts; a reset sets it to the resting plate
        EmphasisSet active{};
        EmphasisSet incoming{};
        EmphasisSet pending{};
        CascadeState activeState;
        CascadeState incomingState;
        double fade = 1.0; // 0 plays the active set, 1 the incoming one
        bool pendingSet = true;
        double emphasisGain = OstrelMkII::emphasisOutputGain;
        double pentodeCathode = OstrelMkII::restingPentodeCathode;
        double panelState1 = 0.0;
        double panelState2 = 0.0;
        double conductance = 0.0; // resistor memory, siemens
        double feedbackGain = OstrelMkII::restingGain;
    };

    explicit OstrelMkIIDsp(BaseProcessor* owner);
    ~OstrelMkIIDsp() override;

    void prepareToPlay(double newSampleRate, int newBlockSize, int numInputs, int numOutputs) override;
    void releaseResources() override {}
    void parameterChanged(int parameterIndex, float value) override;
    void processFloat(int numSamples, const float* const* inputs, float* const* outputs) override;
    void processDouble(int numSamples, const double* const* inputs, double* const* outputs) override;
    void processBypassedFloat(int numSamples, const float* const* inputs, float* const* outputs) override;
    void processBypassedDouble(int numSamples, const double* const* inputs, double* const* outputs) override;
    double getMeterValue(int meterIndex) override;
    double getHostMeterValue(int hostMeterIndex) override;

    // Sets the targets (not the current values) to the parameter set's defaults.
    void setDefaultParameters() noexcept;
    // Designs the side-chain emphasis for a setting 0..1 into the pending slot; it fades in over two
    // seconds once any fade in progress has ended.
    void setEmphasis(float value) noexcept;
    // One oversampled step of the side chain: returns the audio gain of the cell for this key.
    double processSidechain(double key) noexcept;
    // 0 input level, 1 gain reduction, 2 output level; feeds the needle one step of the new quantity.
    void setMeterSel(int selection) noexcept;

    // Needle position on the meter scale for a needle value (clamped to 0..1).
    static double needlePosition(double needleValue) noexcept;
    // Emphasis pot resistance in ohms for a setting 0..1.
    static double emphasisResistance(float value) noexcept;
    // Numerator and denominator of the emphasis network in ascending powers of s.
    struct EmphasisPolynomials
    {
        std::array<double, 4> numerator;
        std::array<double, 4> denominator;
    };
    static EmphasisPolynomials emphasisPolynomials(double resistance) noexcept;

    // The resistor network around the cell for the smoothed values c, as affine functions of the
    // cell's conductance G: feedback gain (feedbackSlope G + feedbackOffset) / (slope G + offset),
    // audio gain audio / (slope G + offset).
    struct CellNetwork
    {
        double feedbackSlope, feedbackOffset, slope, offset, audio;
    };
    static CellNetwork cellNetwork(const double* c) noexcept;

    // Read-only views of the engine's state, for tests and tools.
    int getOversamplingFactor() const noexcept { return oversampling; }
    int getNumProcessedChannels() const noexcept { return numProcessed; }
    int getNumKeyChannels() const noexcept { return numKeys; }
    double getLastGain() const noexcept { return lastGain; }
    double getNeedleValue() const noexcept { return needle.value.load(std::memory_order_relaxed); }
    double getCurrent(int index) const noexcept { return current[static_cast<std::size_t>(index)]; }
    double getTarget(int index) const noexcept { return target[static_cast<std::size_t>(index)]; }
    const SideChainState& getSideChain() const noexcept { return side; }
    const OstrelMkII::OversamplingFilters& getOversamplingFilters() const noexcept { return filters; }

protected:
    // Protected rather than private: the tests' plain per-sample loop runs on this engine's setup
    // (coefficients, tables, resets), so that comparing the two checks the audio loop alone.
    struct ChannelState
    {
        double inputFlux = 0.0, inputHighPass = 0.0;
        double outputFlux = 0.0, outputHighPass = 0.0;
        double pot = 0.0;
        double stage1 = 0.0, stage2 = 0.0, stage3Output = 0.0, stage3 = 0.0;
    };

    // The needle's filter memory; a step returns the needle's new value.
    struct NeedleMemory
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double step(const OstrelMkII::Biquad& c, double x) noexcept
        {
            const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            y2 = y1;
            y1 = std::clamp(y, 0.0, 1.0);
            x2 = x1;
            x1 = x;
            return y;
        }
    };

    struct Needle
    {
        OstrelMkII::Biquad filter;
        NeedleMemory memory;
        // Read by the editor's timer while the audio thread moves it.
        std::atomic<double> value{0.0};
    };

    // Audio runs in chunks of at most chunkLength samples. Per chunk: the smoothed values of every
    // sample, the interpolation of the input lanes, the keys; then the oversampled steps (side chain
    // and tube stages, the one serial chain of the engine); then the decimation, the output stage and
    // the outputs. The input lanes alternate between two slots: the next chunk's inputs are read
    // (with the dry delay) before a chunk's steps, and their transformers run beside those steps.
    // Channel pairs share two-lane arithmetic.
    static constexpr int chunkLength = 64;
    // Stride of the smoothed values: 19 used, padded to pairs.
    static constexpr int smoothedStride = 20;

    template <typename Sample>
    void process(int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void processBypassed(int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void processChunk(int slot, int offset, int n, int nextLength, const Sample* const* inputs,
                      Sample* const* outputs) noexcept;
    void smoothChunk(int n) noexcept;
    // The chunk's first input lane of a lane pair in one of the two slots.
    double* laneLine(int slot, int pairIndex) noexcept;
    template <typename Sample>
    void readInputs(int slot, int offset, int n, const Sample* const* inputs) noexcept;
    void delayDry(int slot, int channel, const double* line, int n) noexcept;
    // The input transformers' states of a lane pair while a chunk runs through them; second is null
    // for a lone last lane, whose second lane is dropped.
    struct InputPair
    {
        ChannelState* first;
        ChannelState* second;
        DSP::Double2 flux, fluxSquared, highPass;
    };
    InputPair inputPair(int pairIndex, int activeLanes) noexcept;
    void keepInputPair(const InputPair& pair) noexcept;
    // One sample of a lane pair through the input transformers, in place.
    void transformInput(InputPair& pair, double* lane) const noexcept;
    void transformLanes(int slot, int n, int activeLanes) noexcept;
    template <int factor> void upsampleChunk(int slot, int n, int activeLanes) noexcept;
    void computeKeys(int n) noexcept;
    template <int factor, int pairs>
    void runSteps(int n, int nextSlot, int nextLength, int activeLanes) noexcept;
    // The output transformers' states of a channel pair while a chunk runs through them.
    struct OutputPair
    {
        int firstChannel;
        bool full; // false: a lone last channel, whose second lane is dropped
        bool last; // the sample's meter steps after this pair, on these values
        DSP::Double2 flux, fluxSquared, highPass;
        NeedleMemory needle;
        double needleValue;
    };
    template <int factor> void decimateChunk(int slot, int n) noexcept;
    OutputPair outputPair(int pairIndex) const noexcept;
    void keepOutputPair(const OutputPair& pair) noexcept;
    void finishSample(int slot, int s, OutputPair& pair, DSP::Double2 decimated) noexcept;
    template <int factor> void oversampledChunk(int slot, int n, int nextLength, int activeLanes) noexcept;
    template <typename Sample> void writeOutputs(int offset, int n, Sample* const* outputs) noexcept;
    void loadHistories() noexcept;
    void carryLanes(int slot, int nextSlot, int n) noexcept;
    void carryDecimatorHistory(int n) noexcept;
    void storeHistories(int slot, int n, int activeLanes) noexcept;
    void resizeScratch();

    // Limits a parameter value to its range: 0..1, or the indices of its choices.
    static double limitParameterValue(int parameterIndex, double value) noexcept;
    void computeChannelRoles(int numInputs, int numOutputs, int& main, int& keys) const noexcept;
    void computeCoefficients() noexcept;
    void resetState() noexcept;
    void setCell(int cell) noexcept;
    // One side-chain step on a state with the fields of SideChainState (the engine's, or a copy in
    // locals for a chunk), the emphasis sets, the smoothed values c (indices as `current`) and the
    // network they give.
    template <typename State>
    static double sideChainStep(State& s, const double* active, const double* incoming, double key,
                                const double* c, const CellNetwork& network, double triodeSmoothing,
                                double pentodeSmoothing, const OstrelMkII::TubeCurves& curves) noexcept;
    // Advances the emphasis crossfade by one step; a pending design starts when the running fade ends,
    // its cascade settled on the triode's last output.
    template <typename State>
    static void advanceFade(State& s, EmphasisSet& active, EmphasisSet& incoming, const EmphasisSet& pending,
                            double step) noexcept;
    // States of the emphasis cascade settled on a constant input.
    static void settleEmphasis(const EmphasisSet& set, double x, CascadeState& state) noexcept;
    // Plate voltages of the side-chain triode and pentode at rest (no key).
    static double restingTriodePlate() noexcept;
    static double restingPentodePlate() noexcept;
    // Inputs beyond +120 dBFS are clipped and non-finite samples count as silence, so no state of the
    // engine ever leaves the finite range.
    static double sanitise(double x) noexcept;
    void stepNeedle(double x) noexcept;
    double oversampledRate() const noexcept { return sampleRate * oversampling; }

    // Transformer with core saturation, on a pair of channels: the flux (-1..1) integrates the output
    // and thins the drive. Input and output transformers differ only in their flux gain and their
    // states; fluxSquared is the square of flux, kept beside it.
    DSP::Double2 transformer(DSP::Double2& flux, DSP::Double2& fluxSquared, DSP::Double2& highPassState,
                             double fluxGain, DSP::Double2 x) const noexcept;

    std::array<double, smoothedStride> current{};
    std::array<double, smoothedStride> target{};
    double smoothing = 0.0;
    // Rows of smoothedValues known to hold the settled values, and the values they were settled on.
    int settledRows = 0;
    std::array<double, smoothedStride> settledCurrent{}, settledTarget{};

    bool formatChanged = true;
    // Read by the editor's timer (getMeterValue) while the audio thread sets it.
    std::atomic<bool> powerOn{true};
    bool extKeyOn = false;
    int meterSelection = OstrelMkII::defaultMeterSelection;
    int cellIndex = 0;

    // Channel roles: processed channels are main inputs 0..numProcessed-1 (up to the outputs); key
    // channels are the side-chain inputs starting at input keyInputOffset.
    int numProcessed = 0;
    int numKeys = 0;
    int keyInputOffset = 0;
    // The format of the last accepted preparation; the provisional one matches no host's.
    DSP::PreparedFormat prepared{};

    int oversampling = 4;
    OstrelMkII::OversamplingFilters filters;
    std::unique_ptr<DSP::CircularBuffer> upsamplerHistory;
    std::unique_ptr<DSP::CircularBuffer> decimatorHistory;
    std::unique_ptr<DSP::CircularBuffer> dryDelay;

    std::array<ChannelState, OstrelMkII::maxChannels> channels{};
    std::array<ChannelState, OstrelMkII::maxChannels> keyChannels{};

    OstrelMkII::FirstOrder transformerHighPass, stage1HighPass, stage2HighPass, stage3HighPass;
    double inverseSampleRate = 1.0 / OstrelMkII::provisionalSampleRate;
    double fluxLeak = 0.0;
    double emphasisStep = 0.0;
    double triodeSmoothing = 0.0;
    double pentodeSmoothing = 0.0;

    SideChainState side;
    double lastGain = OstrelMkII::restingGain;
    double triodeRestingPlate = 0.0;
    const OstrelMkII::TubeCurves* curves = &OstrelMkII::tubeCurves();

    // Chunk scratch, sized by the preparation. Lane-paired buffers hold two channels per time step.
    int numLanePairs = 0;               // processed and key channels, for the interpolator
    int numChannelPairs = 0;            // processed channels
    int upsamplerStride = 0;            // doubles per lane pair of upsamplerInput
    int decimatorStride = 0;            // doubles per lane pair of decimatorInput
    std::vector<double> smoothedValues; // chunkLength x smoothedStride
    std::vector<double> dryValues;      // two slots of chunkLength x processed channels
    std::vector<double> inputLevels;    // two slots of chunkLength
    std::vector<double> gainLevels;
    std::vector<double> upsamplerInput; // two slots, per pair: 32 samples of history, then the chunk
    std::vector<double> upsamplerTaps;  // [phase][tap] each in both lanes
    std::vector<double> upsampled;      // [sample][phase][pair][lane]
    std::vector<double> keyValues;      // [sample][phase]
    std::vector<double> decimatorInput; // per pair: order + 1 values of history, then the chunk
    std::vector<double> outputLevels;   // per sample, for the meter
    std::vector<double> finished;       // chunkLength x processed channels, before the outputs' type

    Needle needle;
};

// Small per-sample helpers of the audio loop, here so that every caller can inline them.
inline double OstrelMkIIDsp::sanitise(double x) noexcept
{
    constexpr double inputLimit = 1.0e6;
    return std::isfinite(x) ? std::clamp(x, -inputLimit, inputLimit) : 0.0;
}

inline OstrelMkIIDsp::CellNetwork OstrelMkIIDsp::cellNetwork(const double* c) noexcept
{
    // The cell (conductance G + dark conductance) shunted by 100 k, in series with the "Limit"
    // resistor, loaded by 100 k, after 68 k. Multiplied out, with A = 1 + 100 k (G + dark) and
    // N = limit A + 100 k, the feedback gain is 100 k N / D and the audio gain 100 k 100 k / D, where
    // D = (100 k + 68 k) N + 68 k 100 k A; N, A and D are affine in G.
    using namespace OstrelMkII;
    const auto limit = c[limitResistorIndex];
    const auto restA = 1.0 + cellShuntOhms * c[darkConductanceIndex];
    const auto restN = limit * restA + cellShuntOhms;
    const auto slopeN = limit * cellShuntOhms;
    const auto loadAndSeries = cellLoadOhms + cellSeriesOhms;
    const auto seriesLoad = cellSeriesOhms * cellLoadOhms;
    return {cellLoadOhms * slopeN, cellLoadOhms * restN, loadAndSeries * slopeN + seriesLoad * cellShuntOhms,
            loadAndSeries * restN + seriesLoad * restA, cellLoadOhms * cellShuntOhms};
}

inline void OstrelMkIIDsp::stepNeedle(double x) noexcept
{
    needle.value.store(needle.memory.step(needle.filter, x), std::memory_order_relaxed);
}
} // namespace QVA
