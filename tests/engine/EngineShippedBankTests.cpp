#include "engine/EngineTestSupport.h"
#include "engine/SoundFigures.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <map>

using namespace handpan;
using namespace handpan::test;

// The engine over the embedded recordings: every field sounds, loud enough and bounded, at the
// pitch its tuning asks for.
TEST (EngineShippedBank, EveryFieldSoundsAtItsTunedPitch)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_TRUE (bank->error.isEmpty()) << bank->error;

    for (int pad = 0; pad < padCount; ++pad)
    {
        SCOPED_TRACE (pad);
        Engine engine (*bank);
        engine.prepare (48000.0);
        engine.strikePad (pad, 1.0f, 1, -1, -1, -1);
        const auto& v = engine.voice (0);
        ASSERT_NE (v.recording, nullptr);
        EXPECT_NEAR (v.increment, v.recording->sampleRate / 48000.0, 1e-12);

        std::vector<float> right;
        const auto left = render (engine, 24000, &right);
        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        EXPECT_GT (peak, 0.1f);
        EXPECT_LT (peak, 2.0f);
    }
}

// What a listener gets from the instrument, not only what the files hold: strikes of every field,
// played by the engine one after another (so through different takes), keep the upper modes and
// the attack's reach of the takes.
TEST (EngineShippedBank, StrikesKeepTheUpperModesAndTheAttacksReach)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_TRUE (bank->error.isEmpty()) << bank->error;
    constexpr double rate = 44100.0;
    Engine engine (*bank);
    engine.setSettings (steadySettings());
    engine.prepare (rate);

    for (int pad = 0; pad < padCount; ++pad)
        for (int strike = 0; strike < 3; ++strike)
        {
            SCOPED_TRACE (testing::Message() << "pad " << pad << ", strike " << strike);
            engine.stop();
            engine.strikePad (pad, 0.8f, 1, -1, -1, -1);

            std::vector<float> right;
            const auto left = render (engine, (int) (1.2 * rate), &right);
            juce::AudioBuffer<float> audio (2, (int) left.size());
            audio.copyFrom (0, 0, left.data(), (int) left.size());
            audio.copyFrom (1, 0, right.data(), (int) right.size());
            auto heard = Recording::fromAudio (audio, rate);
            heard.peak = audio.getMagnitude (0, 0, (int) left.size());
            heard.onset = 0;
            while (std::abs (left[(size_t) heard.onset]) <= 0.02f * heard.peak)
                ++heard.onset;

            const auto f = handpan::test::measureTake (heard, originalNotes[(size_t) pad]);
            EXPECT_GE (f.upperLineDb, -65.0);
            EXPECT_LE (f.upperLineDb, -30.0);
            EXPECT_GE (f.attackHighDb, -75.0);
            EXPECT_LE (f.attackHighDb, -40.0);
        }
}

namespace
{
/** Spectral centroid (Hz) and RMS level (dBFS) of the first 0.74 s of a signal. */
std::pair<double, double> centroidAndLevel (const std::vector<float>& samples, double rate)
{
    constexpr int order = 15, size = 1 << order;
    std::vector<float> data ((size_t) size * 2, 0.0f);
    double square = 0.0;
    for (int i = 0; i < size && i < (int) samples.size(); ++i)
    {
        data[(size_t) i] = samples[(size_t) i];
        square += (double) samples[(size_t) i] * samples[(size_t) i];
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k <= size / 2; ++k)
    {
        const double power = (double) data[(size_t) k] * data[(size_t) k];
        weighted += power * k * rate / size;
        total += power;
    }
    return { weighted / total, 10.0 * std::log10 (square / size) };
}
} // namespace

// Over the shipped takes, a softer strike plays a softer (darker) layer: the centroid of every
// field rises from layer to layer, and the level rises with the strength without a drop where the
// layers meet.
TEST (EngineShippedBank, SofterStrikesPlayDarkerLayers)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_TRUE (bank->error.isEmpty()) << bank->error;
    constexpr double rate = 44100.0;
    const bool print = std::getenv ("HANDPAN_LAYER_TABLE") != nullptr;
    const float strengths[] = { 0.1f, 0.2f, 0.3f, 0.34f, 0.36f, 0.5f, 0.64f, 0.66f, 0.8f, 1.0f };

    for (int pad = 0; pad < padCount; ++pad)
    {
        SCOPED_TRACE (pad);
        Engine engine (*bank);
        engine.setSettings (steadySettings());
        engine.prepare (rate);
        double lastLevel = -200.0;
        std::map<float, double> layerCentroid; // mean centroid of each layer's strikes
        std::map<float, int> layerStrikes;
        for (const float strength : strengths)
            for (int strike = 0; strike < 3; ++strike)
            {
                engine.stop();
                engine.strikePad (pad, strength, 1, -1, -1, -1);
                const float played = engine.voice (0).recording->strength;
                const auto [centroid, level] = centroidAndLevel (render (engine, 1 << 15), rate);
                if (print)
                    std::printf ("pad %d  strength %.2f  take %.3f  centroid %6.0f Hz  level %6.1f dB\n", pad,
                                 strength, played, centroid, level);
                const float layer = std::round (played * 10.0f) / 10.0f;
                layerCentroid[layer] += centroid;
                ++layerStrikes[layer];
                if (strike == 0)
                {
                    EXPECT_GT (level, lastLevel - 1.0) << "strength " << strength;
                    lastLevel = level;
                }
            }
        ASSERT_EQ (layerCentroid.size(), 3u);
        double lastCentroid = 0.0;
        for (const auto& [layer, sum] : layerCentroid)
        {
            const double mean = sum / layerStrikes[layer];
            EXPECT_GT (mean, lastCentroid * 1.03) << "layer " << layer;
            lastCentroid = mean;
        }
    }
}
