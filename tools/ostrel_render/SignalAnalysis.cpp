/*
 * Numeric helpers for measuring rendered signals: a least-squares sine fit at a known frequency,
 * RMS, dB conversion, a windowed magnitude spectrum built on a radix-2 FFT, and test tones with a
 * faded start. Samples are float but every sum is accumulated in double. Callers must keep start +
 * count within the signal, since nothing checks the bounds.
 */
#include "SignalAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace OstrelRender::SignalAnalysis
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
// Window terms, used in spectrumDb as the sum over t of coefficient t times cos(t · 2πi / size).
constexpr double blackmanHarris7[] = {0.27105140069342,  -0.43329793923448, 0.21812299954311,
                                      -0.06592544638803, 0.01081174209837,  -0.00077658482522,
                                      0.00001388721735};

// Solves the 3 x 3 system m · x = v by Cramer's rule (the normal equations of the sine fit).
std::array<double, 3> solve3(const double m[3][3], const double v[3])
{
    // Cofactor expansion along the first row.
    auto det = [](const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const auto d = det(m);
    std::array<double, 3> x{};
    // A singular system yields zeros. For example, count 0 or frequency 0 (a zero sine column)
    // makes fitSine report amplitude 0.
    if (std::abs(d) < 1.0e-300)
        return x;
    // Cramer's rule: column c of m is replaced by v and the determinant is taken.
    for (int c = 0; c < 3; ++c)
    {
        double t[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                t[r][k] = k == c ? v[r] : m[r][k];
        x[static_cast<std::size_t>(c)] = det(t) / d;
    }
    return x;
}

// In-place forward transform without normalisation. The size must be a power of two: first a
// bit-reversal permutation, then butterflies of doubling length.
void fft(std::vector<std::complex<double>>& data)
{
    const auto n = data.size();
    // j is i with its bits reversed, advanced by a reversed increment. Example for n = 8: i = 1,
    // 2, 3 give j = 4, 2, 6. Swapping only when i < j exchanges each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        // Twiddle factor for this stage, e^(-2πi/length).
        const auto step = std::polar(1.0, -twoPi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto a = data[i + k];
                const auto b = data[i + k + length / 2] * w;
                data[i + k] = a + b;
                data[i + k + length / 2] = a - b;
            }
        }
    }
}
} // namespace

// Accumulates the normal equations for the basis cos, sin and 1 and solves them. The amplitude is
// the length of the (cos, sin) coefficient pair, so it does not depend on phase, and the offset
// only absorbs DC.
SineFit fitSine(const std::vector<float>& signal, std::size_t start, std::size_t count, double frequency,
                double sampleRate)
{
    double m[3][3] = {};
    double v[3] = {};
    // Radians per sample; for example, 1 kHz at 48 kHz is about 0.1309.
    const auto w = twoPi * frequency / sampleRate;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double basis[3] = {std::cos(w * static_cast<double>(i)), std::sin(w * static_cast<double>(i)),
                                 1.0};
        const auto y = static_cast<double>(signal[start + i]);
        for (int r = 0; r < 3; ++r)
        {
            v[r] += basis[r] * y;
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
        }
    }
    const auto x = solve3(m, v);
    double residual = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto model =
            x[0] * std::cos(w * static_cast<double>(i)) + x[1] * std::sin(w * static_cast<double>(i)) + x[2];
        const auto e = static_cast<double>(signal[start + i]) - model;
        residual += e * e;
    }
    // Dividing by at least 1 keeps count 0 from dividing by zero.
    return {std::hypot(x[0], x[1]),
            std::sqrt(residual / static_cast<double>(std::max<std::size_t>(count, 1)))};
}

double rms(const std::vector<float>& signal, std::size_t start, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = start; i < start + count; ++i)
        sum += static_cast<double>(signal[i]) * signal[i];
    // count 0 gives 0.
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(count, 1)));
}

double decibels(double linear)
{
    // 1e-10 is exactly -200 dB, so the floor joins the curve without a jump.
    return linear > 1.0e-10 ? 20.0 * std::log10(linear) : -200.0;
}

// A sine of amplitude A on a bin has magnitude A · windowSum / 2 there. Doubling and dividing by
// windowSum turns that back into A, so amplitude 1 reads 0 dB.
std::vector<double> spectrumDb(const std::vector<float>& signal, std::size_t start, std::size_t size)
{
    std::vector<std::complex<double>> data(size);
    double windowSum = 0.0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto p = twoPi * static_cast<double>(i) / static_cast<double>(size);
        // Seven-term Blackman-Harris: side lobes below -180 dB, so that a tone off the bin grid
        // (1 kHz never falls on one at 48 kHz) does not bury the harmonics and the floor in leakage.
        double w = 0.0;
        for (std::size_t t = 0; t < std::size(blackmanHarris7); ++t)
            w += blackmanHarris7[t] * std::cos(static_cast<double>(t) * p);
        windowSum += w;
        data[i] = static_cast<double>(signal[start + i]) * w;
    }
    fft(data);
    // One-sided spectrum: size/2 + 1 bins, from DC up to Nyquist.
    std::vector<double> magnitudes(size / 2 + 1);
    for (std::size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = decibels(2.0 * std::abs(data[k]) / windowSum);
    return magnitudes;
}

std::vector<float> makeTone(double frequency, double amplitude, std::size_t count, double sampleRate,
                            std::size_t fadeSamples)
{
    std::vector<float> tone(count);
    const auto w = twoPi * frequency / sampleRate;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Rises from 0 to 0.5 at fadeSamples/2 and to 1 at the end of the fade. With fadeSamples 0
        // no sample is faded.
        const auto fade = i < fadeSamples ? 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                                                 static_cast<double>(fadeSamples))
                                          : 1.0;
        tone[i] = static_cast<float>(amplitude * fade * std::sin(w * static_cast<double>(i)));
    }
    return tone;
}
} // namespace OstrelRender::SignalAnalysis
