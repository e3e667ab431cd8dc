/*
 * Checks how strikes get their playing technique and how the Gu is struck and released, on an
 * editor in its own X window. Each test works a control, drains the processor's command queue and
 * compares what was queued. Mouse events are handed straight to the component, so their commands
 * can be taken at once; keys travel through the X server and the message loop, so commandsOnce
 * collects those. A command that a test has taken is gone from the queue and must be enqueued
 * again if it is to sound.
 */
#include "editor/PanSurface.h"
#include "editor/ShellTestSupport.h"
#include "editor/TechniquePanel.h"
#include "editor/UserGestures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace handpan::test
{
namespace
{
struct TechniqueEditorTest : ::testing::Test, EditorOnScreen
{
    // The base fixture lifts the pad keys and Shift but not Z and Ctrl, which a failed test could
    // leave down on the shared display. This body runs before the base destructor closes the
    // window.
    ~TechniqueEditorTest() override
    {
        [[maybe_unused]] const auto lifted = std::system ("xdotool keyup z ctrl 2>/dev/null");
    }

    /** Waits until the editor has queued n commands (or ten seconds have passed), then takes them. */
    std::vector<Command> commandsOnce (size_t n)
    {
        std::vector<Command> taken;
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
        // With n at 0 this loop is skipped and just the 60 ms below are listened to, which suits a
        // check that something is not queued.
        while (taken.size() < n && juce::Time::getMillisecondCounter() < giveUp)
        {
            pumpMessages (20);
            for (const auto& c : takeCommands (processor))
                taken.push_back (c);
        }
        pumpMessages (60); // anything more would arrive meanwhile
        // Surplus commands stay in the result, so a caller's exact size check fails on a repeated
        // strike.
        for (const auto& c : takeCommands (processor))
            taken.push_back (c);
        return taken;
    }

    PanSurface& pan() { return child<PanSurface> ("handpan-surface"); }
};
} // namespace

TEST_F (TechniqueEditorTest, TheChooserSetsTheParameterThatPlainStrikesPlay)
{
    auto& chooser = child<juce::ComboBox> ("technique-chooser");
    ASSERT_EQ (chooser.getNumItems(), techniqueCount);
    EXPECT_EQ (chooser.getText(), "Tone");
    // The 3 counts steps from the selected item, not an index or an item ID.
    ASSERT_TRUE (chooseInDropDown (chooser, 3));
    EXPECT_FLOAT_EQ (processor.value ("technique"), 3.0f);
    EXPECT_EQ (chooser.getText(), "Muted");

    processor.setParameter ("technique", 6.0f);
    flushMessages();
    EXPECT_EQ (chooser.getText(), "Knock") << "follows the host";

    // A plain click carries no technique of its own, so the audio thread plays the parameter's.
    auto& surface = pan();
    surface.mouseDown (mouseAt (surface, PanSurface::centre (4)));
    surface.mouseUp (mouseAt (surface, PanSurface::centre (4), {}));
    auto commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_EQ (commands[0].type, Command::padStrike);
    EXPECT_EQ (commands[0].technique, Command::parameterTechnique);

    processor.prepareToPlay (48000.0, 256);
    // takeCommands removed the strike from the queue, so it goes back by hand for the one
    // processed block to play.
    processor.enqueue (commands[0]);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    const auto& engine = processor.voiceEngine();
    ASSERT_EQ (engine.slotsInUse(), 1);
    const auto& takes = processor.sampleBank().recordings[4];
    // The bank may hold no knock for field 4; the engine is then expected to play a tone instead.
    const bool hasKnocks = std::any_of (takes.begin(), takes.end(),
                                        [] (const Recording& r) { return r.technique == Technique::knock; });
    EXPECT_EQ (engine.voice (0).recording->technique, hasKnocks ? Technique::knock : Technique::tone);
}

TEST_F (TechniqueEditorTest, ModifierClicksStrikeTheirTechniqueAndLeaveTheParameter)
{
    processor.setParameter ("technique", 4.0f);
    auto& surface = pan();
    struct Case
    {
        juce::ModifierKeys modifiers;
        int technique;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const Case cases[] {
        { juce::ModifierKeys (left), Command::parameterTechnique },
        { juce::ModifierKeys (left | juce::ModifierKeys::shiftModifier), (int) Technique::slap },
        { juce::ModifierKeys (left | juce::ModifierKeys::altModifier), (int) Technique::ghost },
        { juce::ModifierKeys (left | juce::ModifierKeys::commandModifier), (int) Technique::mute },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.technique);
        // A drag that rolls on to the next field keeps the technique of the click that began it.
        surface.mouseDown (mouseAt (surface, PanSurface::centre (2), c.modifiers));
        surface.mouseDrag (mouseAt (surface, PanSurface::centre (5), c.modifiers));
        surface.mouseUp (mouseAt (surface, PanSurface::centre (5), {}));
        const auto commands = takeCommands (processor);
        // The strikes sit at 0 and 2 of the four commands, so the size is asserted before anything
        // is indexed.
        ASSERT_EQ (commands.size(), 4u);
        EXPECT_EQ (commands[0].pad, 2);
        EXPECT_EQ (commands[0].technique, c.technique);
        EXPECT_EQ (commands[2].type, Command::padStrike);
        EXPECT_EQ (commands[2].pad, 5);
        EXPECT_EQ (commands[2].technique, c.technique);
    }
    EXPECT_FLOAT_EQ (processor.value ("technique"), 4.0f);
    EXPECT_TRUE (surface.getTooltip().contains ("Shift-click: slap"));
}

TEST_F (TechniqueEditorTest, TheGuButtonAndTheZKeyStrikeTheGuAndReleaseIt)
{
    auto& gu = child ("gu-button");
    gu.mouseDown (mouseAt (gu, gu.getLocalBounds().getCentre().toFloat()));
    auto commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::guStrike);
    gu.mouseUp (mouseAt (gu, gu.getLocalBounds().getCentre().toFloat(), {}));
    commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::guRelease);

    editor->grabKeyboardFocus();
    keys ("keydown", "z");
    keys ("keydown", "z"); // auto-repeat
    commands = commandsOnce (1);
    // Two key-downs without a key-up between them must give one strike, or a held Z would
    // retrigger the Gu.
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::guStrike);
    keys ("keyup", "z");
    commands = commandsOnce (1);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::guRelease);

    keys ("key", "ctrl+z");
    for (const auto& c : commandsOnce (0))
        EXPECT_NE (c.type, Command::guStrike) << "Ctrl+Z is the editor's, not the Gu's";
}
} // namespace handpan::test
