/*
 * Sets up and controls the Ostrel Mark II engine. It chooses an oversampling factor for the sample
 * rate, designs the filters and coefficients at the oversampled rate, and turns host parameter
 * values into targets for the smoothed values. It also settles every filter and tube stage on its
 * quiescent point. prepareToPlay reallocates buffers and restores defaults only when the format
 * changes, and resets state when stopped or after such a change; since resetState copies targets
 * into the current values, targets must be set before it runs. Emphasis settings are designed into
 * a pending set that a fade takes over, and both meter readings derive from the needle or the last
 * gain.
 */
#include "OstrelMkIIDsp.h"

#include "OstrelMkIITubeTables.h"
#include "qva_dsp/PolyRoots.h"
#include "qva_dsp/PreparedFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace QVA
{
using namespace OstrelMkII;

namespace
{
double levelFromSetting(double x) noexcept
{
    return std::pow(10.0, (60.0 * x - 60.0) / 20.0);
}

// One-pole coefficient of a 100 k pot with its stray capacitance, at a level c of the pot; a fully
// open pot (c = 1) has no low-pass left.
double potCoefficient(double c, double rate) noexcept
{
    const auto open = 1.0 - c;
    if (open <= 0.0)
        return 1.0;
    // The time constant is the open part of the 100 k track times 4.95 pF, e.g. about 0.25 us when
    // half open; the result is the per-sample one-pole factor at that rate.
    return 1.0 - std::exp(-1.0 / (open * potOhms * potStrayFarads * rate));
}

// Position on a table of points + 1 entries for a setting 0..1; settings beyond the ends (and NaN)
// read the end points, so no value can index outside the table.
double tablePosition(double x, double points) noexcept
{
    return x > 1.0 ? points : (x > 0.0 ? points * x : 0.0);
}

// Transposed direct-form biquad state that has settled on a constant input x; returns the output.
double settle(const double* c, double x, double& s1, double& s2) noexcept
{
    // The coefficient order is b0, b1, a1, b2, a2, as in the smoothed panel coefficients. The
    // settled output is the DC gain (b0 + b1 + b2) / (1 + a1 + a2) times x, and the two states
    // below make y = b0 x + s1 hold on every step.
    const auto y = (c[0] + c[1] + c[3]) / (1.0 + c[2] + c[4]) * x;
    s2 = c[3] * x - c[4] * y;
    s1 = c[1] * x - c[2] * y + s2;
    return y;
}

double settle(const FirstOrder& f, double x) noexcept
{
    // Unlike the biquad overload, this returns the settled state rather than the output; that
    // state is what the channel stage fields hold.
    const auto y = (f.b0 + f.b1) / (1.0 + f.a1) * x;
    return f.b1 * x - f.a1 * y;
}
} // namespace

OstrelMkIIDsp::OstrelMkIIDsp(BaseProcessor* owner)
    : BaseDsp(owner), upsamplerHistory(std::make_unique<DSP::CircularBuffer>()),
      decimatorHistory(std::make_unique<DSP::CircularBuffer>()),
      dryDelay(std::make_unique<DSP::CircularBuffer>())
{
    // Until prepareToPlay runs, the engine is set up for provisionalSampleRate. The filters, the
    // resting triode plate and the targets are all set before resetState, which reads them.
    latencySamples = OstrelMkII::latencySamples;
    sampleRate = provisionalSampleRate;
    oversampling = oversamplingFactorFor(sampleRate);
    filters = designOversamplingFilters(oversampling);
    triodeRestingPlate = restingTriodePlate();
    computeCoefficients();
    resizeScratch();
    setDefaultParameters();
    resetState();
}

OstrelMkIIDsp::~OstrelMkIIDsp() = default;

void OstrelMkIIDsp::computeChannelRoles(int numInputs, int numOutputs, int& main, int& keys) const noexcept
{
    // A negative configured count means automatic: main inputs default to as many as there are
    // outputs, and keys to the rest. E.g. 4 inputs and 2 outputs give 2 main and 2 keys; a
    // configured 3 main with only 2 inputs clamps to 2 main and 0 keys.
    main = numMainInputChannels >= 0 ? numMainInputChannels : std::min(numInputs, numOutputs);
    main = std::clamp(main, 0, numInputs);
    keys = numKeyInputChannels >= 0 ? numKeyInputChannels : numInputs - main;
    keys = std::clamp(keys, 0, numInputs - main);
}

void OstrelMkIIDsp::prepareToPlay(double newSampleRate, int newBlockSize, int numInputs, int numOutputs)
{
    // Cleared first so that the flag reports only this call; an unusable rate or a negative count
    // leaves everything as it was.
    preparationRestoredDefaults = false;
    if (!DSP::isUsableSampleRate(newSampleRate) || numInputs < 0 || numOutputs < 0)
        return;

    DSP::PreparedFormat requested{newSampleRate, newBlockSize, numInputs, numOutputs, 0, 0};
    computeChannelRoles(numInputs, numOutputs, requested.numMainInputs, requested.numKeyInputs);

    if (!DSP::isSameFormat(requested, prepared))
    {
        prepared = requested;
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = numInputs;
        numOutputChannels = numOutputs;
        formatChanged = true;

        // At most 8 channels are processed or keyed, and key inputs follow the main ones in the
        // input list.
        numProcessed = std::min({requested.numMainInputs, numOutputs, maxChannels});
        numKeys = std::min(requested.numKeyInputs, maxChannels);
        keyInputOffset = requested.numMainInputs;

        // Per-sample factor of the 50 ms parameter smoothing, e.g. about 0.000417 at 48 kHz.
        smoothing = 1.0 - std::exp(-1.0 / (smoothingSeconds * sampleRate));
        // The oversampling factor comes first because the filter design, the decimator length
        // taken from its order, and the coefficients and default targets computed below all depend
        // on it.
        oversampling = oversamplingFactorFor(sampleRate);
        filters = designOversamplingFilters(oversampling);
        upsamplerHistory = DSP::CircularBuffer::realloc(std::move(upsamplerHistory), numProcessed + numKeys,
                                                        OstrelMkII::OversamplingFilters::historyLength);
        decimatorHistory =
            DSP::CircularBuffer::realloc(std::move(decimatorHistory), numProcessed, filters.order + 1);
        dryDelay =
            DSP::CircularBuffer::realloc(std::move(dryDelay), numProcessed, OstrelMkII::latencySamples);
        resizeScratch();
        computeCoefficients();
        setDefaultParameters();
        preparationRestoredDefaults = true;
    }

    // A host that is playing with an unchanged format keeps its state running through a repeated
    // prepare.
    if (!isPlaying || formatChanged)
        resetState();
    formatChanged = false;
}

void OstrelMkIIDsp::computeCoefficients() noexcept
{
    const auto F = oversampledRate();
    inverseSampleRate = 1.0 / sampleRate;
    // Fraction of the emphasis fade per oversampled sample, so the fade completes after two
    // seconds' worth of steps.
    emphasisStep = 1.0 / (emphasisFadeSeconds * F);
    // One-second leak per base-rate sample.
    fluxLeak = 1.0 - std::exp(-1.0 / sampleRate);
    // Designed at the oversampled rate although it runs once per base-rate sample, which places the
    // transformer's bass corner a factor of os lower.
    transformerHighPass = highPass(transformerHighPassHz, F);
    triodeSmoothing = 1.0 - std::exp(-1.0 / (triodeCathodeSeconds * F));
    pentodeSmoothing = 1.0 - std::exp(-1.0 / (pentodeCathodeSeconds * F));
    stage2HighPass = highPass(stage2HighPassHz, F);
    stage1HighPass = highPass(stage1HighPassHz, F);
    stage3HighPass = highPass(stage3HighPassHz, F);
    // The needle filter runs at the base rate.
    needle.filter = needleLowPass(sampleRate);
}

void OstrelMkIIDsp::resetState() noexcept
{
    // Targets are taken over at once, so smoothing does not glide from stale values after a reset.
    current = target;
    upsamplerHistory->clear();
    decimatorHistory->clear();
    dryDelay->clear();

    // The quiescent point: every coupling capacitor has charged to its stage's resting voltage, so
    // silence leaves the panel dark and the tube stages still.
    const auto pending = side.pending;
    side = SideChainState{};
    side.pending = pending;
    side.active = pending;
    side.incoming = pending;
    // With all three sets equal there is nothing to fade to: a fade left pending here would start on
    // the first step and hold back a real change made just after the reset by a whole fade.
    side.pendingSet = false;
    side.triodePlate = triodeRestingPlate;
    settleEmphasis(side.active, triodeRestingPlate, side.activeState);
    side.incomingState = side.activeState;
    // The panel filter is settled on the resting pentode plate output with the coefficients just
    // copied, so silence does not step it.
    settle(current.data() + panelB0Index, restingPentodePlate(), side.panelState1, side.panelState2);
    lastGain = restingGain;

    // Each stage's coupling high-pass is settled on that stage's resting output; stage 2 sees its
    // triode output less the driver's resting output.
    const auto stage1Rest = settle(stage1HighPass, tubeLookup(OstrelmkIIAUDIOTRIODE1, tubeGridOffset));
    const auto stage2Rest =
        settle(stage2HighPass, tubeLookup(OstrelmkIIAUDIOTRIODE2, tubeGridOffset) - restingStage3Output);
    const auto stage3Rest = settle(stage3HighPass, restingStage3Output);
    // Key channels start from a zeroed state rather than a settled one.
    for (auto& channel : keyChannels)
        channel = ChannelState{};
    for (auto& channel : channels)
    {
        channel = ChannelState{};
        channel.stage1 = stage1Rest;
        channel.stage2 = stage2Rest;
        channel.stage3Output = restingStage3Output;
        channel.stage3 = stage3Rest;
    }

    // Only the gain-reduction selection (1) rests the needle at restingNeedle; the input and
    // output readings rest at 0.
    const auto rest = meterSelection == 1 ? restingNeedle : 0.0;
    needle.memory = {rest, rest, rest, rest};
    needle.value.store(rest, std::memory_order_relaxed);
}

void OstrelMkIIDsp::setDefaultParameters() noexcept
{
    const auto F = oversampledRate();
    // The Gain and Peak Rec levels are set directly rather than through the parameter mapping.
    powerOn.store(true, std::memory_order_relaxed);
    target[powerIndex] = 1.0;
    target[peakGainIndex] = defaultPeakLevel;
    target[peakPotIndex] = potCoefficient(defaultPeakLevel, F);
    target[inputGainIndex] = defaultInputLevel;
    target[inputPotIndex] = potCoefficient(defaultInputLevel, F);
    target[limitResistorIndex] = 0.0;
    setMeterSel(defaultMeterSelection);
    extKeyOn = false;
    target[externalKeyIndex] = 0.0;
    setEmphasis(static_cast<float>(defaultEmphasis));
    setCell(0);
    target[mixIndex] = 1.0;
    target[makeupIndex] = 1.0;
}

void OstrelMkIIDsp::setCell(int cell) noexcept
{
    // An out-of-range cell clamps to A or C.
    cellIndex = std::clamp(cell, 0, numCells - 1);
    const auto c = static_cast<std::size_t>(cellIndex);
    const auto F = oversampledRate();
    // The panel is driven through a series capacitor into its parallel resistance (high-pass) and is
    // itself a capacitance (low-pass): the product of both first-order sections.
    const auto lp = lowPass(panelLowPassHz, F);
    // Cell A's corner is 1 / (2 pi x 2.8 Mohm x 10 nF), about 5.7 Hz.
    const auto hp = highPass(1.0 / (2.0 * std::numbers::pi * ELPRPAR[c] * ELPCSERIES[c]), F);
    // Multiplying (lp.b0 + lp.b1 z^-1)(hp.b0 + hp.b1 z^-1) over (1 + lp.a1 z^-1)(1 + hp.a1 z^-1)
    // gives these five coefficients.
    target[panelB0Index] = lp.b0 * hp.b0;
    target[panelB1Index] = lp.b0 * hp.b1 + lp.b1 * hp.b0;
    target[panelA1Index] = lp.a1 + hp.a1;
    target[panelB2Index] = lp.b1 * hp.b1;
    target[panelA2Index] = lp.a1 * hp.a1;
    target[panelAlphaIndex] = ELPALPHA[c];
    target[panelBetaIndex] = ELPBETA[c];
    target[darkConductanceIndex] = 1.0 / LDRDARKR[c];
    // The per-second attack and release rates become per-oversampled-sample rates.
    target[attackRateIndex] = LDRATTCOEFF[c] / F;
    target[releaseRateIndex] = LDRRELCOEFF[c] / F;
}

double OstrelMkIIDsp::limitParameterValue(int parameterIndex, double value) noexcept
{
    // Choice parameters clamp to 0 .. choices - 1; continuous parameters, and unknown indices,
    // clamp to 0 .. 1.
    const auto choices = parameterIndex >= 0 && parameterIndex < numParameters
                             ? numChoices[static_cast<std::size_t>(parameterIndex)]
                             : 0;
    return std::clamp(value, 0.0, choices > 0 ? choices - 1.0 : 1.0);
}

void OstrelMkIIDsp::parameterChanged(int parameterIndex, float value)
{
    // A value that is not a number has no nearest setting: the previous one stays.
    if (std::isnan(value))
        return;
    const auto x = limitParameterValue(parameterIndex, static_cast<double>(value));
    const auto F = oversampledRate();
    switch (parameterIndex)
    {
    case powerParameter:
        // Switch parameters count as on above 0.5.
        powerOn.store(x > 0.5, std::memory_order_relaxed);
        target[powerIndex] = x > 0.5 ? 1.0 : 0.0;
        break;
    case peakRecParameter:
    {
        const auto c = levelFromSetting(x);
        target[peakGainIndex] = c;
        target[peakPotIndex] = potCoefficient(c, F);
        break;
    }
    case gainParameter:
    {
        // Unlike Peak Rec, a Gain of 0 closes the input fully instead of reading -60 dB.
        const auto c = x > 0.0 ? levelFromSetting(x) : 0.0;
        target[inputGainIndex] = c;
        target[inputPotIndex] = potCoefficient(c, F);
        break;
    }
    case modeParameter:
        target[limitResistorIndex] = x > 0.5 ? limitResistorOhms : 0.0;
        break;
    case vuLevelParameter:
        // The cast truncates, e.g. 1.7 selects 1.
        setMeterSel(static_cast<int>(x));
        break;
    case extSidechainParameter:
        extKeyOn = x > 0.5;
        target[externalKeyIndex] = extKeyOn ? 1.0 : 0.0;
        break;
    case emphasisParameter:
        setEmphasis(static_cast<float>(x));
        break;
    case cellSelectParameter:
        setCell(static_cast<int>(x));
        break;
    case makeupParameter:
        // The Makeup decibels become an amplitude, e.g. -6 dB gives about 0.501.
        target[makeupIndex] = std::pow(10.0, makeupValueToDecibels(x) / 20.0);
        break;
    case mixParameter:
        target[mixIndex] = x;
        break;
    default:
        break;
    }
}

double OstrelMkIIDsp::emphasisResistance(float value) noexcept
{
    // The taper gives a fraction of the 1 Mohm pot; the table entry at 0.8, the default, is 0.5,
    // which is 500 kohm.
    return taperValue(EMPHASISTABLE, static_cast<double>(value)) * emphasisPotOhms;
}

OstrelMkIIDsp::EmphasisPolynomials OstrelMkIIDsp::emphasisPolynomials(double R) noexcept
{
    // Transfer function of the emphasis network around the pot R, in ascending powers of s.
    const auto q1 = 0.02;
    const auto q2 = 9.400000000000001e-06 + 2e-17 * R * 1000000 + 3.572e-07;
    const auto q3 = 2.0000000000000003e-25 * R * 47000 * 1000000 + 7.6e-27 * R * 47000 * 1000000;
    const auto d1 = 2e-08 * R + 1e-09 * R + 0.02 + 0.01 + 0.00047 + 1.786e-05;
    const auto d2 = 7.6e-18 * R * 47000 + 2.0000000000000002e-16 * R * 47000 +
                    2.0000000000000002e-16 * R * 1000000 + 3.8e-19 * R * 47000 + 1e-17 * R * 47000 +
                    2e-17 * R * 1000000 + 1e-17 * R * 1000000 + 9.400000000000001e-06 + 3.572e-07 + 1.786e-07;
    const auto d3 = 7.6e-26 * R * 47000 * 1000000 + 3.8e-27 * R * 47000 * 1000000 + q3;
    // The numerator has no constant term, so the network has a zero at s = 0 and passes no DC; the
    // denominator's s^0 term is 1.
    return {{0.0, q1, q2, q3}, {1.0, d1, d2, d3}};
}

void OstrelMkIIDsp::setEmphasis(float value) noexcept
{
    if (std::isnan(value))
        return;
    const auto polynomials = emphasisPolynomials(emphasisResistance(value));
    std::array<std::complex<double>, 3> zeros, poles;
    const auto numeratorReciprocal = DSP::polyroots(polynomials.numerator, zeros);
    const auto denominatorReciprocal = DSP::polyroots(polynomials.denominator, poles);
    // The zeros and poles become the pending two-biquad set at the oversampled rate, and
    // pendingSet marks that a new design is waiting for the fade.
    DSP::zp2sosInPlace(side.pending.data(), numeratorReciprocal, denominatorReciprocal, zeros, poles,
                       oversampledRate());
    side.pendingSet = true;
    side.emphasisGain = emphasisOutputGain;
}

void OstrelMkIIDsp::settleEmphasis(const EmphasisSet& set, double x, CascadeState& state) noexcept
{
    const auto y = settle(set.data(), x, state.s1, state.s2);
    // The set is two biquads in cascade, with coefficients 0..4 and then 5..9, and the first one's
    // settled output feeds the second.
    settle(set.data() + 5, y, state.s3, state.s4);
}

double OstrelMkIIDsp::restingTriodePlate() noexcept
{
    // The table input is the negated resting cathode voltage in table scale, plus the grid offset.
    return tubeLookup(OstrelmkIISCTRIODES, -restingTriodeCathode * sidechainTriodeScale + tubeGridOffset);
}

double OstrelMkIIDsp::restingPentodePlate() noexcept
{
    return tubeLookup(OstrelmkIISCPENTODE, -restingPentodeCathode * pentodeScale + tubeGridOffset);
}

void OstrelMkIIDsp::setMeterSel(int selection) noexcept
{
    meterSelection = std::clamp(selection, 0, 2);
    // The needle takes one step fed with the new selection's initial slot value.
    stepNeedle(vuFeed[meterSelection]);
}

double OstrelMkIIDsp::needlePosition(double needleValue) noexcept
{
    const auto p = tablePosition(needleValue, 14.0);
    const auto i = static_cast<int>(p);
    // k stops at 14, so a full-scale p = 14 reads VUTABLE[14], which is 0.965, with no fraction.
    // E.g. 0.55 gives p = 7.7 and 0.522 + 0.07 x 0.7 = 0.571.
    const auto k = std::min(i, 13) + 1;
    return VUTABLE[i] + (VUTABLE[k] - VUTABLE[i]) * (p - i);
}

double OstrelMkIIDsp::getMeterValue(int)
{
    // The meter index is ignored, and with power off the reading is 0, below the table's lowest
    // position.
    return powerOn.load(std::memory_order_relaxed) ? needlePosition(getNeedleValue()) : 0.0;
}

double OstrelMkIIDsp::getHostMeterValue(int hostMeterIndex)
{
    if (hostMeterIndex != 0 || !powerOn.load(std::memory_order_relaxed))
        return 0.0;
    // Only host meter 0 reports. At rest lastGain equals restingGain and the reading is -1 + 1 =
    // 0; a gain of half the resting value reads 0.5.
    return static_cast<double>(static_cast<float>(lastGain / -restingGain) + 1.0f);
}
} // namespace QVA
