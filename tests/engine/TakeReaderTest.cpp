#include "engine/TakeReader.h"
#include "core/BesselI0.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

using handpan::TakeReader;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double takeRate = 44100.0;
constexpr int fftOrder = 14;
constexpr int fftSize = 1 << fftOrder;

/** Power spectrum (bins 0 to n/2) of a real signal, in double: the framework's float transform
    has a floor near what is measured here. */
std::vector<double> powerSpectrum (const std::vector<double>& signal)
{
    const size_t n = signal.size();
    std::vector<std::complex<double>> x (signal.begin(), signal.end());
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -twoPi / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
    std::vector<double> power (n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        power[i] = std::norm (x[i]);
    return power;
}

/** A 16-bit stereo take of a sine, laid out as the reader expects (zero frames around it). The
    rounding is dithered, so that its error spreads as noise instead of lines the reader never made. */
std::vector<std::int16_t> sineTake (double frequency, int frames)
{
    std::vector<std::int16_t> take ((size_t) (frames + TakeReader::before + TakeReader::taps) * 2, 0);
    std::uint32_t random = 0x9e3779b9u;
    const auto uniform = [&random]
    {
        random = random * 1664525u + 1013904223u;
        return (double) (random >> 8) / 16777216.0;
    };
    for (int i = 0; i < frames; ++i)
    {
        const double dither = uniform() - uniform();
        const auto x =
            (std::int16_t) std::lround (16000.0 * std::sin (twoPi * frequency * i / takeRate) + dither);
        take[(size_t) (i + TakeReader::before) * 2] = x;
        take[(size_t) (i + TakeReader::before) * 2 + 1] = (std::int16_t) -x;
    }
    return take;
}

/** Level of the largest spectral component away from the wanted line (in output Hz), in dB
    below it, in fftSize samples of a signal. */
double rejectionIn (const std::vector<double>& output, double wanted, double outputRate)
{
    // A Kaiser window of beta 16: side lobes far below what is measured, main lobe 6 bins wide.
    static const auto window = []
    {
        std::vector<double> w ((size_t) fftSize);
        for (int i = 0; i < fftSize; ++i)
        {
            const double r = 2.0 * i / (fftSize - 1) - 1.0;
            w[(size_t) i] = handpan::besselI0 (16.0 * std::sqrt (1.0 - r * r)) / handpan::besselI0 (16.0);
        }
        return w;
    }();
    std::vector<double> signal ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
        signal[(size_t) i] = window[(size_t) i] * output[(size_t) i];
    const auto spectrum = powerSpectrum (signal);

    const int wantedBin = (int) std::lround (wanted / outputRate * fftSize);
    double wantedPower = 0.0, otherPower = 0.0;
    for (int bin = 1; bin < fftSize / 2; ++bin)
    {
        const double p = spectrum[(size_t) bin];
        if (std::abs (bin - wantedBin) <= 12)
            wantedPower = std::max (wantedPower, p);
        else
            otherPower = std::max (otherPower, p);
    }
    return 10.0 * std::log10 (wantedPower / std::max (otherPower, 1e-30));
}

/** The rejection for a sine of `frequency` read at `step` take samples per output sample. */
double imageRejection (double frequency, double step, double outputRate)
{
    const int frames = (int) std::ceil (step * (fftSize + 64)) + 64;
    const auto take = sineTake (frequency, frames);
    const std::int16_t* const start = take.data() + 2 * TakeReader::before;
    std::vector<double> output ((size_t) fftSize);
    double position = 16.0; // past the start, where the window still holds zeros
    for (auto& y : output)
    {
        const auto index = (std::int64_t) position;
        y = TakeReader::read (start, index, (float) (position - (double) index), 1.0f / 16000.0f).left;
        position += step;
    }
    return rejectionIn (output, frequency * step * outputRate / takeRate, outputRate);
}

/** The same through the engine: a field tuned `semitones` away from its take, struck and heard
    past its fade-in and impact window, in the runs the engine renders, with either read. */
double engineImageRejection (double frequency, int semitones, double outputRate, bool wide)
{
    const double seconds = 0.2 + 2.0 * (fftSize + 4096) / outputRate;
    auto take = handpan::Recording::fromAudio (handpan::test::makeAudio (frequency, seconds, takeRate, 0.5f),
                                               takeRate);
    const auto bank = handpan::test::makeBank (take);
    handpan::Engine engine (*bank);
    auto settings = handpan::test::steadySettings();
    settings.notes[0] = handpan::originalNotes[0] + semitones;
    engine.setSettings (settings);
    engine.prepare (outputRate);
    engine.setBody (handpan::Engine::Body::silent);
    engine.setWideReads (wide);
    engine.strikePad (0, 0.8f, 1, handpan::Engine::tunedNote, handpan::Engine::tunedNote,
                      handpan::Engine::noHarmony);

    const int skip = (int) (0.15 * outputRate);
    std::vector<float> left ((size_t) (skip + fftSize)), right (left.size());
    engine.render (left.data(), right.data(), (int) left.size());
    const std::vector<double> output (left.begin() + skip, left.end());
    return rejectionIn (output, frequency * std::pow (2.0, semitones / 12.0), outputRate);
}
} // namespace

// Every transposition of an octave down to an octave up, at the engine's usual rates, for content
// up to 10 kHz: the worst image stays 80 dB below the tone.
TEST (TakeReader, ImagesOfContentUpTo10kHzStay80dBDown)
{
    std::ostringstream table;
    table << "worst image rejection (dB) by engine rate and transposition, content 1 to 10 kHz\n";
    for (const double outputRate : { 44100.0, 48000.0, 96000.0 })
    {
        double worst = 1e9;
        int worstSemitones = 0;
        table << std::setw (6) << outputRate / 1000.0 << " kHz:";
        for (int semitones = -12; semitones <= 12; semitones += 3)
        {
            double rowWorst = 1e9;
            for (int s = semitones; s < std::min (semitones + 3, 13); ++s)
                for (const double frequency : { 1000.0, 4000.0, 7500.0, 10000.0 })
                {
                    const double step = std::pow (2.0, s / 12.0) * takeRate / outputRate;
                    const double rejection = imageRejection (frequency, step, outputRate);
                    rowWorst = std::min (rowWorst, rejection);
                    if (rejection < worst)
                    {
                        worst = rejection;
                        worstSemitones = s;
                    }
                }
            table << " " << std::showpos << semitones << std::noshowpos << ":" << std::fixed
                  << std::setprecision (1) << rowWorst;
        }
        table << "\n";
        EXPECT_GE (worst, 80.0) << "at " << outputRate << " Hz, " << worstSemitones << " semitones";
    }
    std::cout << table.str();
}

// What the reader promises holds where the engine plays a take: its voices keep their position in
// fixed point and read through the same table.
TEST (TakeReader, TheEngineKeepsTheImages80dBDown)
{
    for (const bool wide : { true, false })
        for (const double outputRate : { 44100.0, 48000.0, 96000.0 })
            for (const int semitones : { -12, -5, 0, 7, 12 })
                for (const double frequency : { 4000.0, 10000.0 })
                    EXPECT_GE (engineImageRejection (frequency, semitones, outputRate, wide), 80.0)
                        << (wide ? "wide" : "baseline") << " read at " << outputRate << " Hz, " << semitones
                        << " semitones, " << frequency << " Hz";
}

// The weights of every fractional position sum to 1, so a constant reads back unchanged, and at
// whole positions the read is the sample itself.
TEST (TakeReader, ConstantsAndWholePositionsReadBackExactly)
{
    for (const float frac : { 0.0f, 0.1f, 0.5f, 0.77f, 0.999f })
    {
        double sum = 0.0;
        for (int k = 0; k < TakeReader::taps; ++k)
            sum += TakeReader::weight (k, frac);
        EXPECT_NEAR (sum, 1.0, 1e-5) << frac;
    }
    for (int k = 0; k < TakeReader::taps; ++k)
        EXPECT_EQ (TakeReader::weight (k, 0.0f), k == TakeReader::before ? 1.0f : 0.0f) << k;

    const auto take = sineTake (3000.0, 200);
    const std::int16_t* const start = take.data() + 2 * TakeReader::before;
    for (int i = 0; i < 200; i += 17)
    {
        const auto y = TakeReader::read (start, i, 0.0f, 1.0f);
        EXPECT_EQ (y.left, (float) start[2 * i]) << i;
        EXPECT_EQ (y.right, (float) start[2 * i + 1]) << i;
    }
}
