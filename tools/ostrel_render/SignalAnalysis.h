#pragma once

#include <cstddef>
#include <vector>

// Measurements on recorded output: sine fits, levels and spectra.
namespace OstrelRender::SignalAnalysis
{
struct SineFit
{
    double amplitude = 0.0;   // peak amplitude of the fitted sine at the given frequency
    double residualRms = 0.0; // RMS of what the sine and the offset leave unexplained
};

// Least-squares fit of a sine of `frequency` plus an offset to samples [start, start + count).
SineFit fitSine(const std::vector<float>& signal, std::size_t start, std::size_t count, double frequency,
                double sampleRate);

double rms(const std::vector<float>& signal, std::size_t start, std::size_t count);

// Level in dB of a linear value, with silence at -200 dB.
double decibels(double linear);

// Magnitude spectrum of `size` samples from `start` (size a power of two), seven-term
// Blackman-Harris windowed and scaled so that a sine of amplitude 1 on a bin reads 0 dB. Bin k is k * rate /
// size Hz.
std::vector<double> spectrumDb(const std::vector<float>& signal, std::size_t start, std::size_t size);

// A sine of `frequency` at `amplitude`, `count` samples long, starting at phase 0 and faded in
// over `fadeSamples` with a raised cosine so that the start does not ring the filters.
std::vector<float> makeTone(double frequency, double amplitude, std::size_t count, double sampleRate,
                            std::size_t fadeSamples = 0);
} // namespace OstrelRender::SignalAnalysis
