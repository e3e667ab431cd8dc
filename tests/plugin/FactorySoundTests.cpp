/*
 * Loads factory sounds, performance presets and effect presets, then reads the parameters back;
 * the tests render no audio. A sound restores a common base before applying its own changes, so
 * the tests check what it sets, what it resets and what must survive it, such as tuning and
 * transpose. Loading a sound also sets the current program, while a later edit or performance
 * preset clears it. A cleared program is stored as -1 but reported as 0, so tests that expect
 * clearing first load a sound with another number.
 */
#include "support/ProcessorFixture.h"

using handpan::FxPage;
using handpan::HandpanProcessor;
using handpan::test::TestProcessor;

TEST (FactorySounds, NamesAndPrograms)
{
    TestProcessor test;
    auto& processor = test.processor;
    EXPECT_EQ (HandpanProcessor::presetNames().size(), 12);
    EXPECT_EQ (HandpanProcessor::performancePresets().size(), 6);
    EXPECT_EQ (processor.getNumPrograms(), 12);
    EXPECT_EQ (processor.getProgramName (0), "Natural bronze");
    EXPECT_EQ (processor.getProgramName (11), "Slow mandala");
    // Index 12 is one past the last sound; it and -1 give an empty name.
    EXPECT_EQ (processor.getProgramName (12), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (processor.getProgramName (i).isNotEmpty());
}

TEST (FactorySounds, NewInstanceStartsOnTheFirstSound)
{
    TestProcessor test;
    auto& processor = test.processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (processor.value ("tone"), 88.0f);
    EXPECT_FLOAT_EQ (processor.value ("reverb"), 12.0f);
    EXPECT_FLOAT_EQ (processor.value ("compress"), 0.0f);
    EXPECT_FLOAT_EQ (processor.value ("reverbDecay"), 1.2f);
}

TEST (FactorySounds, LaterChangesWinOverTheEffectPresetsBeforeThem)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.loadPreset (3);
    // Reverb amount and decay are the sound's own changes, applied after its effect preset. The
    // pre-delay below is not overridden and keeps the preset's value, so both layers are visible.
    EXPECT_FLOAT_EQ (processor.value ("reverb"), 35.0f);
    EXPECT_NEAR (processor.value ("reverbDecay"), 4.5f, 1e-4);
    EXPECT_FLOAT_EQ (processor.value ("preDelay"), 28.0f); // from "Concert hall"
    EXPECT_EQ (processor.value ("reverbType"), 1.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST (FactorySounds, TheBaseResetsWhatEarlierSoundsChangedButKeepsTheTuning)
{
    TestProcessor test;
    auto& processor = test.processor;
    // Set before two loads, these three values must come through both unchanged.
    processor.setParameter ("tuneField2", 66.0f);
    processor.setParameter ("transpose", 3.0f);
    processor.setParameter ("chordRoot", 7.0f);
    processor.loadPreset (6);
    EXPECT_FLOAT_EQ (processor.value ("dampingAmount"), 48.0f);
    EXPECT_FLOAT_EQ (processor.value ("velocityCurve"), 0.0f);
    // Sound 6 has moved damping to 48 and the velocity curve to 0. Sound 0 must bring back 0 and
    // 1, which shows that loading does not simply build on the previous state.
    processor.loadPreset (0);
    EXPECT_FLOAT_EQ (processor.value ("dampingAmount"), 0.0f);
    EXPECT_FLOAT_EQ (processor.value ("tone"), 88.0f);
    EXPECT_FLOAT_EQ (processor.value ("velocityCurve"), 1.0f);
    EXPECT_FLOAT_EQ (processor.value ("tuneField2"), 66.0f);
    EXPECT_FLOAT_EQ (processor.value ("transpose"), 3.0f);
    EXPECT_FLOAT_EQ (processor.value ("chordRoot"), 7.0f);
}

TEST (FactorySounds, ChordSoundsSetThePerformance)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.loadPreset (9);
    EXPECT_EQ (processor.value ("midiPlay"), 1.0f);
    EXPECT_EQ (processor.value ("chordTuning"), 1.0f);
    EXPECT_EQ (processor.value ("stroke"), 2.0f);
    EXPECT_EQ (processor.value ("arp"), 1.0f);
    EXPECT_EQ (processor.value ("arpPattern"), 3.0f);
    EXPECT_EQ (processor.value ("arpRate"), 4.0f);
    EXPECT_FLOAT_EQ (processor.value ("swing"), 12.0f);
    EXPECT_FLOAT_EQ (processor.value ("reverb"), 25.0f);

    processor.loadPreset (7);
    EXPECT_EQ (processor.value ("driveOn"), 1.0f);
    EXPECT_FLOAT_EQ (processor.value ("driveMix"), 18.0f);
    EXPECT_EQ (processor.value ("delaySync"), 4.0f);
    EXPECT_EQ (processor.value ("reverbType"), 2.0f);
}

// Every parameter that any sound changes is part of the base: after a chord sound, every other
// sound plays single notes again, struck down, as on a fresh instrument.
TEST (FactorySounds, EverySoundSoundsTheSameWhicheverSoundCameBefore)
{
    const int soundCount = HandpanProcessor::presetNames().size();
    // This processor lives through all 144 pairs of sounds and gathers their history, while a new
    // one per sound serves as the reference. A parameter that some sound changes but the base
    // omits would show up as a difference.
    TestProcessor played;
    for (int sound = 0; sound < soundCount; ++sound)
    {
        TestProcessor fresh;
        fresh.processor.loadPreset (sound);
        for (int before = 0; before < soundCount; ++before)
        {
            played.processor.loadPreset (before);
            played.processor.loadPreset (sound);
            for (auto* parameter : played.processor.getParameters())
            {
                // Values are looked up by ID, so a parameter without one stops the test instead of
                // being skipped.
                auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
                ASSERT_NE (withId, nullptr);
                const auto id = withId->getParameterID();
                EXPECT_EQ (played.processor.value (id), fresh.processor.value (id))
                    << id << " of sound " << sound << " after sound " << before;
            }
        }
    }
    // Repeats one pair with literal values: comparing two processors alone would not show whether
    // both are wrong in the same way.
    played.processor.loadPreset (8);
    played.processor.loadPreset (0);
    EXPECT_EQ (played.processor.value ("midiPlay"), 0.0f);
    EXPECT_EQ (played.processor.value ("stroke"), 0.0f);
    EXPECT_EQ (played.processor.value ("chordTuning"), 1.0f);
}

TEST (FactorySounds, InvalidIndicesChangeNothing)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setParameter ("tone", 20.0f);
    // Tries just below the range, just past it and far beyond; none may touch the edited tone.
    for (int index : { -1, 12, 400 })
        processor.loadPreset (index);
    EXPECT_FLOAT_EQ (processor.value ("tone"), 20.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0); // -1 since the edit, reported as 0
}

TEST (FactorySounds, AnEditAfterASoundClearsTheProgram)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.loadPreset (5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    processor.setParameter ("human", 30.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    auto tree = processor.presetSnapshot();
    // The snapshot holds the raw value, which tells a cleared program apart from sound 0;
    // getCurrentProgram reports 0 for both.
    EXPECT_EQ ((int) tree.getProperty ("preset"), -1);

    // The host's way of choosing a program must load the sound as well as set the number, hence
    // the parameter check.
    processor.setCurrentProgram (4);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_EQ (processor.value ("delaySync"), 3.0f); // "Dotted ping-pong"
}

TEST (PerformancePresets, RingOnlyForDryPulseAndTheProgramClears)
{
    TestProcessor test;
    auto& processor = test.processor;
    // Starts from program 2, so that the 0 expected after the performance preset is a real change.
    processor.loadPreset (2);
    processor.loadPerformancePreset (4);
    EXPECT_EQ (processor.value ("ring"), 1.0f);
    EXPECT_EQ (processor.value ("arpPattern"), 5.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0); // performance presets clear the program

    processor.loadPerformancePreset (5);
    // The previous preset switched ring on, so this one must actively switch it off.
    EXPECT_EQ (processor.value ("ring"), 0.0f);
    EXPECT_EQ (processor.value ("arpRate"), 2.0f);
    EXPECT_FLOAT_EQ (processor.value ("gate"), 45.0f);
    EXPECT_EQ (processor.value ("smoothChords"), 1.0f);

    processor.loadPerformancePreset (0);
    EXPECT_EQ (processor.value ("arp"), 0.0f);
    EXPECT_FLOAT_EQ (processor.value ("arpStrength"), 105.0f);

    processor.setParameter ("gate", 60.0f);
    // Valid indices are 0 to 5, so 6 must leave the gate at the value just set.
    processor.loadPerformancePreset (6);
    EXPECT_FLOAT_EQ (processor.value ("gate"), 60.0f);
}

TEST (EffectPresets, PagePresetsResetTheirPageOnly)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setParameter ("tone", 10.0f);
    processor.setParameter ("air", 5.0f);
    processor.setParameter ("toneOn", 0.0f);
    // Belongs to another page and must still be 70 after the tone preset loads.
    processor.setParameter ("compress", 70.0f);
    processor.loadEffectPreset (FxPage::tone, 0);
    EXPECT_FLOAT_EQ (processor.value ("tone"), 72.0f);
    // Air was moved to 5 and must return to 0, and the page that was switched off must be on
    // again: a preset resets its page and enables it.
    EXPECT_FLOAT_EQ (processor.value ("air"), 0.0f);
    EXPECT_EQ (processor.value ("toneOn"), 1.0f);
    EXPECT_FLOAT_EQ (processor.value ("compress"), 70.0f);

    processor.setParameter ("delayOn", 0.0f);
    processor.loadEffectPreset (FxPage::delay, 3);
    EXPECT_EQ (processor.value ("delaySync"), 2.0f);
    EXPECT_FLOAT_EQ (processor.value ("delayTime"), 350.0f);
    EXPECT_FLOAT_EQ (processor.value ("crossfeed"), 20.0f);
    EXPECT_EQ (processor.value ("delayOn"), 1.0f);

    // All three values are set before the invalid load, so a page reset or switch-on done ahead of
    // the index check would be noticed.
    processor.setParameter ("outputOn", 0.0f);
    processor.setParameter ("limiterOn", 0.0f);
    processor.setParameter ("width", 50.0f);
    processor.loadEffectPreset (FxPage::output, 4); // beyond the page's four presets
    EXPECT_EQ (processor.value ("limiterOn"), 0.0f);
    EXPECT_FLOAT_EQ (processor.value ("width"), 50.0f);
}
