/*
 * Each measurement runs a fresh ProcessorProbe. It builds a test signal (a stepped sine, a tone
 * burst or single tones), runs it through the probe, and reduces the output samples and meter
 * readings to numbers. Every measurement starts with preparedProbe, so the settings are in place
 * and the engine is at rest before the signal. The frequency sweeps also call rest before each
 * tone, so one tone does not carry into the next. Meter readings are indexed by the input sample
 * after which they were taken, and the helpers select readings by those indices.
 */
#include "Measurements.h"

#include "ProcessorProbe.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace OstrelRender::Measurements
{
namespace
{
using namespace SignalAnalysis;

constexpr double sineRmsToPeakDb = 3.0102999566398120; // a sine's peak is sqrt 2 times its RMS
constexpr std::size_t analysisSamples = 4800;          // 0.1 s at 48 kHz: 100 periods of 1 kHz
// Length of the output stretch given to spectrumDb, taken from the end of the 0.5 s (24000-sample)
// tone.
constexpr std::size_t spectrumSize = 8192;

double amplitudeOf(double levelDb)
{
    // Converts dB to linear amplitude: -20 dB gives 0.1 and 0 dB gives 1.
    return std::pow(10.0, levelDb / 20.0);
}

std::size_t samplesOf(double seconds, double rate)
{
    // Rounds to the nearest sample: 0.05 s at 48 kHz is 2400 samples.
    return static_cast<std::size_t>(std::llround(seconds * rate));
}

ProcessorProbe& preparedProbe(ProcessorProbe& probe, const Settings& settings)
{
    // Callers check their settings on a scratch processor before measuring.
    [[maybe_unused]] const auto error = probe.apply(settings);
    jassert(error.isEmpty());
    // rest comes after apply so the engine settles with the new settings.
    probe.rest();
    return probe;
}

// Averages the readings with from <= sample < to, and returns 0 when no reading falls in that
// range.
double meanReduction(const std::vector<MeterReading>& meter, juce::int64 from, juce::int64 to)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& reading : meter)
        if (reading.sample >= from && reading.sample < to)
        {
            sum += reading.reductionDb;
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

// The reading taken after the last sample before `sample`.
double readingBefore(const std::vector<MeterReading>& meter, juce::int64 sample)
{
    // Each earlier reading overwrites the value, so with readings in ascending order, as process
    // produces them, this returns the last one. It returns 0 when there is none.
    double value = 0.0;
    for (const auto& reading : meter)
        if (reading.sample < sample)
            value = reading.reductionDb;
    return value;
}

// Milliseconds from `edge` until the reduction has covered `fraction` of the way from `from` to `to`.
double crossingMs(const std::vector<MeterReading>& meter, juce::int64 edge, juce::int64 end, double from,
                  double to, double fraction, double rate)
{
    // A rise from 0 to 10 dB at fraction 0.63 gives a target of 6.3 dB. A falling step (release)
    // compares with <= instead.
    const auto target = from + (to - from) * fraction;
    const auto rising = to > from;
    for (const auto& reading : meter)
        if (reading.sample >= edge && reading.sample < end &&
            (rising ? reading.reductionDb >= target : reading.reductionDb <= target))
            return 1000.0 * static_cast<double>(reading.sample + 1 - edge) / rate;
    // Returns infinity when no reading in [edge, end) reaches the target.
    return std::numeric_limits<double>::infinity();
}
} // namespace

StaticCurve staticCurve(const Settings& settings, const std::vector<double>& levelsDb, double holdSeconds)
{
    ProcessorProbe probe(measuringRate);
    preparedProbe(probe, settings);
    const auto hold = samplesOf(holdSeconds, measuringRate);
    // Each level takes hold consecutive samples of one sine whose phase runs on across steps, so
    // the level changes are the only jumps in the signal.
    std::vector<float> input(hold * levelsDb.size());
    const auto w = 2.0 * std::numbers::pi * toneFrequency / measuringRate;
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(amplitudeOf(levelsDb[i / hold]) * std::sin(w * static_cast<double>(i)));
    const auto result = probe.process(input);

    StaticCurve curve;
    for (std::size_t step = 0; step < levelsDb.size(); ++step)
    {
        const auto end = (step + 1) * hold;
        // Analyses the last 0.1 s of each step, or the whole step when hold is shorter. With hold
        // = 48000, step 2 ends at 144000 and starts at 139200.
        const auto start = end - std::min(analysisSamples, hold);
        curve.inputDb.push_back(levelsDb[step]);
        // Adding 3.01 dB turns the RMS of the settled sine into a peak level in dBFS.
        curve.outputDb.push_back(decibels(rms(result.output, start, end - start)) + sineRmsToPeakDb);
        curve.reductionDb.push_back(
            meanReduction(result.meter, static_cast<juce::int64>(start), static_cast<juce::int64>(end)));
    }
    return curve;
}

BurstResponse toneBurst(const Settings& settings, double levelDb, double burstSeconds, double releaseSeconds,
                        double fineSeconds)
{
    ProcessorProbe probe(measuringRate);
    preparedProbe(probe, settings);
    const auto lead = static_cast<juce::int64>(samplesOf(0.05, measuringRate));
    const auto burst = static_cast<juce::int64>(samplesOf(burstSeconds, measuringRate));
    const auto after = static_cast<juce::int64>(samplesOf(releaseSeconds, measuringRate));
    const auto fine = static_cast<juce::int64>(samplesOf(fineSeconds, measuringRate));
    const auto burstEnd = lead + burst;

    // The input is 50 ms of silence, then the burst, then after samples of silence, so restDb
    // reads the engine before any signal.
    std::vector<float> input(static_cast<std::size_t>(burstEnd + after), 0.0f);
    const auto tone =
        makeTone(toneFrequency, amplitudeOf(levelDb), static_cast<std::size_t>(burst), measuringRate);
    std::copy(tone.begin(), tone.end(), input.begin() + lead);

    // Coarse blocks stop at each edge so that the fine ones start exactly there.
    const auto result =
        probe.process(input,
                      [&](juce::int64 position)
                      {
                          // Edges are checked in order. Inside the fine window after an edge,
                          // blocks are one sample long. Before an edge, blocks are up to 64
                          // samples and end exactly on it; at position 2390 with lead 2400 the
                          // block is 10 samples.
                          for (const auto edge : {lead, burstEnd})
                          {
                              if (position >= edge && position < edge + fine)
                                  return 1;
                              if (position < edge)
                                  return static_cast<int>(std::min<juce::int64>(64, edge - position));
                          }
                          return 64;
                      });

    BurstResponse response;
    response.burstSeconds = burstSeconds;
    // restDb is the last reading before the burst starts, and heldDb the last reading before it
    // ends.
    response.restDb = readingBefore(result.meter, lead);
    response.heldDb = readingBefore(result.meter, burstEnd);
    const auto total = static_cast<juce::int64>(input.size());
    // Attack is searched only inside the burst. Release is searched from the burst's end to the
    // end of the input.
    response.attack = {
        crossingMs(result.meter, lead, burstEnd, response.restDb, response.heldDb, 0.63, measuringRate),
        crossingMs(result.meter, lead, burstEnd, response.restDb, response.heldDb, 0.9, measuringRate)};
    response.release = {
        crossingMs(result.meter, burstEnd, total, response.heldDb, response.restDb, 0.63, measuringRate),
        crossingMs(result.meter, burstEnd, total, response.heldDb, response.restDb, 0.9, measuringRate)};
    for (const auto& reading : result.meter)
    {
        // Times are relative to the burst's first sample, so readings taken during the lead are
        // negative.
        response.seconds.push_back(static_cast<double>(reading.sample + 1 - lead) / measuringRate);
        response.reductionDb.push_back(reading.reductionDb);
    }
    return response;
}

std::vector<double> reductionAgainstFrequency(const Settings& settings, double levelDb,
                                              const std::vector<double>& frequencies, double holdSeconds)
{
    ProcessorProbe probe(measuringRate);
    preparedProbe(probe, settings);
    const auto hold = samplesOf(holdSeconds, measuringRate);
    // Averages over the last 0.2 s, or over the whole tone when hold is shorter.
    const auto window = static_cast<juce::int64>(std::min(hold, samplesOf(0.2, measuringRate)));
    std::vector<double> reductions;
    for (const auto frequency : frequencies)
    {
        probe.rest();
        const auto result = probe.process(makeTone(frequency, amplitudeOf(levelDb), hold, measuringRate));
        const auto end = static_cast<juce::int64>(hold);
        reductions.push_back(meanReduction(result.meter, end - window, end));
    }
    return reductions;
}

ToneSpectrum toneSpectrum(const Settings& settings, double levelDb, int harmonics)
{
    ProcessorProbe probe(measuringRate);
    preparedProbe(probe, settings);
    const auto length = samplesOf(0.5, measuringRate);
    const auto result = probe.process(
        makeTone(toneFrequency, amplitudeOf(levelDb), length, measuringRate, samplesOf(0.01, measuringRate)));

    ToneSpectrum spectrum;
    // Bin k lies at k * 48000 / 8192 Hz, about 5.86 Hz apart, taken from the last 8192 of the
    // 24000 samples.
    spectrum.levelsDb = spectrumDb(result.output, length - spectrumSize, spectrumSize);
    for (std::size_t k = 0; k < spectrum.levelsDb.size(); ++k)
        spectrum.frequencies.push_back(static_cast<double>(k) * measuringRate /
                                       static_cast<double>(spectrumSize));

    // The fundamental and harmonics are fitted over the last 4800 samples, after the tone has
    // settled.
    const auto start = length - analysisSamples;
    const auto fundamental = fitSine(result.output, start, analysisSamples, toneFrequency, measuringRate);
    if (harmonics >= 1)
        spectrum.harmonicsDb.push_back(decibels(fundamental.amplitude));
    // Stops at harmonics or at the last harmonic below Nyquist, whichever comes first. At 48 kHz
    // that is harmonic 23.
    for (int h = 2; h <= harmonics && h * toneFrequency < measuringRate / 2.0; ++h)
        spectrum.harmonicsDb.push_back(decibels(
            fitSine(result.output, start, analysisSamples, h * toneFrequency, measuringRate).amplitude));
    // Divides the residual RMS by the fundamental's RMS, which is its amplitude over √2. The
    // result is 0 when no fundamental was fitted.
    spectrum.thdPlusNoise = fundamental.amplitude > 0.0
                                ? fundamental.residualRms / (fundamental.amplitude / std::numbers::sqrt2)
                                : 0.0;
    return spectrum;
}

std::vector<double> frequencyResponse(const Settings& settings, double sampleRate, double levelDb,
                                      const std::vector<double>& frequencies)
{
    ProcessorProbe probe(sampleRate);
    preparedProbe(probe, settings);
    const auto amplitude = amplitudeOf(levelDb);
    auto gainAt = [&](double frequency)
    {
        probe.rest();
        const auto period = sampleRate / frequency;
        // Lengths grow with the period so that low tones get whole cycles. At 48 kHz, 20 Hz gives
        // fade 9600, settle 19200 and measure 24000 samples. At 1 kHz the minimums apply: 480,
        // 1440 and 2400.
        const auto fade = static_cast<std::size_t>(std::max(4.0 * period, 0.01 * sampleRate));
        const auto settle = fade + static_cast<std::size_t>(std::max(4.0 * period, 0.02 * sampleRate));
        const auto measure = static_cast<std::size_t>(std::max(10.0 * period, 0.05 * sampleRate));
        const auto result = probe.process(makeTone(frequency, amplitude, settle + measure, sampleRate, fade));
        // The fitted output amplitude over the input amplitude is the linear gain.
        return fitSine(result.output, settle, measure, frequency, sampleRate).amplitude / amplitude;
    };
    // Everything is relative to this 1 kHz gain, so the response reads 0 dB at 1 kHz.
    const auto reference = gainAt(toneFrequency);
    std::vector<double> response;
    for (const auto frequency : frequencies)
        response.push_back(decibels(gainAt(frequency) / reference));
    return response;
}

Band bandWithin(const std::vector<double>& frequencies, const std::vector<double>& gainDb, double toleranceDb)
{
    // Picks the frequency nearest to 1 kHz on a log scale. On ties the first one wins.
    std::size_t centre = 0;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        if (std::abs(std::log(frequencies[i] / toneFrequency)) <
            std::abs(std::log(frequencies[centre] / toneFrequency)))
            centre = i;
    auto inside = [&](std::size_t i) { return std::abs(gainDb[i]) <= toleranceDb; };
    // Returns {0, 0} for no frequencies, or when the point nearest 1 kHz is already outside the
    // tolerance.
    if (frequencies.empty() || !inside(centre))
        return {};
    // Grows outwards one neighbour at a time and stops at the first point outside the tolerance on
    // each side.
    auto low = centre, high = centre;
    while (low > 0 && inside(low - 1))
        --low;
    while (high + 1 < frequencies.size() && inside(high + 1))
        ++high;
    return {frequencies[low], frequencies[high]};
}

std::vector<double> logSpaced(double low, double high, int perOctave)
{
    // Uses enough equal log steps that neighbours are at most 1/perOctave octave apart. The
    // tolerance stops exact octave counts from rounding up. 20 to 20480 Hz at 3 per octave gives
    // 30 steps and 31 values, the last one exactly high.
    const auto steps = static_cast<int>(std::ceil(std::log2(high / low) * perOctave - 1.0e-9));
    std::vector<double> values;
    for (int k = 0; k <= steps; ++k)
        values.push_back(low * std::pow(high / low, static_cast<double>(k) / steps));
    return values;
}

std::vector<double> levelSteps(double low, double high, double step)
{
    std::vector<double> values;
    // The tolerance keeps high when float sums overshoot it slightly; -60 to 0 in 6 dB steps gives
    // 11 values.
    for (auto level = low; level <= high + 1.0e-9; level += step)
        values.push_back(level);
    return values;
}
} // namespace OstrelRender::Measurements
