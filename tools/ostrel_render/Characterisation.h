#pragma once

#include "Measurements.h"

#include <functional>

namespace OstrelRender
{
// Everything the characterisation report shows, measured on the processor.
struct Characterisation
{
    static constexpr const char* cellNames[] = {"Cell A", "Cell B", "Cell C"};

    struct StaticSet
    {
        int cell;
        juce::String mode; // "Compress" or "Limit"
        double peakRec;    // display units, 0..100
        Measurements::StaticCurve curve;
    };
    double staticHoldSeconds = 0.0;
    std::vector<StaticSet> staticCurves;

    struct Burst
    {
        int cell;
        double levelDb;
        Measurements::BurstResponse response;
    };
    double timingPeakRec = 0.0;
    std::vector<double> timingLevelsDb;
    std::vector<Burst> longBursts;  // per cell, at every timing level
    std::vector<Burst> shortBursts; // per cell, at the first timing level

    struct EmphasisCurve
    {
        double emphasis;
        std::vector<double> reductionDb;
    };
    double emphasisPeakRec = 0.0;
    double emphasisLevelDb = 0.0;
    std::vector<double> emphasisFrequencies;
    std::vector<EmphasisCurve> emphasisCurves;

    struct Spectrum
    {
        double levelDb;
        Measurements::ToneSpectrum spectrum;
    };
    std::vector<Spectrum> spectra;
    std::vector<double> thdLevelsDb;
    std::vector<double> thdPlusNoise; // fraction, at each of thdLevelsDb

    struct Response
    {
        double sampleRate;
        std::vector<double> frequencies;
        std::vector<double> gainDb;
    };
    double responseLevelDb = 0.0;
    std::vector<Response> responses;

    double measuringSeconds = 0.0; // wall-clock time the measurements took
    juce::String error;            // a setting the processor refused; nothing was measured
};

// Called with a short description of the step about to run and the fraction done so far.
using CharacterisationProgress = std::function<void(const juce::String& step, double fraction)>;

// The settings every measurement starts from besides the ones it varies (display units).
Measurements::Settings baseSettings();

Characterisation measureCharacterisation(const CharacterisationProgress& progress);

// Milliseconds written for the report, "never" when the response did not get there.
juce::String millisecondsText(double ms);

// A level in whole dBFS, signed when above full scale: "+6 dBFS", "-40 dBFS".
juce::String levelText(double dB);
} // namespace OstrelRender
