#pragma once

#include <cmath>
#include <vector>

namespace handpan::test
{
/** The frequency of the strongest line within half a semitone of expectedHz: the Hann-windowed
    spectrum scanned in steps of a quarter cent, the peak refined by a parabola through its
    neighbours' log magnitudes. Finer than a cent on a second of a decaying strike. */
inline double measurePitchNear (const std::vector<float>& samples, double sampleRate, double expectedHz)
{
    const auto n = samples.size();
    std::vector<double> windowed (n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] = samples[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) (n - 1)));

    const auto magnitudeAt = [&] (double hz)
    {
        const double step = 2.0 * M_PI * hz / sampleRate;
        const double c = std::cos (step), s = std::sin (step);
        double re = 1.0, im = 0.0, sumRe = 0.0, sumIm = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            sumRe += windowed[i] * re;
            sumIm -= windowed[i] * im;
            const double nextRe = re * c - im * s;
            im = re * s + im * c;
            re = nextRe;
        }
        return std::log (std::hypot (sumRe, sumIm) + 1e-30);
    };

    constexpr double stepCents = 0.25;
    int best = 0;
    double bestLevel = -1e300;
    std::vector<double> levels;
    for (int k = -200; k <= 200; ++k)
    {
        levels.push_back (magnitudeAt (expectedHz * std::exp2 (k * stepCents / 1200.0)));
        if (levels.back() > bestLevel)
        {
            bestLevel = levels.back();
            best = (int) levels.size() - 1;
        }
    }
    double offset = 0.0;
    if (best > 0 && best + 1 < (int) levels.size())
    {
        const auto a = levels[(size_t) best - 1], b = levels[(size_t) best], c = levels[(size_t) best + 1];
        offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    }
    return expectedHz * std::exp2 (((best - 200) + offset) * stepCents / 1200.0);
}

/** How far apart two frequencies are, in cents. */
inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}
} // namespace handpan::test
