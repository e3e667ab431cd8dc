/*
 * Writes parameters by identifier and compares the records and answers the processor derives from
 * them: playing, harmony and effect settings, tuning names and the note of each pad. Most checks
 * need no audio, since the settings are read straight after the parameters are set. Those that
 * depend on the host tempo, a ringing pad or a held key use a Rig and run blocks first, because
 * that state changes only while audio is processed.
 */
#include "plugin/EndToEndFixture.h"

// The settings records the processor builds from its parameters, and its tuning and chord
// queries. Each field gets a value no other field has, so a crossed wire shows.

using handpan::Command;
using handpan::test::Rig;
using handpan::test::TestProcessor;

namespace
{
/** Counts what the host would hear about parameter changes. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0, gestures = 0;
};

// Normalised values in the processor's own parameter order, so two snapshots can be compared with
// == to show that nothing moved.
std::vector<float> allValues (handpan::HandpanProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Gives the first entry with that name, or -1. Loading -1 changes nothing, so a misspelt name
// would leave the previous tuning in place.
int indexOfTuning (handpan::HandpanProcessor& processor, const juce::String& name)
{
    const auto& list = processor.tuningLibrary().presets();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return (int) i;
    return -1;
}
} // namespace

TEST (Settings, PlayingSettingsFollowTheirParameters)
{
    TestProcessor test;
    auto& p = test.processor;
    // The raw values use the controls' own units and the record holds fractions: strike is divided
    // by 127 (63.5 gives 0.5), the percentages by 100, and impact keeps its sign.
    for (auto [id, value] : { std::pair { "strike", 63.5f },
                              { "human", 40.0f },
                              { "dampingAmount", 25.0f },
                              { "release", 1234.0f },
                              { "impact", -60.0f },
                              { "ring", 0.0f },
                              { "mapping", 0.0f },
                              { "base", 47.0f },
                              { "transpose", -5.0f } })
        p.setParameter (id, value);
    // Pad 0 gets 40, pad 1 gets 43 and so on, so swapped pads would show up as different notes.
    for (int pad = 0; pad < handpan::padCount; ++pad)
        p.setParameter (handpan::tuningIds[(size_t) pad], 40.0f + 3.0f * (float) pad);

    const auto s = p.playingSettings();
    EXPECT_FLOAT_EQ (s.strike, 0.5f);
    EXPECT_FLOAT_EQ (s.human, 0.4f);
    EXPECT_FLOAT_EQ (s.damping, 0.25f);
    EXPECT_NEAR (s.releaseMs, 1234.0f, 0.05f);
    EXPECT_FLOAT_EQ (s.impact, -0.6f);
    EXPECT_FALSE (s.letRing);
    EXPECT_EQ (s.mapping, 0);
    EXPECT_EQ (s.baseKey, 47);
    EXPECT_EQ (s.transpose, -5);
    for (int pad = 0; pad < handpan::padCount; ++pad)
        EXPECT_EQ (s.notes[(size_t) pad], 40 + 3 * pad) << pad;
    EXPECT_EQ (p.tuningNotes(), s.notes);
}

TEST (Settings, VelocityCurveChoicesGiveTheirExponents)
{
    TestProcessor test;
    // Raising 0.5 to these powers gives about 0.64, 0.5 and 0.32, so the first choice lifts middle
    // values and the last lowers them.
    for (auto [choice, exponent] : { std::pair { 0, 0.65f }, { 1, 1.0f }, { 2, 1.65f } })
    {
        test.processor.setParameter ("velocityCurve", (float) choice);
        EXPECT_FLOAT_EQ (test.processor.playingSettings().velocityExponent, exponent) << choice;
    }
}

TEST (Settings, HarmonySettingsFollowTheirParameters)
{
    Rig rig (256);
    auto& p = rig.processor;
    // Strength and strike are again out of 127: 31.75 gives 0.25 and 95.25 gives 0.75. The chord
    // bass comes out one lower than its choice, so 4 becomes 3.
    for (auto [id, value] : { std::pair { "midiPlay", 1.0f },
                              { "chordRoot", 7.0f },
                              { "chordQuality", 23.0f },
                              { "chordVoicing", 1500.0f },
                              { "chordBass", 4.0f },
                              { "chordOctave", 5.0f },
                              { "chordTuning", 0.0f },
                              { "stroke", 1.0f },
                              { "arpPattern", 4.0f },
                              { "arpRate", 6.0f },
                              { "arp", 1.0f },
                              { "arpHold", 1.0f },
                              { "smoothChords", 1.0f },
                              { "ring", 0.0f },
                              { "strumTime", 210.0f },
                              { "arpStrength", 31.75f },
                              { "strike", 95.25f },
                              { "swing", 35.0f },
                              { "gate", 45.0f },
                              { "human", 70.0f } })
        p.setParameter (id, value);
    // Must be set before the block below, since the settings report the tempo picked up by the
    // last processed block.
    rig.playHead.bpm = 87.0;
    rig.block(); // the tempo in use comes from the host

    const auto h = p.harmonySettings();
    EXPECT_EQ (h.midiPlay, 1);
    EXPECT_EQ (h.chordRoot, 7);
    EXPECT_EQ (h.chordQuality, 23);
    EXPECT_EQ (h.chordVoicing, 1500);
    EXPECT_EQ (h.chordBass, 3);
    EXPECT_EQ (h.chordOctave, 5);
    EXPECT_EQ (h.chordTuning, 0);
    EXPECT_EQ (h.stroke, 1);
    EXPECT_EQ (h.arpPattern, 4);
    EXPECT_EQ (h.arpRate, 6);
    EXPECT_TRUE (h.arp);
    EXPECT_TRUE (h.arpHold);
    EXPECT_TRUE (h.smoothChords);
    EXPECT_FALSE (h.ring);
    EXPECT_NEAR (h.strumTime, 210.0f, 0.05f);
    EXPECT_FLOAT_EQ (h.arpStrength, 0.25f);
    EXPECT_FLOAT_EQ (h.strike, 0.75f);
    EXPECT_FLOAT_EQ (h.swing, 0.35f);
    EXPECT_FLOAT_EQ (h.gate, 0.45f);
    EXPECT_FLOAT_EQ (h.human, 0.7f);
    EXPECT_DOUBLE_EQ (h.tempo, 87.0);
    EXPECT_EQ (h.tuning, p.tuningNotes());
    EXPECT_EQ (p.effectSettings().tempo, 87.0);
}

TEST (Settings, ChordBassIsTheChoiceLessOne)
{
    TestProcessor test;
    for (auto [choice, bass] : { std::pair { 0, -1 }, { 1, 0 }, { 6, 5 }, { 12, 11 } })
    {
        test.processor.setParameter ("chordBass", (float) choice);
        EXPECT_EQ (test.processor.harmonySettings().chordBass, bass) << choice;
    }
}

// Voice n is bit n - 1 of the mask, and all nine start switched on, giving 0x1ff. Voice 3 takes
// away 4, leaving 0x1fb; voices 9 and 1 then take away 0x100 and 1, leaving 0x0fa.
TEST (Settings, VoiceSwitchesFormTheVoiceMask)
{
    TestProcessor test;
    auto& p = test.processor;
    EXPECT_EQ (p.harmonySettings().voices, 0x1ff);
    p.setParameter ("voice3", 0.0f);
    EXPECT_EQ (p.harmonySettings().voices, 0x1fb);
    p.setParameter ("voice9", 0.0f);
    p.setParameter ("voice1", 0.0f);
    EXPECT_EQ (p.harmonySettings().voices, 0x0fa);
    for (int voice = 1; voice <= 9; ++voice)
        p.setParameter ("voice" + juce::String (voice), 0.0f);
    EXPECT_EQ (p.harmonySettings().voices, 0);
}

TEST (Settings, EffectSettingsCarryEveryEffectControlEnableAndStyle)
{
    TestProcessor test;
    auto& p = test.processor;
    // A distinct value for each control: a fixed fraction of the way through its range.
    auto valueFor = [] (const handpan::FxParameter& row)
    { return row.minimum + (row.maximum - row.minimum) * (0.05f + 0.9f * (float) row.index / 46.0f); };
    for (const auto& row : handpan::fxParameters())
        p.setParameter (row.id, valueFor (row));
    // One entry for each page in page order. The loops index it up to fxPageCount, so a new page
    // needs an entry here as well.
    const bool enabled[] = { true, false, true, true, false, false, true };
    for (int page = 0; page < handpan::fxPageCount; ++page)
        p.setParameter (handpan::fxEnableId ((handpan::FxPage) page), enabled[page] ? 1.0f : 0.0f);
    p.setParameter ("driveType", 2.0f);
    p.setParameter ("modType", 1.0f);
    p.setParameter ("reverbType", 0.0f);
    p.setParameter ("delaySync", 5.0f);

    const auto fx = p.effectSettings();
    for (const auto& row : handpan::fxParameters())
    {
        const auto expected = valueFor (row);
        // The tolerance is 0.0001 for values up to 1 and grows with larger ones, since float error
        // does too: an expected 5000 allows 0.5.
        EXPECT_NEAR (fx.values[(size_t) row.index], expected, 1.0e-4f * std::max (1.0f, std::abs (expected)))
            << row.id;
    }
    for (int page = 0; page < handpan::fxPageCount; ++page)
        EXPECT_EQ (fx.enabled[(size_t) page], enabled[page]) << page;
    EXPECT_EQ (fx.driveType, 2);
    EXPECT_EQ (fx.modType, 1);
    EXPECT_EQ (fx.reverbType, 0);
    EXPECT_EQ (fx.delaySync, 5);
}

TEST (Settings, TuningNameFollowsLoadsAndEdits)
{
    TestProcessor test;
    auto& p = test.processor;
    EXPECT_EQ (p.tuningName(), "Recorded D minor");

    const auto& list = p.tuningLibrary().presets();
    for (int i = 0; i < (int) list.size(); ++i)
    {
        p.loadTuning (i);
        EXPECT_EQ (p.tuningName(), list[(size_t) i].name);
        EXPECT_EQ (p.tuningNotes(), list[(size_t) i].notes);
    }

    // One field moved: the first library tuning with those notes, else "Custom tuning".
    struct Case
    {
        const char* loaded;
        const char* field;
        float note;
        const char* expected;
    };
    // The two E tunings differ only in field 3, 60 against 61, so moving that one note turns
    // either into the other. No library tuning has the notes of D Kurd 9 with its Ding at 51.
    for (auto c : { Case { "E Equinox 9", "tuneField3", 61.0f, "E La Sirena 9" },
                    Case { "E La Sirena 9", "tuneField3", 60.0f, "E Equinox 9" },
                    Case { "D Kurd 9", "tuneDing", 51.0f, "Custom tuning" } })
    {
        p.loadTuning (indexOfTuning (p, c.loaded));
        p.setParameter (c.field, c.note);
        EXPECT_EQ (p.tuningName(), juce::String (c.expected)) << c.loaded << " " << c.field;
    }

    // Moved back, the notes match the loaded tuning again.
    p.setParameter ("tuneDing", 50.0f);
    EXPECT_EQ (p.tuningName(), "D Kurd 9");
}

TEST (Settings, InvalidTuningIndicesChangeNothing)
{
    TestProcessor test;
    auto& p = test.processor;
    // Starts from a tuning other than the default, so an invalid index that reset the tuning would
    // be noticed.
    p.loadTuning (3);
    const auto before = allValues (p);
    const auto name = p.tuningName();

    HostListener host;
    // Added after the first load, so both counters start from zero and count only what follows.
    p.addListener (&host);
    const auto count = (int) p.tuningLibrary().presets().size();
    // Covers both sides of the valid range; count itself is the first index past the end.
    for (int index : { -1, count, count + 5, std::numeric_limits<int>::min() })
    {
        p.loadTuning (index);
        EXPECT_EQ (allValues (p), before) << index;
        EXPECT_EQ (p.tuningName(), name) << index;
    }
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);

    p.loadTuning (1); // a valid load: one gesture per tuning parameter, notes and cents
    EXPECT_EQ (host.gestures, 2 * handpan::padCount);
    // The listener is declared after the processor and so destroyed before it; it has to be
    // removed or the processor would keep a dangling pointer.
    p.removeListener (&host);
}

TEST (Settings, SavedTuningBecomesTheCurrentNameWithoutChangingParameters)
{
    TestProcessor test;
    auto& p = test.processor;
    const auto before = allValues (p);

    // Saved under the notes the instrument has: its trimmed name is the current name.
    ASSERT_TRUE (p.saveTuning ("  Evening scale ", handpan::originalNotes));
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.tuningName(), "Evening scale");

    // Saved under other notes: the parameters do not match it, so the library answers.
    const std::array<int, 9> other { 48, 55, 58, 60, 62, 63, 65, 67, 70 };
    ASSERT_TRUE (p.saveTuning ("Night scale", other));
    // Evening scale has these notes too, but the search returns the first library entry that
    // matches, and that is the recorded tuning.
    EXPECT_EQ (p.tuningName(), "Recorded D minor");
    // The index is looked up after saving, because the entry joins the library only then.
    p.loadTuning (indexOfTuning (p, "Night scale"));
    EXPECT_EQ (p.tuningName(), "Night scale");

    // A failed save leaves the name alone.
    EXPECT_FALSE (p.saveTuning ("Too low", { 23, 55, 58, 60, 62, 63, 65, 67, 70 }));
    EXPECT_EQ (p.tuningName(), "Night scale");
}

// Takes the three sources in order of precedence, with the lowest first: the tuned note plus
// transpose, then a ringing pad's own note, then the chord's notes.
TEST (Settings, PadNoteFollowsTheRingingNoteThenTheChordThenTheTuning)
{
    Rig rig (480);
    auto& p = rig.processor;

    // Plain tuning plus transpose.
    p.setParameter ("transpose", 3.0f);
    p.setParameter ("tuneField4", 60.0f);
    rig.block();
    // Pad 4 is tuned to 60, and the transpose of 3 makes it 63. Pad 0 keeps its default of 57 and
    // answers 60.
    EXPECT_EQ (p.padNote (4), 63);
    EXPECT_EQ (p.padNote (0), 60);

    // A ringing pad keeps answering with what it sounds, even after a retune, until its level
    // falls to 0.03.
    p.enqueue (Command { Command::padStrike, 2, -1, 1.0f, -1 });
    // The strike waits in the queue until a block is processed; only then does the pad have a
    // level.
    rig.block();
    // Without a ringing pad the next check would test nothing and the loop below would end at
    // once.
    ASSERT_GT (p.voiceEngine().padLevel (2), 0.03f);
    p.setParameter ("tuneField2", 70.0f);
    // Still the note it was struck with, 64 + 3 = 67. Once it has faded, the new tuning answers
    // with 70 + 3 = 73.
    EXPECT_EQ (p.padNote (2), 67);
    while (p.voiceEngine().padLevel (2) > 0.03f)
        rig.block();
    EXPECT_EQ (p.padNote (2), 73);

    // Chord keys: the selected chord's pads answer with its notes. D major with chromatic
    // resampling is the F major shape on pads 3, 5, 7 moved down 3 semitones.
    p.setParameter ("transpose", 0.0f);
    // Also undoes the edits to fields 2 and 4, so the chord is built on a known set of notes.
    p.loadTuning (0);
    p.setParameter ("midiPlay", 1.0f);
    p.setParameter ("chordTuning", 1.0f);
    p.setParameter ("chordRoot", 2.0f);
    p.setParameter ("chordQuality", 0.0f);
    rig.blocks (60); // lets the strike on pad 2 fade
    // Pads 3, 5 and 7 are tuned to 65, 69 and 72; three semitones down they give 62, 66 and 69,
    // which is D, F sharp and A.
    EXPECT_EQ (p.padNote (3), 62);
    EXPECT_EQ (p.padNote (5), 66);
    EXPECT_EQ (p.padNote (7), 69);
    EXPECT_EQ (p.padNote (1), 62); // not in the chord: its tuned note
    EXPECT_EQ (p.selectedChord().root, 2);

    // A held chord key sets the root of the selected chord.
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    rig.block();
    // Key 64 is an E, and 64 % 12 = 4. It overrides the chordRoot parameter only while held, so
    // the root returns to 2 after the release.
    EXPECT_EQ (p.selectedChord().root, 4);
    rig.midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    rig.block();
    EXPECT_EQ (p.selectedChord().root, 2);
}
