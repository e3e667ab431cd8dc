/*
 * Supplies the settings, stereo test signals, rendering and measurements that the effects tests
 * are built from. A test usually derives settings from allStagesOff or onlyStage, makes a signal,
 * passes both to render, and reduces the returned buffer to a level, a peak or a gain in dB.
 * sineGainDb runs that whole path in one call. The only state kept between calls is the constant
 * interpolation table of referenceTruePeak.
 */
#pragma once

#include "core/BesselI0.h"
#include "effects/StudioEffects.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <vector>

namespace handpan::test
{
/** Settings with every page switched off and everything else at its default. */
inline FxSettings allStagesOff()
{
    FxSettings settings;
    settings.enabled.fill (false);
    return settings;
}

/** Only one page on, at 100 % wet, limiter off. */
inline FxSettings onlyStage (FxPage page)
{
    auto settings = allStagesOff();
    settings.enabled[(size_t) page] = true;
    // Indexed by the page's numeric value, so the entries must stay in the order of FxPage, and a
    // page added there needs its wet-amount row here.
    const int mixRow[] = { fx::toneMix, fx::compress, fx::driveMix, fx::chorus,
                           fx::delay,   fx::reverb,   fx::fxMix };
    settings.values[(size_t) mixRow[(int) page]] = 100.0f;
    return settings;
}

inline juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // The buffer constructor leaves its samples uninitialised, and callers rely on true zeros.
    buffer.clear();
    return buffer;
}

inline juce::AudioBuffer<float> sine (double frequency, float amplitude, int numSamples,
                                      double sampleRate = 48000.0)
{
    auto buffer = silence (numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }
    return buffer;
}

/** Independent white noise on each channel, fixed seed. */
inline juce::AudioBuffer<float> noise (float amplitude, int numSamples, unsigned seed = 7)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    auto buffer = silence (numSamples);
    // One generator fills the left channel first and then the right, so a different length also
    // changes the right channel's values.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, distribution (generator));
    return buffer;
}

/** Runs a copy of the input through a freshly prepared chain in host blocks of the given size. */
inline juce::AudioBuffer<float> render (const FxSettings& settings, const juce::AudioBuffer<float>& input,
                                        int hostBlock = 512, double sampleRate = 48000.0)
{
    StudioEffects effects;
    effects.prepare (sampleRate, hostBlock, settings);
    juce::AudioBuffer<float> output (input);
    // Processes the copy in place; the last block may be shorter. 24000 samples in blocks of 512
    // make 46 full blocks and one of 448. hostBlock must be positive, or the loop would not
    // advance.
    for (int start = 0; start < output.getNumSamples(); start += hostBlock)
        effects.process (output, start, std::min (hostBlock, output.getNumSamples() - start));
    return output;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// The range must lie inside the buffer and hold at least one sample, since the sum is divided by
// its length.
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    double sum = 0.0;
    for (int i = start; i < start + numSamples; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / numSamples);
}

// Gives 0 for an empty range. std::max keeps its first argument when the second is NaN, so a NaN
// sample does not show up here; allFinite finds those.
inline double peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    double largest = 0.0;
    for (int i = start; i < start + numSamples; ++i)
        largest = std::max (largest, (double) std::abs (buffer.getSample (channel, i)));
    return largest;
}

inline int indexOfPeak (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;
    // The strict comparison keeps the earliest of equal peaks.
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

/** The true peak of both channels (linear) by 16-times windowed-sinc interpolation over 128
    neighbours: far finer than the limiter's own estimate, so the reference it is held to. */
inline double referenceTruePeak (const juce::AudioBuffer<float>& buffer, int start = 0, int numSamples = -1)
{
    constexpr int phases = 16, half = 64;
    // Built on the first call and reused: 16 rows of 128 weights, one row for each sixteenth of a
    // sample.
    static const auto kernel = []
    {
        std::vector<double> weights ((size_t) phases * 2 * half);
        for (int p = 0; p < phases; ++p)
            for (int k = -half; k < half; ++k)
            {
                // Distance from the interpolated point, p / 16 past sample n, to sample n + k. Its
                // magnitude reaches at most 64.9375, so dividing by 65 keeps edge inside the
                // window.
                const auto t = (double) p / phases - k;
                const auto edge = t / (half + 1.0);
                const auto sinc = std::abs (t) < 1.0e-12 ? 1.0
                                                         : std::sin (juce::MathConstants<double>::pi * t) /
                                                               (juce::MathConstants<double>::pi * t);
                // A Kaiser window of shape 9, scaled to 1 at the centre. In row 0 the sinc is 1 at
                // k = 0 and practically zero elsewhere, so the original samples count towards the
                // peak too.
                weights[(size_t) (p * 2 * half + k + half)] =
                    sinc * handpan::besselI0 (9.0 * std::sqrt (std::max (0.0, 1.0 - edge * edge))) /
                    handpan::besselI0 (9.0);
            }
        return weights;
    }();

    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - start;
    double largest = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int n = start; n < start + numSamples; ++n)
            for (int p = 0; p < phases; ++p)
            {
                double sum = 0.0;
                // Neighbours outside the measured range still contribute; those beyond the
                // buffer's ends count as zero.
                for (int k = -half; k < half; ++k)
                    if (n + k >= 0 && n + k < buffer.getNumSamples())
                        sum += x[n + k] * kernel[(size_t) (p * 2 * half + k + half)];
                largest = std::max (largest, std::abs (sum));
            }
    }
    return largest;
}

inline double toDecibels (double ratio)
{
    // The floor turns a ratio of zero into -240 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

/** Steady-state gain in dB of a sine through the chain, measured on the left channel. */
inline double sineGainDb (const FxSettings& settings, double frequency, float amplitude = 0.25f)
{
    // Half a second at 48 kHz, of which the second half is measured. Those 12000 samples hold a
    // whole number of half periods when the frequency is a multiple of 2 Hz, which keeps the RMS
    // exact.
    constexpr int length = 24000;
    const auto output = render (settings, sine (frequency, amplitude, length));
    return toDecibels (rms (output, 0, length / 2, length / 2) / (amplitude / std::sqrt (2.0)));
}
} // namespace handpan::test
