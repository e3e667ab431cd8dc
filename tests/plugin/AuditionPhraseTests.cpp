/*
 * Steps an AuditionPhrase sample by sample and checks which pads it strikes, when and how
 * strongly. The phrase needs start() before it gives strikes; run() then calls advance() once per
 * sample and keeps the results whose pad isn't negative. Phrase state carries over between run()
 * calls, while the recorded sample index starts from 0 in each.
 */
#include "plugin/AuditionPhrase.h"

#include <gtest/gtest.h>

#include <vector>

using handpan::AuditionPhrase;

namespace
{
struct Heard
{
    long sample;
    int pad;
    float accent;
};

std::vector<Heard> run (AuditionPhrase& phrase, long samples, double sampleRate, double tempo)
{
    std::vector<Heard> heard;
    for (long i = 0; i < samples; ++i)
        if (const auto strike = phrase.advance (sampleRate, tempo); strike.pad >= 0)
            heard.push_back ({ i, strike.pad, strike.accent });
    return heard;
}
} // namespace

TEST (AuditionPhrase, SixteenEighthNotesAccentedOnEveryFourthStrike)
{
    AuditionPhrase phrase;
    EXPECT_TRUE (run (phrase, 1000, 48000.0, 120.0).empty()) << "silent until started";

    phrase.start();
    // The last strike falls at 15 * 12000 = 180000, and the remaining samples show that the phrase
    // ends by itself and doesn't loop.
    const auto heard = run (phrase, 16 * 12000 + 5000, 48000.0, 120.0);
    ASSERT_EQ (heard.size(), 16u);
    for (size_t i = 0; i < heard.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (heard[i].sample, (long) i * 12000); // the first on the next sample, then every eighth
        EXPECT_EQ (heard[i].pad, AuditionPhrase::pads[i]);
        EXPECT_FLOAT_EQ (heard[i].accent, i % 4 == 0 ? 0.9f : 0.65f);
    }
    EXPECT_FALSE (phrase.running());
}

TEST (AuditionPhrase, StopEndsItAndStartBeginsAgain)
{
    AuditionPhrase phrase;
    phrase.start();
    ASSERT_EQ (run (phrase, 12001, 48000.0, 120.0).size(), 2u);

    phrase.stop();
    EXPECT_FALSE (phrase.running());
    EXPECT_TRUE (run (phrase, 30000, 48000.0, 120.0).empty());

    // Two strikes were heard before stop(), so hearing pads[0] now shows that the position was
    // reset, not resumed.
    phrase.start();
    const auto heard = run (phrase, 1, 48000.0, 120.0);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].pad, AuditionPhrase::pads[0]);
}

TEST (AuditionPhrase, TempoActsFromTheNextStrike)
{
    AuditionPhrase phrase;
    phrase.start();
    auto heard = run (phrase, 1, 48000.0, 120.0); // first strike; the next waits 12000 samples
    // The 12000-sample wait was fixed at the first strike, and that run already used one sample of
    // it, so the strike comes at index 11999 despite the new tempo.
    heard = run (phrase, 12000, 48000.0, 60.0);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].sample, 11999);
    // From the second strike on the distance is an eighth at 60 BPM.
    heard = run (phrase, 24000, 48000.0, 60.0);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].sample, 23999);
}
