/*
 * Checks how a performance object turns MIDI keys, pedal, settings changes and direct play calls
 * into timed chord strikes and voice releases. A typical test sets fields on the rig, pushes them
 * with apply(), sends input, and advances time in samples with run(). It then compares the state,
 * and the strikes logged since a saved mark, with what is expected. Fields changed after the last
 * apply() do not count as delivered, so order matters in setup. Time is counted in samples at 48
 * kHz, which makes 30 ms equal 1440 samples.
 */
#include "harmony/PerformanceRig.h"

#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <set>

namespace handpan::test
{
namespace
{
// "Chord keys" with the recorded notes: each key plays the minor chord on its own pitch class.
void useChordKeys (PerformanceRig& rig)
{
    // Tests that need further settings assign them before calling this helper, because the apply()
    // at its end delivers them together with these three.
    rig.settings.midiPlay = 1;
    rig.settings.chordQuality = 1;
    rig.settings.chordTuning = 0;
    rig.apply();
}

// A multiset ignores the order of strikes but still counts duplicates, so 62, 62, 69 does not
// equal 62, 69. A chord that strikes one tone twice therefore fails the comparison.
std::multiset<int> pitchesOf (const std::vector<ObservedStrike>& strikes)
{
    std::multiset<int> pitches;
    for (const auto& s : strikes)
        pitches.insert (s.pitch);
    return pitches;
}

std::multiset<int> asSet (const std::vector<int>& pitches)
{
    return { pitches.begin(), pitches.end() };
}
} // namespace

TEST (PerformanceKeys, ReleasingTheLatestKeyFallsBackToTheKeyStillHeld)
{
    PerformanceRig rig;
    useChordKeys (rig);

    rig.keyDown (62);
    rig.run (4000);
    EXPECT_EQ (rig.performance.currentChordKey(), 62);
    // The pitches are read while 62 is the current chord, since chordPitches() follows the chord
    // now playing. The copy is needed again after 69 has come and gone.
    const auto dMinor = rig.chordPitches();
    EXPECT_EQ (pitchesOf (rig.strikesSince (0)), asSet (dMinor));

    auto mark = rig.now();
    rig.keyDown (69); // A minor on top
    rig.run (4000);
    EXPECT_EQ (rig.performance.currentChordKey(), 69);
    const auto aMinor = rig.chordPitches();
    EXPECT_EQ (pitchesOf (rig.strikesSince (mark)), asSet (aMinor));
    // In chord-key mode a strike carries the key that caused it as its tag, which ties the strikes
    // to 69 and not to the chord on 62 that is still held.
    for (const auto& s : rig.strikesSince (mark))
        EXPECT_EQ (s.tag, 69);

    mark = rig.now();
    rig.keyUp (69); // 62 is still down: its chord comes back
    rig.run (4000);
    EXPECT_EQ (rig.performance.currentChordKey(), 62);
    EXPECT_EQ (pitchesOf (rig.strikesSince (mark)), asSet (dMinor));

    mark = rig.now();
    rig.keyUp (62);
    rig.run (4000);
    // With no key left, the current key reads -1 and the release must not trigger a new strike.
    EXPECT_EQ (rig.performance.currentChordKey(), -1);
    EXPECT_TRUE (rig.strikesSince (mark).empty());
    EXPECT_FALSE (rig.nonFinite);
}

TEST (PerformanceKeys, FallBackTakesTheLatestPressAcrossChannels)
{
    PerformanceRig rig;
    useChordKeys (rig);
    rig.keyDown (62, 1);
    rig.keyDown (67, 2);
    rig.keyDown (69, 3);
    // 67 is released while 69 is still the latest key, so the current chord does not depend on it.
    // It must still leave the list of held keys, or the release of 69 would fall back to 67 on
    // channel 2 instead of 62 on channel 1.
    rig.keyUp (67, 2);
    rig.run (100);

    const auto mark = rig.now();
    rig.keyUp (69, 3);
    rig.run (4000);
    EXPECT_EQ (rig.performance.currentChordKey(), 62);
    const auto strikes = rig.strikesSince (mark);
    ASSERT_FALSE (strikes.empty());
    // The strikes of the returning chord must use the channel its key was pressed on, not channel
    // 3 of the key just released.
    for (const auto& s : strikes)
        EXPECT_EQ (s.channel, 1);
}

TEST (PerformanceKeys, SustainAndHoldKeepTheChordAfterTheKeyIsReleased)
{
    {
        PerformanceRig rig;
        useChordKeys (rig);
        rig.keyDown (62);
        rig.sustainPedal (true);
        rig.keyUp (62);
        // No run() comes between the message and the check, so the current key must be up to date
        // as soon as the message is handled.
        EXPECT_EQ (rig.performance.currentChordKey(), 62) << "sustained";
        rig.sustainPedal (false);
        EXPECT_EQ (rig.performance.currentChordKey(), -1) << "pedal up ends it";
    }
    {
        PerformanceRig rig;
        rig.settings.arpHold = true;
        rig.settings.stroke = 2;
        rig.settings.arp = true;
        useChordKeys (rig);
        rig.keyDown (62);
        rig.run (100);
        rig.keyUp (62);
        const auto mark = rig.now();
        rig.run (30000);
        EXPECT_EQ (rig.performance.currentChordKey(), 62) << "held arpeggio";
        // At 100 BPM an eighth note lasts 0.3 s, or 14400 samples. The key went down 100 samples
        // before the mark, so the steps at 14400 and 28800 fall inside the 30000 samples run here
        // and the next one, at 43200, does not.
        EXPECT_EQ (rig.strikesSince (mark).size(), 2u) << "the arpeggio keeps running (1/8 at 100 BPM)";
    }
    {
        PerformanceRig rig;
        rig.settings.stroke = 2;
        rig.settings.arp = true;
        useChordKeys (rig);
        rig.keyDown (62);
        rig.run (100);
        rig.keyUp (62);
        const auto mark = rig.now();
        rig.run (30000);
        EXPECT_EQ (rig.performance.currentChordKey(), -1);
        EXPECT_FALSE (rig.performance.arpeggioRunning());
        EXPECT_TRUE (rig.strikesSince (mark).empty()) << "released arpeggio stops";
    }
}

TEST (PerformanceKeys, AllNotesOffForgetsTheChannelsKeysAndQueue)
{
    PerformanceRig rig;
    rig.settings.strumTime = 400.0f;
    useChordKeys (rig);
    rig.keyDown (62);
    rig.run (10);
    // A long strum spreads the strikes out, so some are still waiting after 10 samples. Without
    // this precondition the later check for an empty queue would prove nothing.
    ASSERT_GT (rig.performance.queuedEventCount(), 0);
    rig.send (juce::MidiMessage::allNotesOff (1));
    EXPECT_EQ (rig.performance.queuedEventCount(), 0);
    EXPECT_EQ (rig.performance.currentChordKey(), -1);
    const auto mark = rig.now();
    // Running on shows that the pending strikes are really gone, not merely missing from the
    // count.
    rig.run (20000);
    EXPECT_TRUE (rig.strikesSince (mark).empty());
}

TEST (PerformanceKeys, NotesModePassesKeysToTheEngine)
{
    PerformanceRig rig;
    // No settings are applied here, so the rig's defaults decide the mode. The key gives one
    // strike with tag -1 and never becomes a chord key.
    rig.keyDown (65);
    rig.run (10);
    ASSERT_EQ (rig.strikes.size(), 1u);
    EXPECT_EQ (rig.strikes[0].pad, 3);
    EXPECT_EQ (rig.strikes[0].tag, -1);
    EXPECT_EQ (rig.performance.currentChordKey(), -1);
}

TEST (PerformanceSmooth, ChordChangeStrikesOnlyThePitchesNotStillSounding)
{
    PerformanceRig rig;
    rig.settings.smoothChords = true;
    useChordKeys (rig);

    rig.keyDown (62);
    rig.run (4000);
    const auto dMinor = rig.chordPitches();

    auto mark = rig.now();
    rig.keyDown (69); // 62 still held: A minor connects, sharing pitches with D minor
    rig.run (4000);
    const auto aMinor = rig.chordPitches();
    // The expected strikes are worked out from the two pitch lists: a pitch of A minor that D
    // minor lacks must be struck, and a shared one must keep sounding without a new strike.
    std::multiset<int> fresh;
    int shared = 0;
    for (int pitch : aMinor)
    {
        if (std::find (dMinor.begin(), dMinor.end(), pitch) == dMinor.end())
            fresh.insert (pitch);
        else
            ++shared;
    }
    ASSERT_GT (shared, 0) << "the two chords must share a pitch for this test";
    EXPECT_EQ (pitchesOf (rig.strikesSince (mark)), fresh);
    EXPECT_NE (rig.performance.carriedTones(), 0u);
    EXPECT_EQ (rig.busyVoices (69), (int) aMinor.size()) << "carried voices now belong to the new chord";

    // Nothing is carried over when the key repeats, even though its pitches are all still
    // sounding, so the full chord is struck again.
    mark = rig.now();
    rig.keyDown (69); // the same key again is a fresh chord
    rig.run (4000);
    EXPECT_EQ (pitchesOf (rig.strikesSince (mark)), asSet (aMinor));
    EXPECT_EQ (rig.performance.carriedTones(), 0u);
    EXPECT_FALSE (rig.nonFinite);
}

TEST (PerformanceSmooth, NewChordWithinFortyMillisecondsKeepsTheArpeggioPulse)
{
    struct Case
    {
        int gap; // samples from release to the next key
        bool keepsGrid;
    };
    // At 48 kHz, 40 ms is 1920 samples. The last two cases pin the limit as inclusive: 1920 keeps
    // the pulse and 1921 loses it.
    const Case cases[] { { 1000, true }, { 1920, true }, { 1921, false } };

    for (const auto& c : cases)
    {
        PerformanceRig rig;
        rig.settings.smoothChords = true;
        rig.settings.stroke = 2;
        rig.settings.arp = true;
        rig.settings.tempo = 120.0; // steps of 12000
        useChordKeys (rig);

        const auto origin = rig.now();
        rig.keyDown (62);
        rig.run (5000);
        rig.keyUp (62);
        rig.run (c.gap);
        const auto pressed = rig.now();
        rig.keyDown (69);
        rig.run (12000);

        const auto strikes = rig.strikesSince (pressed);
        ASSERT_FALSE (strikes.empty()) << "gap " << c.gap;
        // With a gap of 1000 the new key lands at origin + 6000, and its first strike waits for
        // the next step at origin + 12000. With 1921 it lands at origin + 6921 and strikes on that
        // very sample. The gaps must stay short enough for the press to fall before 12000, or this
        // formula no longer holds.
        const auto expected = c.keepsGrid ? origin + 12000 : pressed;
        EXPECT_EQ (strikes[0].time, expected) << "gap " << c.gap;
        EXPECT_EQ (rig.performance.currentChordKey(), 69);
    }
}

TEST (PerformanceSettings, HeldChordIsReplayedWhenItsQualityChanges)
{
    PerformanceRig rig;
    useChordKeys (rig);
    rig.keyDown (62);
    rig.run (4000);

    const auto mark = rig.now();
    rig.settings.chordQuality = 6; // power fifth: D and A only
    // The key is not touched again, so apply() alone has to bring about the replay.
    rig.apply();
    rig.run (4000);
    EXPECT_EQ (rig.performance.currentChordKey(), 62);
    const auto strikes = rig.strikesSince (mark);
    ASSERT_FALSE (strikes.empty());
    // The remainder after dividing by 12 is the pitch class, whatever the octave: 62 gives 2 for D
    // and 69 gives 9 for A.
    for (const auto& s : strikes)
        EXPECT_TRUE (s.pitch % 12 == 2 || s.pitch % 12 == 9) << s.pitch;
    EXPECT_NEAR (strikes[0].level, 1.0f, 1.0e-6f) << "the key's velocity carries over";
}

TEST (PerformanceSettings, SwitchingAVoiceOffReleasesItsToneWithin25Milliseconds)
{
    PerformanceRig rig;
    rig.settings.chordTuning = 0;
    rig.apply();
    rig.performance.play (0, true, -1, 1, 0.85f, false);
    rig.run (4000);
    // This chord was started by a direct call without a key, so its voices are looked up by the
    // harmony value instead of a key number.
    const auto harmony = rig.performance.currentHarmony();
    ASSERT_EQ (rig.busyVoices (harmony), 3);

    // Clearing bit 0 switches off the lowest of the three tones and leaves the other two on.
    rig.settings.voices = 0b110;
    rig.apply();
    EXPECT_EQ (rig.voicesReleasingWith (harmony, 25.0f), 1);
    // 25 ms is 1200 samples, so 2500 leaves ample time for the release to finish and the voice to
    // become free.
    rig.run (2500);
    EXPECT_EQ (rig.busyVoices (harmony), 2) << "the lowest tone has faded out";
}

TEST (PerformanceSettings, AutoArpeggioSwitchStartsAndStopsTheSoundingChord)
{
    PerformanceRig rig;
    rig.settings.chordTuning = 0;
    rig.settings.stroke = 2;
    rig.settings.tempo = 120.0;
    rig.apply();
    rig.performance.play (2, true, -1, 1, 0.85f, false); // one pass: 0, 12000, 24000
    rig.run (30000);
    ASSERT_EQ (rig.strikes.size(), 3u);

    rig.settings.arp = true;
    rig.apply();
    const auto started = rig.now();
    // The steps fall at 0, 12000 and 24000 after the start. The one extra sample is needed to
    // include the strike at 24000.
    rig.run (24001);
    EXPECT_EQ (rig.strikesSince (started).size(), 3u) << "the running arpeggio starts at once";
    EXPECT_EQ (rig.strikesSince (started).front().time, started);

    rig.settings.arp = false;
    rig.apply();
    const auto stopped = rig.now();
    // A pulse still running would strike 11999 and 23999 samples after the stop, so this span
    // would catch it twice.
    rig.run (30000);
    EXPECT_FALSE (rig.performance.arpeggioRunning());
    EXPECT_TRUE (rig.strikesSince (stopped).empty());
}

TEST (PerformanceTransport, TransportStopReleasesWithThirtyMillisecondsAndForgetsKeys)
{
    PerformanceRig rig;
    rig.settings.ring = false; // the chord on 62 is damped when 69 replaces it
    useChordKeys (rig);
    rig.keyDown (62);
    rig.keyDown (69);
    rig.run (5000);
    const auto tones = (int) rig.chordPitches().size();
    ASSERT_GT (tones, 0);
    // The damped chord must be silent by now, so that the level measured below comes from the
    // voices of 69 alone.
    ASSERT_EQ (rig.busyVoices (62), 0);
    ASSERT_EQ (rig.busyVoices (69), tones);

    rig.recordOutput = true;
    // One recorded sample gives the reference level just before the stop. The buffer is then
    // cleared so that index 0 is the first sample after it, which lets the distance below count
    // samples since the stop.
    rig.run (1);
    const auto before = std::abs (rig.output.back());
    ASSERT_GT (before, 0.1f);
    rig.output.clear();
    rig.performance.transportStopped();
    EXPECT_EQ (rig.voicesReleasingWith (69, 30.0f), tones);
    EXPECT_EQ (rig.performance.currentChordKey(), -1);
    rig.run (3000);

    // The release takes the output down by 60 dB in 30 ms (1440 samples) after bending into its
    // slope over 2 ms (96 samples).
    const auto quiet = std::find_if (rig.output.begin(), rig.output.end(),
                                     [&] (float x) { return std::abs (x) <= before * 0.001f * 1.01f; });
    // The factor 0.001 is 60 dB down, with 1 % of slack. The search takes the first sample under
    // that limit, so it measures the release only while the signal does not pass near zero
    // earlier. If nothing were found, the distance would just be the buffer's length.
    ASSERT_NE (quiet, rig.output.end());
    EXPECT_NEAR ((double) std::distance (rig.output.begin(), quiet), 1440.0 + 96.0, 3.0);
    EXPECT_EQ (rig.busyVoices (69), 0);
    EXPECT_FALSE (rig.nonFinite);

    // Held keys are forgotten: releasing a new key finds nothing to fall back to.
    rig.keyDown (65);
    rig.keyUp (65);
    EXPECT_EQ (rig.performance.currentChordKey(), -1);
}

TEST (PerformanceRealtime, PlayingChordsAndArpeggiosNeitherAllocatesNorLocks)
{
    PerformanceRig rig;
    rig.settings.midiPlay = 1;
    rig.settings.stroke = 2;
    rig.settings.arp = true;
    rig.settings.arpPattern = 5;
    rig.settings.smoothChords = true;
    rig.settings.ring = false;
    rig.settings.chordTuning = 0;
    rig.settings.tuning = { 50, 57, 60, 62, 64, 67, 69, 71, 74 }; // retuned: instrument shapes are searched
    rig.settings.arpRate = 2;
    rig.apply();

    // Messages and the changed settings are built before the check object exists, which keeps
    // their construction out of the measured section.
    const auto noteOn = juce::MidiMessage::noteOn (1, 62, 0.9f);
    const auto secondOn = juce::MidiMessage::noteOn (1, 67, 0.7f);
    const auto noteOff = juce::MidiMessage::noteOff (1, 67);
    const auto pedal = juce::MidiMessage::controllerEvent (1, 64, 127);
    auto changed = rig.settings;
    changed.chordQuality = 0;
    changed.tempo = 140.0;
    changed.voices = 0b111;

    float left = 0, right = 0;
    RealtimeCheck check;
    rig.performance.handle (noteOn);
    // The loop ticks the performance and the engine directly instead of calling run(). Its events
    // overlap on purpose: a second key, its release, new settings, the pedal and a direct chord
    // all arrive while the arpeggio is set to run.
    for (int i = 0; i < 20000; ++i)
    {
        if (i == 3000)
            rig.performance.handle (secondOn);
        if (i == 9000)
            rig.performance.handle (noteOff);
        if (i == 12000)
            rig.performance.setSettings (changed, 2);
        // Controller 64 with value 127 presses the sustain pedal, and it stays down through the
        // direct chord and the transport stop.
        if (i == 15000)
            rig.performance.handle (pedal);
        if (i == 16000)
            rig.performance.play (0, true, -1, 1, 0.85f, false);
        rig.performance.tick();
        rig.engine.tick (left, right);
    }
    rig.performance.transportStopped();
    EXPECT_EQ (check.allocations(), 0);
    // Locks are checked only where the build can count them, while the allocation check applies
    // everywhere.
    if (lockCountingAvailable())
    {
        EXPECT_EQ (check.locks(), 0);
    }
    EXPECT_TRUE (std::isfinite (left) && std::isfinite (right));
}
} // namespace handpan::test
