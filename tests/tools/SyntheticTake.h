#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// A synthetic struck take at 44.1 kHz, for tests of the tiers a take is kept in.
namespace handpan::test
{
constexpr double takeRate = 44100.0;
constexpr double twoPi = 6.283185307179586;

/** A struck take in miniature: a long low partial, a mid partial above 2.48 kHz and a high one
    above 4.96 kHz, each decaying at its own rate (a time constant of 0 leaves it out). The right
    channel is the left at 0.6. The last 50 ms fade out, as a take's end does. */
inline juce::AudioBuffer<float> syntheticTake (double seconds, double midTau, double highTau)
{
    const auto length = (int) (seconds * takeRate);
    const auto fade = (int) (0.05 * takeRate);
    juce::AudioBuffer<float> take (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / takeRate;
        const double gain =
            i < length - fade ? 1.0 : 0.5 + 0.5 * std::cos (0.5 * twoPi * (i - length + fade) / fade);
        double x = 0.5 * std::sin (twoPi * 440.0 * t) * std::exp (-t / 3.0);
        if (midTau > 0.0)
            x += 0.2 * std::sin (twoPi * 3500.0 * t + 0.3) * std::exp (-t / midTau);
        if (highTau > 0.0)
            x += 0.2 * std::sin (twoPi * 8000.0 * t + 1.1) * std::exp (-t / highTau);
        take.setSample (0, i, (float) (gain * x));
        take.setSample (1, i, (float) (0.6 * gain * x));
    }
    return take;
}
} // namespace handpan::test
