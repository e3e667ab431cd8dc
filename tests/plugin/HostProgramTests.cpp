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

/** The plug-in's own blob inside the host's saved state (the component's part). */
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, component;
    plugin.getStateInformation (hostState);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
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
    handpan::test::TestProcessor saved;
    const auto blob = componentState (*hosted.instance);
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
