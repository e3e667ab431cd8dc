/*
 * Follows one rig through both play modes, checking that the technique parameter sets the general
 * choice while a key switch on channel 1 leaves techniqueOn (2) unchanged.
 */
#include "plugin/EndToEndFixture.h"

// Techniques through the whole processor: the parameter reaches the engine, key switches choose
// for the chords of Chord keys too and never play a chord themselves.

using handpan::Technique;
using handpan::test::RealtimeCheck;
using handpan::test::Rig;

TEST (EndToEndTechnique, TheParameterAndKeySwitchesReachTheEngineInBothPlayModes)
{
    Rig rig (256);
    const auto& engine = rig.processor.voiceEngine();
    rig.processor.setParameter ("technique", 1.0f);
    rig.blocks (1);
    EXPECT_EQ (engine.settings().technique, Technique::slap);
    EXPECT_EQ (engine.techniqueOn (1), Technique::slap);

    for (const auto chordKeys : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (chordKeys);
        rig.processor.setParameter ("midiPlay", chordKeys);
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 29, 0.9f), 0); // F1: Thumb
        {
            // The check also spans the rig's own bookkeeping, which allocates nothing here only
            // because no strike starts in this block and output recording is off.
            RealtimeCheck check;
            rig.block();
            EXPECT_EQ (check.allocations(), 0);
            EXPECT_EQ (check.locks(), 0);
        }
        EXPECT_EQ (engine.slotsInUse(), 0) << "a key switch sounds no note and no chord";
        EXPECT_EQ (engine.techniqueOn (1), Technique::thumb);
        EXPECT_EQ (engine.techniqueOn (2), Technique::slap);

        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 0);
        rig.blocks (2);
        EXPECT_GT (engine.slotsInUse(), 0);
        rig.processor.setParameter ("technique", chordKeys > 0.5f ? 0.0f : 1.0f);
        // Silences the chord or note so that the next pass begins with no slots in use, as its
        // zero expectation requires.
        rig.midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
        rig.blocks (1);
    }
    EXPECT_TRUE (rig.finite);
}
