/*
 * Checks the performer's step lengths, strike times, strengths, tone orders, note ends and event
 * queue against sample counts at 48 kHz. A typical test changes rig.settings, hands them over with
 * apply(), starts a chord with play() and lets run() advance the clock. The strikes the rig
 * collected are then compared relative to an origin read from now() just before play(). Since run
 * (n) covers offsets 0 to n - 1, a strike expected at offset n needs n + 1 samples, hence lengths
 * such as 48001.
 */
#include "harmony/PerformanceRig.h"

#include <gtest/gtest.h>

namespace handpan::test
{
namespace
{
constexpr int dMinorRoot = 2;
constexpr int minorQuality = 1;

// D minor in the recorded notes: D4 F4 A4 on pads 1, 3, 5 is the first voicing.
void useRecordedDMinor (PerformanceRig& rig)
{
    // Only the settings change here; the performer sees them at the caller's next apply().
    rig.settings.chordRoot = dMinorRoot;
    rig.settings.chordQuality = minorQuality;
    rig.settings.chordTuning = 0;
    rig.settings.chordVoicing = 0;
}

// The recorded D minor voicing over all five D, F and A pads (A3 D4 F4 A4 D5).
int fivePadDMinorVoicing (PerformanceRig& rig)
{
    // Plays voicings 0 to 15 in turn, without advancing the clock, until the current chord has
    // five tones. The voicing found stays in rig.settings, so the caller goes on with it. Callers
    // check for -1 because masks such as 0b11111 need five tones to select from.
    for (int voicing = 0; voicing < 16; ++voicing)
    {
        rig.settings.chordVoicing = voicing;
        rig.apply();
        rig.performance.play (0, true, -1, 1, 0.85f, false);
        if (rig.performance.currentChord().count == 5)
            return voicing;
    }
    return -1;
}

// Offsets from origin keep the expected times independent of how long the rig ran before the
// chord.
std::vector<std::int64_t> strikeTimes (const std::vector<ObservedStrike>& strikes, std::int64_t origin)
{
    std::vector<std::int64_t> times;
    for (const auto& s : strikes)
        times.push_back (s.time - origin);
    return times;
}
} // namespace

TEST (PerformanceTiming, StepLengthFollowsTempoRateAndSwing)
{
    struct Case
    {
        double tempo;
        int rate;
        float swing;
        int step;
        double samples;
    };
    // A quarter at 120 BPM is 24000 samples (rate 0), so rate 1 gives 12000. Swing lengthens even
    // steps and shortens odd ones by half its value: 0.5 gives 12000 * 1.25 = 15000 and 12000 *
    // 0.75 = 9000, and the pair still lasts 24000. Out-of-range input is limited: rate 9 acts like
    // 6, rate -2 like 0, 10 BPM like 20 (144000), and 1000 BPM gives the 7200 samples of 400 BPM.
    const Case cases[] {
        { 120.0, 1, 0.0f, 0, 12000.0 }, { 120.0, 1, 0.0f, 1, 12000.0 }, { 120.0, 1, 0.5f, 0, 15000.0 },
        { 120.0, 1, 0.5f, 1, 9000.0 },  { 120.0, 1, 0.5f, 2, 15000.0 }, { 120.0, 1, 0.7f, 0, 16200.0 },
        { 120.0, 1, 0.7f, 1, 7800.0 },  { 120.0, 0, 0.0f, 0, 24000.0 }, { 120.0, 2, 0.0f, 0, 6000.0 },
        { 120.0, 3, 0.0f, 0, 16000.0 }, { 120.0, 4, 0.0f, 0, 8000.0 },  { 120.0, 5, 0.0f, 0, 4000.0 },
        { 120.0, 6, 0.0f, 0, 18000.0 }, { 120.0, 9, 0.0f, 0, 18000.0 }, { 120.0, -2, 0.0f, 0, 24000.0 },
        { 10.0, 0, 0.0f, 0, 144000.0 }, { 20.0, 0, 0.0f, 0, 144000.0 }, { 1000.0, 0, 0.0f, 0, 7200.0 },
    };

    PerformanceRig rig;
    for (const auto& c : cases)
    {
        rig.settings.tempo = c.tempo;
        rig.settings.arpRate = c.rate;
        rig.settings.swing = c.swing;
        rig.apply();
        EXPECT_NEAR (rig.performance.interval (c.step), c.samples, 1.0e-3)
            << "tempo " << c.tempo << " rate " << c.rate << " swing " << c.swing << " step " << c.step;
    }
}

TEST (PerformanceTiming, RunningArpeggioStrikesOnTheSwungGrid)
{
    struct Case
    {
        float swing;
        std::vector<std::int64_t> onsets;
    };
    // With swing 0.5 the steps alternate 15000 and 9000, so the second and fourth onsets move 3000
    // samples later while 24000 and 48000 stay on the straight grid.
    const Case cases[] {
        { 0.0f, { 0, 12000, 24000, 36000, 48000 } },
        { 0.5f, { 0, 15000, 24000, 39000, 48000 } },
    };

    for (const auto& c : cases)
    {
        PerformanceRig rig;
        useRecordedDMinor (rig);
        rig.settings.stroke = 2;
        rig.settings.arp = true;
        rig.settings.tempo = 120.0;
        rig.settings.arpRate = 1;
        rig.settings.swing = c.swing;
        rig.apply();
        rig.run (777); // the grid starts wherever the chord starts
        const auto origin = rig.now();
        rig.performance.play (2, true, -1, 1, 0.85f, false);
        rig.run (48001);

        EXPECT_EQ (strikeTimes (rig.strikesSince (origin), origin), c.onsets) << "swing " << c.swing;
        EXPECT_FALSE (rig.nonFinite);
    }
}

TEST (PerformanceTiming, TempoChangeStretchesTheRestOfTheRunningStep)
{
    PerformanceRig rig;
    useRecordedDMinor (rig);
    rig.settings.stroke = 2;
    rig.settings.arp = true;
    rig.settings.tempo = 120.0;
    rig.apply();
    const auto origin = rig.now();
    rig.performance.play (2, true, -1, 1, 0.85f, false);
    rig.run (18000); // half way through the second step (12000 ... 24000)

    rig.settings.tempo = 60.0; // steps of 24000: the remaining 6000 become 12000
    rig.apply();
    rig.run (60001);

    // The change comes at 18000, so the third strike lands at 18000 + 12000 = 30000 and later ones
    // follow 24000 apart. The two runs add up to 78001 samples, just enough to include the strike
    // at 78000.
    const std::vector<std::int64_t> expected { 0, 12000, 30000, 54000, 78000 };
    EXPECT_EQ (strikeTimes (rig.strikesSince (origin), origin), expected);
}

TEST (PerformanceStrokes, StrokesSpreadOverTheStrumTimeWithFallingStrength)
{
    struct Case
    {
        const char* name;
        int stroke;
        std::uint16_t voices;
        std::vector<int> pads;
        std::vector<std::int64_t> times;
        std::vector<float> strengths;
    };
    // A strum time of 60 ms is 2880 samples from the first strike to the last, whatever the number
    // of tones: three are 1440 apart, two are 2880 apart. Strength falls by 8 % over the same
    // span, so the middle of three gets 0.96. Bit n of voices enables tone n counted from the
    // lowest; 0b110 drops pad 1, and 511 leaves all three on.
    const Case cases[] {
        { "down", 0, 511, { 1, 3, 5 }, { 0, 1440, 2880 }, { 1.0f, 0.96f, 0.92f } },
        { "up", 1, 511, { 5, 3, 1 }, { 0, 1440, 2880 }, { 1.0f, 0.96f, 0.92f } },
        { "down without the lowest tone", 0, 0b110, { 3, 5 }, { 0, 2880 }, { 1.0f, 0.92f } },
        { "a single tone", 0, 0b010, { 3 }, { 0 }, { 1.0f } },
    };

    for (const auto& c : cases)
    {
        PerformanceRig rig;
        useRecordedDMinor (rig);
        rig.settings.strumTime = 60.0f;
        rig.settings.voices = c.voices;
        rig.apply();
        rig.run (100);
        const auto origin = rig.now();
        rig.performance.play (c.stroke, true, -1, 1, 0.85f, false);
        // Longer than the 2880-sample spread, so a surplus strike shortly after the last would
        // also be counted.
        rig.run (4000);

        const auto strikes = rig.strikesSince (origin);
        ASSERT_EQ (strikes.size(), c.pads.size()) << c.name;
        for (size_t i = 0; i < strikes.size(); ++i)
        {
            EXPECT_EQ (strikes[i].pad, c.pads[i]) << c.name << " strike " << i;
            EXPECT_EQ (strikes[i].pitch, originalNotes[(size_t) c.pads[i]]) << c.name << " strike " << i;
            EXPECT_EQ (strikes[i].time - origin, c.times[i]) << c.name << " strike " << i;
            // The strength given to play() scales the stroke's own fall, for example 0.85 * 0.96 =
            // 0.816 for the second of three strikes.
            EXPECT_NEAR (strikes[i].level, 0.85f * c.strengths[i], 1.0e-6f) << c.name << " strike " << i;
            EXPECT_GE (strikes[i].tag, Performance::firstPanelHarmony) << c.name;
        }
        EXPECT_FALSE (rig.nonFinite);
    }
}

TEST (PerformanceStrokes, HumanJitterMovesLaterStrikesOnlyAndNeverReordersThem)
{
    PerformanceRig rig;
    useRecordedDMinor (rig);
    rig.settings.human = 1.0f;
    rig.settings.strumTime = 0.0f; // every strike wants time 0: jitter may only delay, never reorder
    rig.apply();

    std::int64_t latest = 0;
    // Jitter is random, so one round may show hardly any; latest gathers the largest delay over
    // all twenty.
    for (int round = 0; round < 20; ++round)
    {
        const auto origin = rig.now();
        rig.performance.play (0, true, -1, 1, 0.85f, false);
        // The 400 samples exceed the largest allowed delay of 192, so a round's strikes are over
        // before the next origin is taken.
        rig.run (400);
        const auto strikes = rig.strikesSince (origin);
        ASSERT_EQ (strikes.size(), 3u);
        EXPECT_EQ (strikes[0].time, origin);
        for (size_t i = 1; i < strikes.size(); ++i)
        {
            EXPECT_GE (strikes[i].time, strikes[i - 1].time);
            EXPECT_LE (strikes[i].time - origin, 192); // half of 8 ms at 48 kHz
            latest = std::max (latest, strikes[i].time - origin);
        }
    }
    EXPECT_GT (latest, 0) << "human variation never moved a strike";
}

TEST (PerformancePatterns, EveryPatternOrdersTheEnabledTones)
{
    struct Case
    {
        const char* name;
        int pattern;
        std::uint16_t voices;
        std::vector<int> order;
    };
    // Entries are tone indices within the whole chord, not positions among the enabled tones, so
    // 0b11110 gives 1 to 4. The pendulum leaves out its turning points on the way back (0 1 2 3 2
    // 1), so neither end sounds twice when the cycle repeats. Inside out starts at the middle, or
    // the lower middle of an even count, then goes up first: 1, 2, 0, 3.
    const Case cases[] {
        { "ascending", 0, 0b1111, { 0, 1, 2, 3 } },
        { "ascending without the lowest", 0, 0b11110, { 1, 2, 3, 4 } },
        { "descending", 1, 0b1111, { 3, 2, 1, 0 } },
        { "pendulum of four", 2, 0b1111, { 0, 1, 2, 3, 2, 1 } },
        { "pendulum of two", 2, 0b11, { 0, 1 } },
        { "pendulum of five", 2, 0b11111, { 0, 1, 2, 3, 4, 3, 2, 1 } },
        { "outside in of five", 3, 0b11111, { 0, 4, 1, 3, 2 } },
        { "outside in of four", 3, 0b1111, { 0, 3, 1, 2 } },
        { "inside out of four", 4, 0b1111, { 1, 2, 0, 3 } },
        { "inside out of five", 4, 0b11111, { 2, 3, 1, 4, 0 } },
        { "inside out of one", 4, 0b1, { 0 } },
    };

    PerformanceRig rig;
    useRecordedDMinor (rig);
    ASSERT_GE (fivePadDMinorVoicing (rig), 0);
    for (const auto& c : cases)
    {
        rig.settings.arpPattern = c.pattern;
        rig.settings.voices = c.voices;
        rig.apply();
        rig.performance.play (2, true, -1, 1, 0.85f, false);
        EXPECT_EQ (rig.orderEntries(), c.order) << c.name;
    }

    rig.settings.arpPattern = 5;
    rig.settings.voices = 0b11111;
    rig.apply();
    rig.performance.play (2, true, -1, 1, 0.85f, false);
    auto shuffled = rig.orderEntries();
    // A random order can't be predicted, but sorted it must hold each of the five tones exactly
    // once.
    std::sort (shuffled.begin(), shuffled.end());
    EXPECT_EQ (shuffled, (std::vector<int> { 0, 1, 2, 3, 4 })) << "random is a permutation";
}

TEST (PerformancePatterns, RunningPendulumStrikesTheTonesInOrderAndRepeats)
{
    PerformanceRig rig;
    useRecordedDMinor (rig);
    const auto voicing = fivePadDMinorVoicing (rig);
    ASSERT_GE (voicing, 0);
    rig.settings.stroke = 2;
    rig.settings.arp = true;
    rig.settings.arpPattern = 2;
    rig.settings.voices = 0b1111;
    rig.settings.tempo = 120.0;
    rig.settings.arpRate = 2; // 6000 samples
    rig.apply();
    // Whatever sounds in these samples falls before origin, and strikesSince() leaves it out of
    // the comparison.
    rig.run (5000);
    const auto origin = rig.now();
    rig.performance.play (2, true, -1, 1, 0.85f, false);
    rig.run (8 * 6000 + 1);

    const auto& chord = rig.performance.currentChord();
    std::vector<int> pitches, expected;
    for (const auto& s : rig.strikesSince (origin))
        pitches.push_back (s.pitch);
    // Strikes at 0, 6000 ... 48000 make nine: the six-entry cycle 0 1 2 3 2 1, then the first
    // three entries again.
    for (int tone : { 0, 1, 2, 3, 2, 1, 0, 1, 2 })
        expected.push_back (chord.tones[(size_t) tone].note);
    EXPECT_EQ (pitches, expected);
}

TEST (PerformancePatterns, RandomPatternReshufflesEachCycleWithoutRepeatingAcrossIt)
{
    PerformanceRig rig;
    useRecordedDMinor (rig);
    ASSERT_GE (fivePadDMinorVoicing (rig), 0);
    rig.settings.stroke = 2;
    rig.settings.arp = true;
    rig.settings.arpPattern = 5;
    rig.settings.voices = 0b11111;
    rig.settings.arpRate = 5;
    rig.settings.tempo = 400.0; // 1200-sample steps
    rig.apply();
    const auto origin = rig.now();
    rig.performance.play (2, true, -1, 1, 0.85f, false);
    // Forty cycles of five steps: the 200th strike falls at 199 * 1200 = 238800, inside the 240000
    // samples.
    rig.run (5 * 40 * 1200);

    const auto strikes = rig.strikesSince (origin);
    ASSERT_GE (strikes.size(), 200u);
    std::vector<std::vector<int>> cycles;
    for (size_t i = 0; i + 5 <= 200; i += 5)
    {
        std::vector<int> cycle;
        for (size_t j = i; j < i + 5; ++j)
            cycle.push_back (strikes[j].pitch);
        cycles.push_back (cycle);
        // The cycle was stored in its played order above; sorting this local copy brings equal
        // pitches together, so adjacent_find detects any tone struck twice.
        std::sort (cycle.begin(), cycle.end());
        EXPECT_TRUE (std::adjacent_find (cycle.begin(), cycle.end()) == cycle.end()) << "cycle " << i / 5;
    }
    // Runs over the cycle borders too: strike 5 opens the second cycle and must differ from strike
    // 4, which closed the first.
    for (size_t i = 1; i < 200; ++i)
        EXPECT_NE (strikes[i].pitch, strikes[i - 1].pitch) << "strike " << i;
    EXPECT_TRUE (std::any_of (cycles.begin(), cycles.end(), [&] (const auto& c) { return c != cycles[0]; }))
        << "the order is shuffled again each cycle";
}

TEST (PerformanceGate, GateEndsArpeggioNotesOnlyWhenTheyDoNotRing)
{
    for (const bool ring : { false, true })
    {
        PerformanceRig rig;
        useRecordedDMinor (rig);
        rig.settings.stroke = 2;
        rig.settings.ring = ring;
        rig.settings.gate = 0.5f;
        rig.settings.tempo = 120.0; // steps of 12000: gate ends 6000 after each strike
        rig.apply();
        rig.performance.play (2, true, -1, 1, 0.85f, false);
        const auto harmony = rig.performance.currentHarmony();

        // Counted before run(), while the whole stroke still waits in the queue: without ring,
        // each of the three strikes has a release event of its own.
        int releases = 0;
        for (int i = 0; i < rig.performance.queuedEventCount(); ++i)
            releases += rig.performance.queuedEvent (i).release ? 1 : 0;
        EXPECT_EQ (releases, ring ? 0 : 3) << "ring " << ring;

        // Covers offsets 0 to 5999, so the first note sounds alone and its release, due at 6000,
        // hasn't fired yet. The single sample run below reaches it.
        rig.run (6000);
        EXPECT_EQ (rig.busyVoices (harmony), 1);
        const auto releaseCoefficient = rig.engine.releaseCoefficient();
        auto releasing = [&]
        {
            int n = 0;
            // Comparing with the engine's own release coefficient counts voices ending with the
            // normal release and not those fading at another rate.
            for (int v = 0; v < Engine::maxVoices; ++v)
                if (rig.engine.voice (v).recording != nullptr && rig.engine.voice (v).releasing &&
                    rig.engine.voice (v).releaseCoefficient == releaseCoefficient)
                    ++n;
            return n;
        };
        EXPECT_EQ (releasing(), 0);
        rig.run (1);
        EXPECT_EQ (releasing(), ring ? 0 : 1) << "the first note ends at 6000, ring " << ring;
        rig.run (36000);
        EXPECT_EQ (rig.strikes.size(), 3u);
        EXPECT_FALSE (rig.nonFinite);
    }
}

TEST (PerformanceQueue, EventsKeepTimeOrderAndAFullQueueRefusesMore)
{
    PerformanceRig rig;
    auto event = [] (std::int64_t time, float strength)
    {
        Performance::Event e;
        e.time = time;
        e.strength = strength;
        e.tone = { 1, 62 };
        return e;
    };

    // Strength serves as a label here. The two events at 500 must keep the order they were
    // scheduled in, 0.1 before 0.3.
    for (const auto& [time, strength] :
         { std::pair<std::int64_t, float> { 500, 0.1f }, { 300, 0.2f }, { 500, 0.3f }, { 100, 0.4f } })
        EXPECT_TRUE (rig.performance.schedule (event (time, strength)));
    const std::vector<float> inOrder { 0.4f, 0.2f, 0.1f, 0.3f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.performance.queuedEvent (i).strength, inOrder[(size_t) i]) << i;

    // Times from 1000004 on keep these fillers waiting while the 501 samples below play the four
    // early events.
    for (int i = 4; i < Performance::queueCapacity; ++i)
        EXPECT_TRUE (rig.performance.schedule (event (1000000 + i, 0.5f)));
    EXPECT_EQ (rig.performance.queuedEventCount(), 256);
    // Time 0 would put this event at the very front, so an unchanged front entry shows that
    // nothing was inserted or pushed out.
    EXPECT_FALSE (rig.performance.schedule (event (0, 0.9f)));
    EXPECT_EQ (rig.performance.queuedEventCount(), 256);
    EXPECT_EQ (rig.performance.queuedEvent (0).strength, 0.4f) << "the refused event left no trace";

    rig.run (501); // the four early events fire and free room
    EXPECT_EQ (rig.performance.queuedEventCount(), 252);
    EXPECT_EQ (rig.strikes.size(), 4u);
    // The clock already stands at 501, so an event whose time has passed is still accepted once
    // there is room.
    EXPECT_TRUE (rig.performance.schedule (event (0, 0.9f)));
}
} // namespace handpan::test
