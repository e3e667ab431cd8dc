/*
 * Tests undo and redo from the user's side: an edit is made with the mouse, a menu or a preset,
 * then taken back and repeated with keys, and the parameter values are compared. The fixture
 * supplies the drag, the key presses and a map of the parameter values, which lets a test compare
 * whole states. A few keys go through the window system and are awaited; the others are handed
 * straight to the editor and take effect at once.
 */
#include "editor/ShellTestSupport.h"
#include "editor/UserGestures.h"

#include <map>

namespace handpan::test
{
namespace
{
/** What a host sees of the editor's gestures. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    // Counted separately, so that a gesture begun but not ended shows as a difference.
    int begun = 0, ended = 0;
};

struct EditHistoryTest : ::testing::Test, EditorOnScreen
{
    /** A drag upwards over a dial, in several moves, as a hand makes it. */
    void drag (juce::Component& dial, float pixels)
    {
        const auto centre = dial.getLocalBounds().getCentre().toFloat();
        dial.mouseDown (mouseAt (dial, centre));
        // Four moves between one press and one release. For 60 pixels the offsets are 15, 30, 45
        // and 60 upwards, and the history must still see a single step.
        for (int move = 1; move <= 4; ++move)
            dial.mouseDrag (mouseAt (dial, centre.translated (0.0f, -pixels * (float) move / 4.0f)));
        dial.mouseUp (mouseAt (dial, centre.translated (0.0f, -pixels), juce::ModifierKeys::noModifiers));
        flushMessages();
    }

    // Returns whether the editor consumed the key, which is a separate matter from whether a value
    // changed.
    bool press (const juce::KeyPress& key) { return editor->keyPressed (key); }

    static juce::KeyPress ctrl (char letter, bool shift = false)
    {
        return juce::KeyPress (letter,
                               juce::ModifierKeys (juce::ModifierKeys::ctrlModifier |
                                                   (shift ? juce::ModifierKeys::shiftModifier : 0)),
                               0);
    }

    // Keyed by parameter ID, so two maps can be compared as a whole or looked up one parameter at
    // a time.
    std::map<juce::String, float> everyValue()
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = processor.value (ranged->getParameterID());
        return values;
    }

    // Pumps messages in steps of 20 ms until the condition holds, so a fast machine does not wait
    // the full time. The last check after the loop gives the answer, even when the time is 0.
    template <typename Condition>
    static bool within (int milliseconds, Condition condition)
    {
        for (int waited = 0; waited < milliseconds && !condition(); waited += 20)
            pumpMessages (20);
        return condition();
    }
};
} // namespace

TEST_F (EditHistoryTest, OneDragIsOneStepThatTheUndoAndRedoKeysTakeBackAndRepeat)
{
    auto& dial = child ("strike");
    const auto before = processor.value ("strike");
    drag (dial, 60.0f);
    const auto after = processor.value ("strike");
    // The drag has to move the value far beyond the 0.0001 tolerance used below, or an undo that
    // did nothing could pass.
    ASSERT_GT (std::abs (after - before), 1.0f);
    EXPECT_TRUE (editor->editHistory().canUndo());

    // Real keys through the X server: Ctrl+Z takes the whole drag back.
    GestureCounter host;
    // Added after the drag, so the counts below belong to the undo alone.
    processor.addListener (&host);
    keys ("key", "ctrl+z");
    EXPECT_TRUE (within (3000, [&] { return std::abs (processor.value ("strike") - before) < 1.0e-4f; }));
    EXPECT_EQ (host.begun, 1); // the host sees one gesture, as for any edit
    EXPECT_EQ (host.ended, 1);
    // The four moves made one step, so a single undo empties the history.
    EXPECT_FALSE (editor->editHistory().canUndo());

    keys ("key", "ctrl+shift+z");
    EXPECT_TRUE (within (3000, [&] { return std::abs (processor.value ("strike") - after) < 1.0e-4f; }));
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_NEAR (processor.value ("strike"), before, 1.0e-4f);
    EXPECT_TRUE (press (ctrl ('y')));
    EXPECT_NEAR (processor.value ("strike"), after, 1.0e-4f);
    // The listener is a local object and must leave the processor's list before it goes out of
    // scope.
    processor.removeListener (&host);

    // Nothing more to take back or repeat: the keys are still the editor's, and change nothing.
    EXPECT_TRUE (press (ctrl ('y')));
    EXPECT_NEAR (processor.value ("strike"), after, 1.0e-4f);
}

TEST_F (EditHistoryTest, AMenuChoiceAndALoadedSoundAreOneStepEach)
{
    const auto start = everyValue();
    auto& velocity = child<juce::ComboBox> ("velocityCurve");
    ASSERT_TRUE (chooseInDropDown (velocity, 1));
    const auto chosen = everyValue();
    ASSERT_NE (chosen.at ("velocityCurve"), start.at ("velocityCurve"));

    auto& sounds = child<juce::ComboBox> ("instrument-preset");
    // Box IDs start at 1 and factory sounds at 0, so ID 4 loads sound 3.
    sounds.setSelectedId (4, juce::sendNotificationSync);
    flushMessages();
    ASSERT_EQ (processor.loadedFactorySound(), 3);
    const auto loaded = everyValue();

    int changedByLoad = 0;
    for (const auto& [id, value] : loaded)
        changedByLoad += std::abs (value - chosen.at (id)) > 1.0e-4f ? 1 : 0;
    // The load must touch several parameters, or undoing it in one step would prove nothing about
    // grouping.
    ASSERT_GT (changedByLoad, 5);

    EXPECT_TRUE (press (ctrl ('z')));
    // The maps are compared exactly, without a tolerance: undo has to restore the very values that
    // were there.
    EXPECT_EQ (everyValue(), chosen) << "one undo takes back the whole sound";
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_EQ (everyValue(), start);
    // With shift the same letter means redo. Two redos repeat the menu choice and then the sound,
    // in the order they were made.
    EXPECT_TRUE (press (ctrl ('z', true)));
    EXPECT_TRUE (press (ctrl ('z', true)));
    EXPECT_EQ (everyValue(), loaded);
}

TEST_F (EditHistoryTest, WhatTheHostAutomatesIsNotRecordedAndANewEditDropsTheRedo)
{
    auto* gain = processor.state().getParameter ("strike");
    gain->setValueNotifyingHost (0.2f); // automation: no gesture
    flushMessages();
    EXPECT_FALSE (editor->editHistory().canUndo());

    // Two drags make two steps. One undo takes back "human" and leaves it ready to redo, until the
    // next drag on the same dial replaces it.
    drag (child ("strike"), 40.0f);
    drag (child ("human"), 40.0f);
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_TRUE (editor->editHistory().canRedo());
    // A negative distance drags downwards.
    drag (child ("human"), -20.0f);
    EXPECT_FALSE (editor->editHistory().canRedo());
}
} // namespace handpan::test

namespace handpan::test
{
TEST_F (EditHistoryTest, ASavedPresetLoadedAsAWholeStateIsOneStep)
{
    processor.setParameter ("swing", 40.0f);
    ASSERT_TRUE (processor.saveUserPreset ("Swung", processor.presetSnapshot(), false));
    processor.loadPreset (0);
    // Both values are moved after the preset was saved, so loading it has a visible change to make
    // and undo has a distinct state to return to.
    processor.setParameter ("swing", 5.0f);
    processor.setParameter ("gate", 30.0f);
    flushMessages();
    const auto before = everyValue();

    auto& bar = child<PresetBar> ("preset-bar");
    bar.refresh (true);
    // Runs the bar's timer step by hand instead of waiting for it, so the list holds the saved
    // preset before it is chosen.
    bar.timerCallback();
    auto& sounds = child<juce::ComboBox> ("instrument-preset");
    sounds.setSelectedId (SoundNavigator::firstSavedId, juce::sendNotificationSync);
    flushMessages();
    // Shows that the load took place: 5 has become the saved 40. Without this, an unchanged state
    // would pass the comparison below.
    ASSERT_FLOAT_EQ (processor.value ("swing"), 40.0f);

    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_EQ (everyValue(), before);
}
} // namespace handpan::test
