/*
 * Pins down the parameter list that hosts and saved states depend on: positions, IDs, names,
 * ranges, defaults, skews and labels. Most tests build a processor, look a parameter up by
 * position or ID and compare it with literals or with the effect table. The switch test works on a
 * parameter of its own, without a processor. The last test goes through the processor's value and
 * setParameter and counts the listener callbacks they cause.
 */
#include "plugin/SwitchParameter.h"
#include "support/ProcessorFixture.h"

using handpan::test::TestProcessor;

namespace
{
// Range and default are in the parameter's own units, not normalised. A parameter inserted in the
// middle of the list shifts the rows after it, which then fail here.
struct Row
{
    // Index into the processor's getParameters(), the order a host sees.
    int position;
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

// A sample of rows from each family, by host position (0-based).
const Row rows[] = {
    { 0, "strike", "Strike strength", 1, 127, 110 },
    { 3, "release", "Note release", 10, 3000, 250 },
    { 4, "velocityCurve", "Velocity response", 0, 2, 1 },
    { 7, "base", "First pad MIDI key", 0, 119, 60 },
    { 8, "transpose", "Transpose whole instrument", -12, 12, 0 },
    { 9, "tempo", "Standalone tempo", 40, 240, 100 },
    { 10, "tone", "Tone High cut", 0, 100, 72 },
    { 42, "reverb", "Reverb Dry / Wet", 0, 100, 16 },
    { 55, "limitRelease", "Output Limiter release", 5, 500, 90 },
    { 56, "toneOn", "Tone enabled", 0, 1, 1 },
    { 62, "limiterOn", "Output enabled", 0, 1, 1 },
    { 63, "driveType", "Drive", 0, 2, 0 },
    { 64, "modType", "Mod", 0, 2, 0 },
    { 65, "reverbType", "Reverb", 0, 2, 0 },
    { 66, "delaySync", "Delay", 0, 6, 0 },
    { 67, "midiPlay", "MIDI play mode", 0, 1, 0 },
    { 69, "chordQuality", "Chord quality", 0, 47, 1 },
    { 70, "chordVoicing", "Chord voicing", 0, 2047, 0 },
    { 71, "chordBass", "Chord bass", 0, 12, 0 },
    { 80, "strumTime", "First-to-last strike time", 0, 400, 60 },
    { 84, "voice1", "Chord voice 1", 0, 1, 1 },
    { 92, "voice9", "Chord voice 9", 0, 1, 1 },
    { 93, "tuneDing", "Ding tuning", 24, 96, 57 },
    { 101, "tuneField8", "Field 8 tuning", 24, 96, 74 },
    { 102, "impact", "Impact", -100, 100, 0 },
    { 103, "sympathy", "Sympathetic resonance", 0, 100, 40 },
    { 104, "technique", "Technique", 0, 6, 0 },
    { 105, "concertPitch", "Concert pitch", 415, 466, 440 },
    { 106, "centsDing", "Ding cents", -50, 50, 0 },
    { 114, "centsField8", "Field 8 cents", -50, 50, 0 },
};
} // namespace

TEST (Parameters, HostOrderRangesAndDefaults)
{
    auto layoutProcessor = std::make_unique<TestProcessor>();
    auto& processor = layoutProcessor->processor;
    const auto& list = processor.getParameters();
    // One more than the last position in the table, 114. A new parameter has to raise this count.
    ASSERT_EQ (list.size(), 115);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[row.position]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, row.maximum);
        // getDefaultValue is normalised, so it is converted back first: 60 in the range 0 to 119
        // is held as about 0.504. The tolerance covers the float round trip.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, 1e-3);
    }
}

TEST (Parameters, SkewsAndEffectRowsFollowTheEffectTable)
{
    TestProcessor test;
    for (const auto& row : handpan::fxParameters())
    {
        auto* parameter = test.processor.state().getParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        // The effect rows follow the ten parameters at positions 0 to 9, so a row with index 3 is
        // expected at position 13.
        EXPECT_EQ (parameter->getParameterIndex(), 10 + row.index) << row.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().skew, row.skew) << row.id;
    }
    // A skew below 1 gives the low end more of the control's travel: in the range 10 to 3000 the
    // default 250 sits at about 0.36 instead of 0.08.
    EXPECT_FLOAT_EQ (test.processor.state().getParameter ("release")->getNormalisableRange().skew, 0.4f);
    EXPECT_FLOAT_EQ (test.processor.state().getParameter ("strumTime")->getNormalisableRange().skew, 0.65f);
}

TEST (Parameters, ChoiceLabels)
{
    TestProcessor test;
    auto* quality =
        dynamic_cast<juce::AudioParameterChoice*> (test.processor.state().getParameter ("chordQuality"));
    ASSERT_NE (quality, nullptr);
    // A choice parameter's value is the index of its label, so changing the order changes what
    // stored values mean. The default of 1 in the table above reads "Minor".
    ASSERT_EQ (quality->choices.size(), 48);
    EXPECT_EQ (quality->choices[0], "Major");
    EXPECT_EQ (quality->choices[1], "Minor");
    EXPECT_EQ (quality->choices[47], "Major seventh add thirteenth");

    auto* bass =
        dynamic_cast<juce::AudioParameterChoice*> (test.processor.state().getParameter ("chordBass"));
    ASSERT_NE (bass, nullptr);
    // Index 0 leaves the bass open, so the notes start at 1: C is 1 and B is 12.
    EXPECT_EQ (bass->choices.joinIntoString (","), "Any bass,C,C#,D,Eb,E,F,F#,G,Ab,A,Bb,B");

    auto* sync =
        dynamic_cast<juce::AudioParameterChoice*> (test.processor.state().getParameter ("delaySync"));
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->choices.joinIntoString (","), "Free time,1/16,1/8,1/8 dotted,1/4,1/4 dotted,1/2");
}

TEST (Parameters, TuningValuesShowTheirNoteNames)
{
    TestProcessor test;
    auto* ding = test.processor.state().getParameter ("tuneDing");
    ASSERT_NE (ding, nullptr);
    struct Case
    {
        int note;
        const char* text;
    };
    // The octave is note / 12 - 1, rounded down: 70 / 12 gives 5, so octave 4, and the remainder
    // 10 is Bb. 24 and 96 are the two ends of the range.
    for (auto c : { Case { 57, "57 / A3" }, Case { 60, "60 / C4" }, Case { 24, "24 / C1" },
                    Case { 70, "70 / Bb4" }, Case { 96, "96 / C7" } })
        EXPECT_EQ (ding->getText (ding->convertTo0to1 ((float) c.note), 100), c.text);
}

TEST (Parameters, SwitchReportsCleanStatesAroundTheThreshold)
{
    kelvo::SwitchParameter parameter ({ "test", 1 }, "Test", false);
    // The checks go through the general parameter interface, the view that a plug-in wrapper has
    // of a parameter.
    juce::AudioProcessorParameter& base = parameter;
    struct Case
    {
        float stored;
        float reported;
    };
    // The threshold itself counts as on: 0.49 reads back as 0 and 0.5 as 1, and a value between
    // the ends, such as 0.73, is never reported as it was stored.
    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.49f, 0.0f }, Case { 0.5f, 1.0f }, Case { 0.73f, 1.0f },
                    Case { 1.0f, 1.0f } })
    {
        base.setValue (c.stored);
        EXPECT_EQ (base.getValue(), c.reported) << c.stored;
    }
    EXPECT_EQ (base.getNumSteps(), 2);
    EXPECT_TRUE (base.isBoolean());
}

namespace
{
// Counts the callbacks a processor sends to its listeners. The counts only add up and are never
// reset, so the order of the checks that read them matters.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};
} // namespace

TEST (Parameters, ValueAndSetParameter)
{
    TestProcessor test;
    auto& processor = test.processor;
    GestureCounter counter;
    processor.addListener (&counter);

    // An unknown ID reads as 0, and setting it is ignored without a gesture or a change notice.
    EXPECT_EQ (processor.value ("noSuchParameter"), 0.0f);
    processor.setParameter ("noSuchParameter", 3.0f);
    EXPECT_EQ (counter.begins + counter.ends + counter.changes, 0);

    processor.setParameter ("release", 1200.0f);
    EXPECT_NEAR (processor.value ("release"), 1200.0f, 0.05f);
    // Exactly one gesture surrounds the set; the 1 relies on the unknown ID above having left the
    // counts at zero.
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    processor.setParameter ("tuneField3", 60.0f);
    EXPECT_EQ (processor.value ("tuneField3"), 60.0f);
    processor.setParameter ("transpose", 40.0f); // clamped by the parameter's range
    EXPECT_EQ (processor.value ("transpose"), 12.0f);

    // The counter is destroyed before the processor, which would otherwise keep a pointer to a
    // listener that is gone.
    processor.removeListener (&counter);
}
