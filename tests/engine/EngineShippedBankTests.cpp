#include "engine/EngineTestSupport.h"
#include "engine/SoundFigures.h"

#include <gtest/gtest.h>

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
