#include "support/HostedPlugin.h"

#include <atomic>
#include <thread>

// Program changes made the way hosts make them, through the framework's VST3 host: the host's view
// of every parameter must follow the factory sound that the plug-in applied.

namespace
{
using handpan::test::HostedVst3;
using handpan::test::runMessageLoop;

constexpr int blockSize = 512;

/** The plug-in's own blob inside a state the host saved (the component's part). */
juce::MemoryBlock componentPart (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return componentPart (hostState);
}

/** The factory sound a blob of the plug-in says it holds (-1 for none or an edited one). */
int savedFactorySound (const juce::MemoryBlock& component)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        return xml->getIntAttribute ("preset", -2);
    return -2;
}

/** What the host shows against what the plug-in saved: the instrument's parameters that differ. */
struct Comparison
{
    juce::StringArray differing;
    int savedProgram = -2;
    float savedStrike = -1.0f;
};

Comparison compareHostWithSavedState (HostedVst3& hosted)
{
    const auto blob = componentState (*hosted.instance); // before anything gives the plug-in time
    handpan::test::TestProcessor saved;
    saved.processor.setStateInformation (blob.getData(), (int) blob.getSize());

    Comparison result;
    result.savedProgram = saved.processor.getCurrentProgram();
    result.savedStrike = saved.processor.value ("strike");
    const auto& seen = hosted.instance->getParameters();
    const auto& own = saved.processor.getParameters();
    for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
        if (std::abs (seen[i]->getValue() - own[i]->getValue()) > 1.0e-6f)
            result.differing.add (own[i]->getName (64) + " host " + juce::String (seen[i]->getValue()) +
                                  ", plug-in " + juce::String (own[i]->getValue()));
    return result;
}

void processBlocks (juce::AudioPluginInstance& plugin, int count)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < count; ++block)
    {
        midi.clear();
        plugin.processBlock (buffer, midi);
    }
}

/** Blocks rendered on a thread of their own, as a host's audio thread renders them. */
void processBlocksOnAudioThread (juce::AudioPluginInstance& plugin, int count)
{
    std::thread audio ([&plugin, count] { processBlocks (plugin, count); });
    audio.join();
}

/** Blocks and idle time, as a host alternates them. */
void settle (juce::AudioPluginInstance& plugin)
{
    for (int round = 0; round < 3; ++round)
    {
        processBlocks (plugin, 4);
        runMessageLoop (40);
    }
}

float programValue (int index)
{
    return (float) index / 11.0f;
}

struct HostProgramTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
        program = hosted.parameterNamed ("Program");
        ASSERT_NE (program, nullptr);
        hosted.instance->enableAllBuses();
        hosted.instance->prepareToPlay (48000.0, blockSize);
    }

    void TearDown() override
    {
        if (hosted.instance != nullptr)
            hosted.instance->releaseResources();
    }

    HostedVst3 hosted;
    juce::AudioProcessorParameter* program = nullptr;
};
} // namespace

TEST_F (HostProgramTest, TheHostSeesEveryParameterAFactorySoundSets)
{
    // Sounds that change many parameters, in an order that also goes back to fewer changes.
    for (int index : { 7, 3, 10, 1, 5 })
    {
        SCOPED_TRACE (index);
        program->setValueNotifyingHost (programValue (index));
        settle (*hosted.instance);
        // The plug-in applies a host's program on its message thread within a poll or two.
        for (int wait = 0; wait < 20 && hosted.instance->getCurrentProgram() != index; ++wait)
            settle (*hosted.instance);

        const auto comparison = compareHostWithSavedState (hosted);
        EXPECT_EQ (comparison.savedProgram, index);
        EXPECT_EQ (comparison.differing.size(), 0) << comparison.differing.joinIntoString ("\n");
        EXPECT_EQ (hosted.instance->getCurrentProgram(), index);
    }
}

TEST_F (HostProgramTest, ProgramAutomatedFromTheAudioThreadReachesTheHostsView)
{
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; block < 60; ++block)
            {
                if (block == 10)
                    program->setValueNotifyingHost (programValue (7));
                if (block == 30)
                    program->setValueNotifyingHost (programValue (4));
                midi.clear();
                hosted.instance->processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            done.store (true);
        });
    while (!done.load())
        runMessageLoop (10);
    audio.join();
    settle (*hosted.instance);

    const auto comparison = compareHostWithSavedState (hosted);
    EXPECT_EQ (comparison.savedProgram, 4);
    EXPECT_EQ (comparison.differing.size(), 0) << comparison.differing.joinIntoString ("\n");
}

TEST_F (HostProgramTest, AStateRestoreAfterRandomAutomationGivesBackTheSavedState)
{
    // As a plug-in validator does it: every parameter, "Program" among them, set in random order,
    // to values on each parameter's own steps (as hosts send them for stepped parameters).
    auto& parameters = hosted.instance->getParameters();
    handpan::test::TestProcessor steps;
    juce::Random random (1729);
    auto automateEverything = [&]
    {
        juce::Array<int> order;
        for (int i = 0; i <= handpan::HandpanProcessor::parameterCount; ++i)
            order.add (i);
        for (int i = order.size() - 1; i > 0; --i)
            order.swap (i, random.nextInt (i + 1));
        for (auto i : order)
        {
            if (i == handpan::HandpanProcessor::parameterCount)
            {
                program->setValueNotifyingHost (programValue (random.nextInt (12)));
                continue;
            }
            auto* onSteps = steps.processor.getParameters()[i];
            onSteps->setValue (random.nextFloat());
            parameters[i]->setValueNotifyingHost (onSteps->getValue());
        }
        settle (*hosted.instance);
    };

    automateEverything();
    const auto before = compareHostWithSavedState (hosted);
    EXPECT_EQ (before.differing.size(), 0) << before.differing.joinIntoString ("\n");
    juce::MemoryBlock saved;
    hosted.instance->getStateInformation (saved);
    juce::Array<float> savedValues;
    for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
        savedValues.add (parameters[i]->getValue());

    automateEverything();
    hosted.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*hosted.instance);

    for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
        EXPECT_NEAR (parameters[i]->getValue(), savedValues[i], 1.0e-6f) << parameters[i]->getName (64);
    const auto after = compareHostWithSavedState (hosted);
    EXPECT_EQ (after.differing.size(), 0) << after.differing.joinIntoString ("\n");
    EXPECT_FLOAT_EQ (after.savedStrike, before.savedStrike);
}

TEST_F (HostProgramTest, SavingRightAfterAProgramChosenWhileRenderingKeepsWhatTheHostSaw)
{
    // A host that renders on its own thread (an offline bounce, a validator) chooses a program
    // there and saves at once: the plug-in leaves the change for its message thread, and the
    // saved state must be what the host sees then. Later the host automates everything, chooses
    // another program, restores and idles: the instrument must come back as the host saw it.
    // The plug-in's message thread may apply the change before the save in a rare round; those
    // rounds prove nothing and are repeated.
    auto& parameters = hosted.instance->getParameters();
    auto* strike = hosted.parameterNamed ("Strike strength");
    ASSERT_NE (strike, nullptr);
    bool waitingAtSave = false;
    for (int round = 0; round < 3 && !waitingAtSave; ++round)
    {
        strike->setValueNotifyingHost (0.3f + 0.1f * (float) round);
        settle (*hosted.instance);

        const auto chosen = 7 - round;
        program->setValueNotifyingHost (programValue (chosen));
        juce::Array<float> seen;
        for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
            seen.add (parameters[i]->getValue());
        juce::MemoryBlock saved;
        hosted.instance->getStateInformation (saved);
        if (savedFactorySound (componentPart (saved)) == chosen)
            continue;
        waitingAtSave = true;

        handpan::test::TestProcessor steps;
        juce::Random random (77);
        for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
        {
            auto* onSteps = steps.processor.getParameters()[i];
            onSteps->setValue (random.nextFloat());
            parameters[i]->setValueNotifyingHost (onSteps->getValue());
        }
        settle (*hosted.instance);
        program->setValueNotifyingHost (programValue (3));

        hosted.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        settle (*hosted.instance);

        juce::StringArray differing;
        for (int i = 0; i < handpan::HandpanProcessor::parameterCount; ++i)
            if (std::abs (parameters[i]->getValue() - seen[i]) > 1.0e-6f)
                differing.add (parameters[i]->getName (64) + " saw " + juce::String (seen[i]) + ", now " +
                               juce::String (parameters[i]->getValue()));
        EXPECT_EQ (differing.size(), 0) << differing.joinIntoString ("\n");
        const auto after = compareHostWithSavedState (hosted);
        EXPECT_EQ (after.differing.size(), 0) << after.differing.joinIntoString ("\n");
    }
    EXPECT_TRUE (waitingAtSave) << "saving applied the waiting program in every round";
}

TEST_F (HostProgramTest, AProgramChosenOnTheHostsOwnThreadIsLoadedWhenTheCallReturns)
{
    // A host that renders on an audio thread of its own chooses programs on its user-interface
    // thread, which inside the plug-in is not the message thread (on Linux that is a thread of
    // the plug-in's own until an editor shows). The host takes the program as loaded when its call
    // returns: by then it must have heard every value, or it takes the values that come later for
    // edits of the program.
    processBlocksOnAudioThread (*hosted.instance, 4);
    for (int index : { 7, 3, 10 })
    {
        SCOPED_TRACE (index);
        program->setValueNotifyingHost (programValue (index));
        const auto comparison = compareHostWithSavedState (hosted); // no idle time in between
        EXPECT_EQ (comparison.savedProgram, index);
        EXPECT_EQ (comparison.differing.size(), 0) << comparison.differing.joinIntoString ("\n");
        processBlocksOnAudioThread (*hosted.instance, 2);
    }
}
