/*
 * Drives the plug-in through a host instance and checks what the host sees: description,
 * parameters, sound, state and factory sounds. Where a reference is needed, a processor created
 * directly in the test supplies the expected ranges, defaults and values, and the two sides are
 * matched by parameter id because the host adds a parameter of its own. Parameter values travel
 * between host and plug-in while blocks run, so rendering a note serves both to obtain audio and
 * to let changes arrive. Each test loads its own instance and checks that it is not null before
 * using it.
 */
#include "plugin/EndToEndFixture.h"
#include "support/HostedPlugin.h"

// The built LV2 bundle loaded the way an LV2 host loads it, through the framework's own LV2 host.

using handpan::test::HostedLv2;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Left + right of a second of audio after a note-on of key at the start. */
std::vector<float> renderNote (juce::AudioPluginInstance& plugin, int key)
{
    // The bus layout has to be settled before prepareToPlay, because JUCE expects layout changes
    // only while a plug-in is not prepared.
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    // The cast applies to rate before the division, so this is integer arithmetic: 48000 / 512
    // gives 93 blocks, or 47616 samples, slightly under a full second.
    for (int block = 0; block < (int) rate / blockSize; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.9f), 0);
        plugin.processBlock (buffer, midi);
        // A non-fatal check, because GoogleTest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a vector.
        EXPECT_TRUE (handpan::test::allFinite (buffer)) << block;
        for (int i = 0; i < blockSize; ++i)
            output.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
    }
    plugin.releaseResources();
    return output;
}
} // namespace

TEST (Lv2Host, DescribesItselfAsAStereoInstrument)
{
    HostedLv2 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    const auto& d = hosted.description;
    EXPECT_EQ (d.pluginFormatName, "LV2");
    EXPECT_EQ (d.fileOrIdentifier, HANDPAN_LV2_URI);
    EXPECT_EQ (d.name, "Kelvo Handpan");
    EXPECT_EQ (d.manufacturerName, "Kelvo Audio");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto& plugin = *hosted.instance;
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin.acceptsMidi());
    // The host lists the factory sounds in an order of its own.
    juce::StringArray programs;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        programs.add (plugin.getProgramName (i));
    // Both lists are sorted by the same case-sensitive rule, so the comparison ignores order but
    // still catches a missing, extra or renamed program.
    programs.sort (false);
    auto expected = handpan::HandpanProcessor::presetNames();
    expected.sort (false);
    EXPECT_EQ (programs, expected);
}

TEST (Lv2Host, ExposesEveryParameterByItsIdWithItsNameRangeAndDefault)
{
    HostedLv2 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    handpan::test::TestProcessor reference;

    // The instrument's parameters and the host's own bypass switch for the "enabled" port.
    EXPECT_EQ (hosted.instance->getParameters().size(), handpan::HandpanProcessor::parameterCount + 1);
    for (auto* parameter : reference.processor.getParameters())
    {
        // The processor hands out base-class pointers; the id and the range are only reachable
        // through RangedAudioParameter.
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (own, nullptr);
        SCOPED_TRACE (own->getParameterID());
        auto* seen = hosted.parameterWithId (own->getParameterID());
        ASSERT_NE (seen, nullptr);
        EXPECT_EQ (seen->getName (128), own->getName (128));
        // LV2 ranges are linear from the minimum to the maximum.
        const auto& range = own->getNormalisableRange();
        // The host's normalised default is turned into real units before comparing, since the
        // plug-in's own range may be skewed and equal normalised values could then mean different
        // settings. For transpose, -12 to 12, a host default of 0.5 becomes -12 + 0.5 * 24 = 0,
        // and the tolerance is 0.024.
        EXPECT_NEAR (range.start + seen->getDefaultValue() * (range.end - range.start),
                     own->convertFrom0to1 (own->getDefaultValue()), 1e-3 * (range.end - range.start));
    }
}

TEST (Lv2Host, ANoteSoundsAtItsPitchAndFollowsTheTransposeParameter)
{
    HostedLv2 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    auto& plugin = *hosted.instance;
    auto* transpose = hosted.parameterWithId ("transpose");
    ASSERT_NE (transpose, nullptr);

    // "Consecutive pads" from key 60: key 61 strikes the first tone field, D4.
    struct Case
    {
        float transposeValue; // normalised, -12 to 12
        int expectedNote;
    };
    // On the range of 24 semitones, 0.5 is no shift and leaves note 62, while 14/24 is -12 + 14 =
    // +2 and moves it to note 64.
    for (auto c : { Case { 0.5f, 62 }, Case { 14.0f / 24.0f, 64 } })
    {
        SCOPED_TRACE (c.expectedNote);
        transpose->setValueNotifyingHost (c.transposeValue);
        const auto output = renderNote (plugin, 61);
        const auto bins = handpan::test::spectrum (output, 4800, 14);
        const auto atPitch =
            handpan::test::peakNear (bins, handpan::test::noteFrequency (c.expectedNote), rate);
        // The expected pitch must stand out eightfold against the semitones on both sides, so a
        // transposition that is off by one step fails.
        for (int neighbour : { c.expectedNote - 1, c.expectedNote + 1 })
            EXPECT_GT (atPitch,
                       8.0f * handpan::test::peakNear (bins, handpan::test::noteFrequency (neighbour), rate))
                << neighbour;
    }
}

TEST (Lv2Host, StateRoundTripsThroughTheHost)
{
    HostedLv2 first;
    ASSERT_NE (first.instance, nullptr) << first.loadError;
    // A float, a choice, a switch, an integer, a tuning note and impact (normalised, linear).
    struct Change
    {
        const char* id;
        float normalised;
    };
    const Change changes[] = { { "human", 0.25f },         { "velocityCurve", 1.0f }, { "ring", 0.0f },
                               { "base", 61.0f / 119.0f }, { "tuneField3", 0.125f },  { "impact", 0.9f } };
    for (auto change : changes)
    {
        auto* parameter = first.parameterWithId (change.id);
        ASSERT_NE (parameter, nullptr) << change.id;
        parameter->setValueNotifyingHost (change.normalised);
    }
    // The host hands the changes to the plug-in with the next blocks.
    renderNote (*first.instance, 61);

    juce::MemoryBlock blob;
    first.instance->getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 0u);

    HostedLv2 second;
    ASSERT_NE (second.instance, nullptr) << second.loadError;
    second.instance->setStateInformation (blob.getData(), (int) blob.getSize());
    // The host learns the restored values from what the plug-in reports while it runs.
    renderNote (*second.instance, 61);
    for (auto* parameter : first.instance->getParameters())
    {
        const auto id = HostedLv2::instrumentId (*parameter);
        if (id.isEmpty())
            continue; // the host's bypass
        auto* restored = second.parameterWithId (id);
        ASSERT_NE (restored, nullptr) << id;
        EXPECT_NEAR (restored->getValue(), parameter->getValue(), 1e-5) << id;
    }
    // The loop above only shows that both instances agree. Comparing with the values set at the
    // start also catches a change that was lost before the state was saved.
    for (auto change : changes)
        EXPECT_NEAR (second.parameterWithId (change.id)->getValue(), change.normalised, 1e-5) << change.id;
}

/** The instrument's parameters that the host shows otherwise than a processor holding that
    factory sound does. */
juce::StringArray differencesFromFactorySound (const HostedLv2& hosted, int sound)
{
    handpan::test::TestProcessor reference;
    reference.processor.loadPreset (sound);
    juce::StringArray differing;
    for (auto* parameter : reference.processor.getParameters())
    {
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& range = own->getNormalisableRange();
        auto* seen = hosted.parameterWithId (own->getParameterID());
        // A parameter the host lacks gets a value far outside ranges such as -12 to 12, so it is
        // reported as differing instead of being dereferenced.
        const auto shown =
            seen != nullptr ? range.start + seen->getValue() * (range.end - range.start) : -1.0e9f;
        const auto held = own->convertFrom0to1 (own->getValue());
        // The tolerance scales with the span, so wide and narrow parameters are judged alike: for
        // transpose it is 0.0024 semitones.
        if (std::abs (shown - held) > 1.0e-4f * (range.end - range.start))
            differing.add (own->getParameterID() + " host " + juce::String (shown) + ", plug-in " +
                           juce::String (held));
    }
    return differing;
}

TEST (Lv2Host, TheHostSeesTheFirstFactorySoundAndOneItChooses)
{
    HostedLv2 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    auto& plugin = *hosted.instance;
    auto settle = [&]
    {
        // Idle time and rendering alternate because a program change needs the message thread to
        // apply it and running blocks to report the new values to the host.
        for (int round = 0; round < 3; ++round)
        {
            handpan::test::runMessageLoop (50);
            renderNote (plugin, 61);
        }
    };

    // A new instance holds "Natural bronze", not the defaults of the plug-in's description.
    settle();
    auto differing = differencesFromFactorySound (hosted, 0);
    EXPECT_TRUE (differing.isEmpty()) << differing.joinIntoString ("\n");

    // The program is looked up by name because the host's order differs from the plug-in's; -1
    // remains if the name is not listed, and the assertion then ends the test.
    int moonlitHall = -1;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == "Moonlit hall")
            moonlitHall = i;
    ASSERT_GE (moonlitHall, 0);
    plugin.setCurrentProgram (moonlitHall);
    settle();
    // Here 3 is the index in the plug-in's own order, which loadPreset takes, and not the host's
    // index found above.
    differing = differencesFromFactorySound (hosted, 3);
    EXPECT_TRUE (differing.isEmpty()) << differing.joinIntoString ("\n");
}

TEST (Lv2Host, BlocksLongerThanTheHostPreparedStaySafe)
{
    HostedLv2 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    auto& plugin = *hosted.instance;
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, 64);

    // Prepared for 64 samples, the plug-in gets blocks just over eight times and then 1024 times
    // that length. The last block returns to 64 to show that output stays finite after the
    // oversized ones.
    for (const auto length : { 64, 513, 65536, 64 })
    {
        juce::AudioBuffer<float> buffer (2, length);
        juce::MidiBuffer midi;
        // The note falls mid-block, so in the long blocks it starts beyond the prepared length: at
        // sample 256 of 513 and 32768 of 65536.
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), length / 2);
        plugin.processBlock (buffer, midi);
        ASSERT_TRUE (handpan::test::allFinite (buffer)) << length;
    }
    plugin.releaseResources();
}
