#pragma once

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace handpan::test
{
/** The audio of makeTake, for tests that add to it before making the take. */
inline juce::AudioBuffer<float> makeAudio (double frequency, double seconds, double sampleRate,
                                           float amplitude)
{
    const int length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float x = frequency > 0.0
                            ? amplitude * (float) std::sin (6.283185307179586 * frequency * i / sampleRate)
                            : amplitude;
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }
    return audio;
}

/** A complete take of the audio, with a chosen onset. */
inline Recording takeFrom (const juce::AudioBuffer<float>& audio, double sampleRate, int onset)
{
    auto take = Recording::fromAudio (audio, sampleRate);
    take.onset = onset;
    return take;
}

/** A synthetic take: a sine of the given frequency (0 = constant DC) at a constant amplitude,
    complete and in 16-bit frames like a decoded recording. */
inline Recording makeTake (double frequency, double seconds, double sampleRate, float amplitude,
                           int onset = 0)
{
    auto take = takeFrom (makeAudio (frequency, seconds, sampleRate, amplitude), sampleRate, onset);
    take.peak = std::abs (amplitude);
    return take;
}

/** A bank whose nine pads each hold copies of the same take. */
inline std::unique_ptr<SampleBank> makeBank (const Recording& take, int takesPerPad = 1)
{
    auto bank = std::make_unique<SampleBank> (SampleBank::Empty {});
    for (auto& pad : bank->recordings)
        for (int i = 0; i < takesPerPad; ++i)
            pad.push_back (take);
    return bank;
}

/** Settings without random gain variation, so that outputs compare exactly. */
inline PlayingSettings steadySettings()
{
    PlayingSettings s;
    s.human = 0.0f;
    return s;
}

/** The pan's body silent: what the voices alone play. */
inline void voicesOnly (Engine& engine)
{
    engine.setBody (Engine::Body::silent);
}

/** Renders n samples; returns the left channel and checks every sample is finite. */
inline std::vector<float> render (Engine& engine, int n, std::vector<float>* right = nullptr)
{
    std::vector<float> left ((size_t) n);
    if (right != nullptr)
        right->resize ((size_t) n);
    int bad = 0;
    std::vector<float> rightSamples ((size_t) n);
    engine.render (left.data(), rightSamples.data(), n);
    for (int i = 0; i < n; ++i)
        if (!std::isfinite (left[(size_t) i]) || !std::isfinite (rightSamples[(size_t) i]))
            ++bad;
    if (right != nullptr)
        *right = std::move (rightSamples);
    EXPECT_EQ (bad, 0) << "non-finite output samples";
    return left;
}

/** Renders n samples of the mono sum (left + right) / 2, which the fields' stereo places leave
    as it was. */
inline std::vector<float> renderMono (Engine& engine, int n)
{
    std::vector<float> right;
    auto mono = render (engine, n, &right);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (mono[i] + right[i]);
    return mono;
}

inline float renderOne (Engine& engine)
{
    return render (engine, 1)[0];
}

/** Index of the first sample at or after start whose magnitude falls below level (-1 if none). */
inline int firstBelow (const std::vector<float>& samples, float level, int start = 0)
{
    for (size_t i = (size_t) start; i < samples.size(); ++i)
        if (std::abs (samples[i]) < level)
            return (int) i;
    return -1;
}

/** Frequency from the rising zero crossings of a signal, interpolated between samples. */
inline double measureFrequency (const std::vector<float>& samples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}
} // namespace handpan::test

namespace handpan::test
{
/** A take rendered at a strike strength: a 440 Hz tone and a 4400 Hz partial whose amplitude
    relative to the tone is the strength, so that harder takes are brighter; the tone's level
    grows with the strength as the shipped takes' does. */
inline Recording makeStrengthTake (float strength, double seconds = 0.5, double sampleRate = 48000.0)
{
    const int length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double level = 0.4 * std::pow (strength / 0.8, 0.56);
        const auto x = (float) (level * std::sin (6.283185307179586 * 440.0 * t) +
                                level * strength * std::sin (6.283185307179586 * 4400.0 * t));
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
        peak = std::max (peak, std::abs (x));
    }
    auto take = takeFrom (audio, sampleRate, 0);
    take.peak = peak;
    take.strength = strength;
    return take;
}

/** Nine fields of three layers (strengths about 0.2, 0.5 and 0.8) of three alternates each. */
inline std::unique_ptr<SampleBank> makeLayeredBank()
{
    auto bank = std::make_unique<SampleBank> (SampleBank::Empty {});
    for (auto& pad : bank->recordings)
        for (const float layer : { 0.2f, 0.5f, 0.8f })
            for (const float jitter : { -0.01f, 0.0f, 0.01f })
                pad.push_back (makeStrengthTake (layer + jitter));
    return bank;
}

/** Amplitude of the component of a signal at a frequency (a single-bin Fourier sum). */
inline double amplitudeAt (const std::vector<float>& samples, double frequency, double sampleRate,
                           size_t start = 0)
{
    double re = 0.0, im = 0.0;
    const size_t n = samples.size() - start;
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = 6.283185307179586 * frequency * (double) i / sampleRate;
        re += samples[start + i] * std::cos (phase);
        im += samples[start + i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) n;
}

/** Index of the take a voice plays within its pad's takes. */
inline int takeIndexOf (const Engine::Voice& voice, const SampleBank& bank)
{
    const auto& takes = bank.recordings[(size_t) voice.pad];
    return voice.recording == nullptr ? -1 : (int) (voice.recording - takes.data());
}
} // namespace handpan::test
