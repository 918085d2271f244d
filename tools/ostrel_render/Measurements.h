#pragma once

#include "RenderOptions.h"

#include <vector>

// Measurements of the processor as a host runs it. Each starts a fresh processor, applies the
// given settings (display units, as --set takes them) and puts it at rest before the signal.
namespace OstrelRender::Measurements
{
using Settings = std::vector<ParameterSetting>;

inline constexpr double toneFrequency = 1000.0;
inline constexpr double measuringRate = 48000.0;

// Levels in dBFS are peak levels: a sine of amplitude 1 is 0 dBFS.
struct StaticCurve
{
    std::vector<double> inputDb;
    std::vector<double> outputDb; // output level of the settled tone, dBFS (RMS + 3.01 dB)
    std::vector<double> reductionDb;
};

// A 1 kHz tone stepped upwards through `levelsDb`, each level held for `holdSeconds`; the output
// level and the meter are averaged over the last 0.1 s of each step.
StaticCurve staticCurve(const Settings& settings, const std::vector<double>& levelsDb, double holdSeconds);

struct StepTimes
{
    double to63Ms = 0.0; // infinity when the response never gets there
    double to90Ms = 0.0;
};

// Gain reduction around a 1 kHz tone burst: from silence, the burst, and silence after it.
struct BurstResponse
{
    std::vector<double> seconds; // time of each reading from the burst's first sample
    std::vector<double> reductionDb;
    double burstSeconds = 0.0;
    double restDb = 0.0; // before the burst
    double heldDb = 0.0; // at the end of the burst
    StepTimes attack;    // from the burst's start towards heldDb
    StepTimes release;   // from the burst's end back towards restDb
};

// Blocks of one sample for the first `fineSeconds` after each edge give the readings a resolution
// of one sample there.
BurstResponse toneBurst(const Settings& settings, double levelDb, double burstSeconds, double releaseSeconds,
                        double fineSeconds = 0.25);

// Gain reduction of equal-level tones, each from rest, held `holdSeconds`, averaged over the last 0.2 s.
std::vector<double> reductionAgainstFrequency(const Settings& settings, double levelDb,
                                              const std::vector<double>& frequencies, double holdSeconds);

struct ToneSpectrum
{
    std::vector<double> frequencies; // Hz
    std::vector<double> levelsDb;    // dBFS
    std::vector<double> harmonicsDb; // fundamental first, then harmonics 2..n, in dBFS
    double thdPlusNoise = 0.0;       // residual after the fundamental, relative to the fundamental
};

// The output spectrum of a settled 1 kHz tone, its harmonics and THD+N.
ToneSpectrum toneSpectrum(const Settings& settings, double levelDb, int harmonics = 10);

// Gain of a low-level sine against frequency at `sampleRate`, in dB relative to the gain at 1 kHz.
std::vector<double> frequencyResponse(const Settings& settings, double sampleRate, double levelDb,
                                      const std::vector<double>& frequencies);

struct Band
{
    double low = 0.0; // Hz
    double high = 0.0;
};

// The contiguous run of measured frequencies around 1 kHz whose gain stays within +-toleranceDb of
// 0 dB; its ends are the last frequencies inside.
Band bandWithin(const std::vector<double>& frequencies, const std::vector<double>& gainDb,
                double toleranceDb);

// Frequencies from `low` to `high`, `perOctave` to an octave, on the log scale.
std::vector<double> logSpaced(double low, double high, int perOctave);

// Levels from `low` to `high` dB in `step` dB steps.
std::vector<double> levelSteps(double low, double high, double step);
} // namespace OstrelRender::Measurements
