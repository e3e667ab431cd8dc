#include "engine/EngineTestSupport.h"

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
