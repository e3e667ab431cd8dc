/*
 * Loads the built VST3 bundle and compares what a host sees with the instrument's own processor,
 * built directly as a reference. The tests cover the description, the parameter list and step
 * counts, audio processing and the saved state. Each one creates its own hosted instance and stops
 * with the load error if there is none. The state tests save from one instance and restore into
 * another, and withComponentState edits the saved blob in between.
 */
#include "support/HostedPlugin.h"

#include <functional>

// The built VST3 bundle loaded the way a host loads it, through the framework's own VST3 host.

namespace
{
using HostedPlugin = handpan::test::HostedVst3;
} // namespace

TEST (PluginHost, DescribesItselfAsAStereoInstrument)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    const auto& d = hosted.description;
    EXPECT_EQ (d.name, "Kelvo Handpan");
    EXPECT_EQ (d.manufacturerName, "Kelvo Audio");
    // A literal, so a change of the plug-in's version has to be made here too.
    EXPECT_EQ (d.version, "5.2.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.category, "Instrument|Sampler");
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto& plugin = *hosted.instance;
    // The description and the loaded instance report their channels separately, so both are
    // checked.
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
}

TEST (PluginHost, ExposesTheInstrumentsParametersFirstAndInOrder)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    handpan::test::TestProcessor reference;

    const auto& hostedParameters = hosted.instance->getParameters();
    const auto& ownParameters = reference.processor.getParameters();
    ASSERT_EQ (ownParameters.size(), handpan::HandpanProcessor::parameterCount);
    // The wrapper appends its MIDI-controller proxies after the instrument's own parameters.
    ASSERT_GE (hostedParameters.size(), handpan::HandpanProcessor::parameterCount);

    // Only the instrument's own range is compared, since both lists share the same index there.
    for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
    {
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (ownParameters[i]);
        auto* seen = hostedParameters[i];
        ASSERT_NE (own, nullptr);
        SCOPED_TRACE (own->getParameterID());
        EXPECT_EQ (seen->getName (128), own->getName (128));
        EXPECT_NEAR (seen->getDefaultValue(), own->getDefaultValue(), 1e-5);
        // Both ends and a point between them, so that a differing range, skew or text format shows
        // up.
        for (auto normalised : { 0.0f, 0.37f, 1.0f })
            EXPECT_EQ (seen->getText (normalised, 128), own->getText (normalised, 128));
    }
    // Fixed names at fixed positions: the loop above compares two builds of the same list and
    // would still pass if both were reordered together.
    EXPECT_EQ (hostedParameters[9]->getName (128), "Standalone tempo");
    EXPECT_EQ (hostedParameters[102]->getName (128), "Impact");
    EXPECT_EQ (hostedParameters[104]->getName (128), "Technique");
    EXPECT_EQ (hostedParameters[105]->getName (128), "Concert pitch");
    // 0.75 of the range -50 to 50 is -50 + 75, so +25.
    EXPECT_EQ (hostedParameters[106]->getText (0.75f, 128), "+25 ct");
}

TEST (PluginHost, IntegerChoiceAndSwitchParametersReportTheirSteps)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    handpan::test::TestProcessor reference;
    const auto& seen = hosted.instance->getParameters();
    const auto& own = reference.processor.getParameters();
    ASSERT_GE (seen.size(), handpan::HandpanProcessor::parameterCount);

    // The VST3 step count as the framework's host turns it into a number of steps: a count of 0
    // (continuous) reads as the default number of steps.
    auto stepCount = [] (const juce::AudioProcessorParameter& parameter)
    {
        const auto steps = parameter.getNumSteps();
        // VST3 counts the steps between values, not the values: 120 values of "base" give 119, and
        // the two states of a switch give 1.
        return steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps - 1;
    };
    // Looks the ID up in the instrument's own list; the index also holds for the hosted list
    // because the instrument's parameters come first there, in the same order. -1 means not found
    // and is caught before it is used as an index.
    auto hostIndexOf = [&own] (const juce::String& id)
    {
        for (int i = 0; i < own.size(); ++i)
            if (dynamic_cast<juce::AudioProcessorParameterWithID*> (own[i])->getParameterID() == id)
                return i;
        return -1;
    };

    struct Case
    {
        const char* id;
        int steps;
    };
    // The number is maximum minus minimum for whole-number parameters (96 - 24 = 72 for
    // "tuneDing"), the number of choices minus one for lists, and 0 for continuous ones.
    for (auto c : { Case { "base", 119 }, Case { "transpose", 24 }, Case { "tuneDing", 72 },
                    Case { "chordVoicing", 2047 }, Case { "chordOctave", 4 }, Case { "ring", 1 },
                    Case { "limiterOn", 1 }, Case { "voice9", 1 }, Case { "velocityCurve", 2 },
                    Case { "chordQuality", 47 }, Case { "delaySync", 6 }, Case { "strike", 0 },
                    Case { "reverbDecay", 0 }, Case { "impact", 0 } })
    {
        const auto index = hostIndexOf (c.id);
        ASSERT_GE (index, 0) << c.id;
        EXPECT_EQ (stepCount (*seen[index]), c.steps) << c.id;
        EXPECT_EQ (seen[index]->isDiscrete(), c.steps > 0) << c.id;
    }

    // Every parameter: the float ones stay continuous, every other one shows all its values.
    for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
    {
        // The kind is read from the instrument's own parameter type, so a new parameter is covered
        // without a new case above.
        const bool continuous = dynamic_cast<juce::AudioParameterFloat*> (own[i]) != nullptr;
        EXPECT_EQ (stepCount (*seen[i]), continuous ? 0 : own[i]->getNumSteps() - 1) << own[i]->getName (64);
    }
}

TEST (PluginHost, ProcessesBlocks)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    auto& plugin = *hosted.instance;
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 50 blocks are about 0.53 s. The note starts at sample 522 and is released at 15360, so the
    // run covers silence, a held note and its release.
    for (int block = 0; block < 50; ++block)
    {
        // The buffer is reused, and an event left in it would be sent again with the next block.
        midi.clear();
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 10);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 62), 0);
        plugin.processBlock (buffer, midi);
        // A fatal check, so the block number reported is the first bad one.
        ASSERT_TRUE (handpan::test::allFinite (buffer)) << block;
    }
    plugin.releaseResources();
}

TEST (PluginHost, BlocksLongerThanTheHostPreparedStaySafe)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    auto& plugin = *hosted.instance;
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 64);

    // The prepared size, one just above a power of two, one 1024 times the prepared size, then the
    // prepared size again to see that normal blocks still work afterwards.
    for (const auto length : { 64, 513, 65536, 64 })
    {
        juce::AudioBuffer<float> buffer (2, length);
        juce::MidiBuffer midi;
        if (length == 65536)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), length / 2);
        plugin.processBlock (buffer, midi);
        ASSERT_TRUE (handpan::test::allFinite (buffer)) << length;
        if (length == 65536) // played in pieces, the note still starts where it was sent
        {
            // No note was sent before this one, so the first half has to be silent: a note moved
            // to the start of the block would sound here.
            EXPECT_LT (buffer.getMagnitude (0, length / 2), 1.0e-4f);
            // 4096 samples are about 85 ms at 48 kHz, which leaves room for latency and the
            // attack.
            EXPECT_GT (buffer.getMagnitude (length / 2, 4096), 0.01f);
        }
    }
    plugin.releaseResources();
}

TEST (PluginHost, StateRoundTripsThroughTheHost)
{
    HostedPlugin first;
    ASSERT_NE (first.instance, nullptr) << first.loadError;
    auto& plugin = *first.instance;
    const auto& list = plugin.getParameters();
    // A spread of kinds: a float, a choice, a switch, an integer, a tuning note and impact.
    struct Change
    {
        int index;
        float normalised;
    };
    // The stepped values fall on real steps, so rounding does not move them: 60 / 119 is key 60,
    // and 0.125 of the range 24 to 96 is note 33.
    const Change changes[] = { { 1, 0.25f },          { 4, 1.0f },    { 5, 0.0f },
                               { 7, 60.0f / 119.0f }, { 93, 0.125f }, { 102, 0.9f } };
    for (auto change : changes)
        list[change.index]->setValueNotifyingHost (change.normalised);

    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 0u);

    HostedPlugin second;
    ASSERT_NE (second.instance, nullptr) << second.loadError;
    second.instance->setStateInformation (blob.getData(), (int) blob.getSize());
    const auto& restored = second.instance->getParameters();
    // Every parameter is compared, so one that was not changed but moves during the restore is
    // found too.
    for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
        EXPECT_NEAR (restored[i]->getValue(), list[i]->getValue(), 1e-6) << list[i]->getName (64);
    // The loop would also pass if the change had never taken effect in the first instance; the
    // literal rules that out.
    EXPECT_NEAR (restored[102]->getValue(), 0.9f, 1e-6);

    // A foreign blob changes nothing.
    const char junk[] = "junk";
    // sizeof counts the terminating zero, so five bytes are passed.
    second.instance->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_NEAR (restored[102]->getValue(), 0.9f, 1e-6);
}

namespace
{
/** The host's state blob with the component's own state (the part the plug-in wrote) changed. */
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlob,
                                      const std::function<void (juce::MemoryBlock&)>& change)
{
    // The host's blob is XML in binary form, with the component's state as base64 text in an
    // IComponent element. If either is missing the result is an empty block.
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock state;
    state.fromBase64Encoding (component->getAllSubText());
    change (state);
    // The old text has to go first; otherwise the element would hold the old and the new state one
    // after the other.
    component->deleteAllTextElements();
    component->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}
} // namespace

TEST (PluginHost, StateWhoseFrameworkTrailerClaimsTooMuchStillRestoresSafely)
{
    // The wrapper ends the state with its own trailer: eight zero bytes, its private data, the
    // private data's length (64 bits) and "JUCEPrivateData". A damaged length made the wrapper
    // read before the start of the blob.
    constexpr size_t identifierBytes = 15, lengthBytes = 8;

    HostedPlugin first;
    ASSERT_NE (first.instance, nullptr) << first.loadError;
    auto& plugin = *first.instance;
    auto* human = plugin.getParameters()[1];
    human->setValueNotifyingHost (0.25f);
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);

    const auto claimLength = [] (juce::uint64 claimed)
    {
        // Captured by value, because the returned function runs after claimLength has ended.
        return [claimed] (juce::MemoryBlock& state)
        {
            // Both checks come before the write, so the bytes replaced are really the length
            // field. A failure leaves the state as it was, since ASSERT returns from this function
            // only.
            ASSERT_GT (state.getSize(), identifierBytes + lengthBytes);
            ASSERT_EQ (
                juce::String (static_cast<const char*> (state.getData()) + state.getSize() - identifierBytes,
                              identifierBytes),
                "JUCEPrivateData");
            const auto littleEndian = juce::ByteOrder::swapIfBigEndian (claimed);
            // The length field ends where the 15-character identifier begins, so it starts 23
            // bytes before the end, stored in little-endian order.
            state.copyFrom (&littleEndian, state.getSize() - identifierBytes - lengthBytes, lengthBytes);
        };
    };

    // The last value has all bits set: added to another size it wraps around, and read as a signed
    // number it is -1.
    for (const auto claimed : { (juce::uint64) 100000, (juce::uint64) 1 << 62, ~(juce::uint64) 0 })
    {
        SCOPED_TRACE (claimed);
        // A new instance for each length, so that a value restored in an earlier round cannot make
        // this one pass.
        HostedPlugin second;
        ASSERT_NE (second.instance, nullptr) << second.loadError;
        const auto crafted = withComponentState (blob, claimLength (claimed));
        ASSERT_FALSE (crafted.isEmpty());
        second.instance->setStateInformation (crafted.getData(), (int) crafted.getSize());
        // The instrument's own document comes first in the blob and still restores.
        EXPECT_NEAR (second.instance->getParameters()[1]->getValue(), 0.25f, 1e-6);
    }

    // Only a trailer, too short to hold its own length field, is ignored as well.
    HostedPlugin third;
    ASSERT_NE (third.instance, nullptr) << third.loadError;
    const auto before = third.instance->getParameters()[1]->getValue();
    const auto bare = withComponentState (blob,
                                          [] (juce::MemoryBlock& state)
                                          {
                                              // Leaves 23 bytes: eight zero bytes and the
                                              // identifier, with no document of the instrument in
                                              // front.
                                              state.setSize (0);
                                              const juce::uint64 zero = 0;
                                              state.append (&zero, sizeof (zero));
                                              state.append ("JUCEPrivateData", identifierBytes);
                                          });
    third.instance->setStateInformation (bare.getData(), (int) bare.getSize());
    // There is nothing to restore, so the value has to be exactly the one read before, without a
    // tolerance.
    EXPECT_EQ (third.instance->getParameters()[1]->getValue(), before);
}
