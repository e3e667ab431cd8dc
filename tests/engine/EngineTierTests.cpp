// A voice reads its take through the tiers the bank keeps it in: past the attack at a half and a
// quarter of the rate. Crossing them is never heard: a strike sounds as the same take kept whole at
// its full rate, at every transposition and rate the engine meets.

#include "engine/EngineTestSupport.h"
#include "engine/TieredArchiveSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace handpan::test
{
namespace
{
/** A strike of the first field, tuned `semitones` away from its take, rendered in runs with the
    wide read or the baseline one. */
std::vector<float> strike (const SampleBank& bank, double rate, int semitones, int length, bool wide)
{
    Engine engine (bank);
    engine.setWideReads (wide);
    auto settings = steadySettings();
    settings.notes[0] = originalNotes[0] + semitones;
    engine.setSettings (settings);
    engine.prepare (rate);
    voicesOnly (engine);
    engine.strikePad (0, 0.9f, 1, Engine::tunedNote, Engine::tunedNote, Engine::noHarmony);
    std::vector<float> right;
    auto left = render (engine, length, &right);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (EngineTiers, AStrikeAcrossTheTiersSoundsAsTheWholeTake)
{
    const auto fixture = tieredFixture (3.0);
    ASSERT_EQ (fixture.tiered.tiers.size(), 3u) << "the fixture reaches the quarter rate";
    const auto archive = archiveOf (fixture);
    const SampleBank tiered (archive.getData(), archive.getSize());
    ASSERT_TRUE (tiered.error.isEmpty()) << tiered.error;
    tiered.waitUntilDecoded();
    ASSERT_EQ (tiered.recordings[0].front().tierCount(), 3);

    // The same take whole at its full rate, in 16-bit steps of its peak as the tool's.
    const auto reference = makeBank (Recording::fromAudio (fixture.audio, takeRate));

    for (const bool wide : { true, false })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int semitones : { -12, 0, 7, 12 })
            {
                // To the end of the take, through the last tier.
                const int length = (int) (2.9 * rate * std::pow (2.0, -semitones / 12.0));
                const auto fromTiers = strike (tiered, rate, semitones, length, wide);
                const auto fromWhole = strike (*reference, rate, semitones, length, wide);
                float peak = 0.0f, worst = 0.0f;
                for (size_t i = 0; i < fromWhole.size(); ++i)
                {
                    peak = std::max (peak, std::abs (fromWhole[i]));
                    worst = std::max (worst, std::abs (fromTiers[i] - fromWhole[i]));
                }
                ASSERT_GT (peak, 0.05f);
                // What is left is the slower tiers' 16-bit steps (about -87 dB at its largest).
                EXPECT_LT (20.0f * std::log10 (worst / peak), -82.0f)
                    << (wide ? "wide" : "baseline") << " read, " << rate << " Hz, " << semitones
                    << " semitones";
            }
}
} // namespace handpan::test
