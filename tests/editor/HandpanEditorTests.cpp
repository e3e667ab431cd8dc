/*
 * Tests the whole editor window with simulated keys, clicks and rendered pictures. Input travels
 * through the window to the processor, where the tests read it back as queued commands, parameter
 * values or the pending panic flag; in the other direction they set processor values and wait for
 * the editor's periodic refresh to show them. Draining the queue empties it, so each
 * takeCommands() covers what happened since the one before. Where sound is needed, a test calls
 * processBlock itself or runs its own audio thread.
 */
#include "editor/Dialogs.h"
#include "editor/PanelTestSupport.h"
#include "editor/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <malloc.h>
#include <thread>

namespace handpan::test
{
namespace
{
// The processor and editor used throughout come from EditorOnScreen. Tests may close the editor
// and make another, while the processor lives on.
struct HandpanEditorTest : ::testing::Test, EditorOnScreen
{
    /** Lets the editor's 25 Hz refresh run a few times. */
    void refresh() { waitForRefreshes(); }

    juce::Slider& dial (const juce::String& id) { return child<juce::Slider> (id); }

    /** The pixels of the meter's gain-reduction bar in a picture of the editor at its design size. */
    int reductionBarPixels()
    {
        const auto image = snapshot();
        // Counts exact colour matches along a single row, so the result is the bar's width in
        // whole pixels; blended edge pixels do not count. The fixed columns are right only at 1180
        // x 960.
        int lit = 0;
        for (int x = 1080; x < 1160; ++x)
            if (image.getPixelAt (x, MasterMeter::reductionBarY) == handpan::limiting)
                ++lit;
        return lit;
    }

    /** The gold pixels of the master meter's bar in a picture of the editor at its design size. */
    int meterBarPixels()
    {
        const auto image = snapshot();
        int gold = 0;
        // Two neighbouring rows have to be gold, so a line one pixel high is not taken for the
        // bar.
        for (int x = 1080; x < 1160; ++x)
            if (image.getPixelAt (x, 65) == handpan::gold && image.getPixelAt (x, 66) == handpan::gold)
                ++gold;
        return gold;
    }
};

juce::Colour letterBox { 0xff10191c };
} // namespace

TEST_F (HandpanEditorTest, ScalesTheWholeDesignIntoAnyWindowAndLetterBoxesTheRest)
{
    struct Case
    {
        int width, height;
        // The scale is the smaller of width / 1180 and height / 960, and the space left over is
        // split evenly. For 1600 x 960 that is 1.0 with (1600 - 1180) / 2 = 210 on each side.
        float scale, left, top;
    };
    const Case cases[] {
        { 885, 720, 0.75f, 0.0f, 0.0f },    { 1180, 960, 1.0f, 0.0f, 0.0f }, { 1770, 1440, 1.5f, 0.0f, 0.0f },
        { 1600, 960, 1.0f, 210.0f, 0.0f },  // wider than the design: bands left and right
        { 1180, 1200, 1.0f, 0.0f, 120.0f }, // taller: bands above and below
    };
    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        // Child 0 is the canvas holding the whole design; the tests rely on it being the editor's
        // first child.
        const auto canvasArea = editor->getChildComponent (0)->getBoundsInParent();
        EXPECT_EQ (canvasArea,
                   juce::Rectangle<float> (c.left, c.top, 1180.0f * c.scale, 960.0f * c.scale).toNearestInt())
            << c.width << " x " << c.height;

        const auto image = snapshot();
        if (c.left > 0.0f)
        {
            EXPECT_EQ (image.getPixelAt (5, c.height / 2), letterBox);
            EXPECT_EQ (image.getPixelAt (c.width - 5, c.height / 2), letterBox);
        }
        if (c.top > 0.0f)
        {
            EXPECT_EQ (image.getPixelAt (c.width / 2, 5), letterBox);
        }
        // The header's gradient starts at the design's top-left corner, wherever the design sits.
        EXPECT_NE (image.getPixelAt ((int) c.left + 3, (int) c.top + 3), letterBox);
    }

    // This call goes through the size limits, where setSize above sets the size directly. The
    // smallest window is the design at scale 0.75.
    editor->setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_EQ (editor->getWidth(), 885) << "the resize limits hold";
    EXPECT_EQ (editor->getHeight(), 720);
}

TEST_F (HandpanEditorTest, AHeldKeyStrikesOnceAndReleasesTheNoteItStruck)
{
    // Read before the key goes down, because the tuning is changed later in the test.
    const auto struck = processor.padNote (2);
    keys ("keydown", "d");
    refresh();
    keys ("keydown", "d"); // auto-repeat
    refresh();

    // The tuning changes while the key is down; the release still names the note that sounds.
    processor.setParameter ("tuneField2", (float) struck + 2.0f);
    refresh();
    auto commands = takeCommands (processor);
    // Two keydowns without a keyup between them must leave a single strike, or a held key would
    // retrigger at the keyboard's repeat rate.
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::padStrike);
    EXPECT_EQ (commands[0].pad, 2);
    EXPECT_EQ (commands[0].note, struck);
    EXPECT_EQ (commands[0].pitch, struck);
    EXPECT_FLOAT_EQ (commands[0].velocity, 0.8f);

    keys ("keyup", "d");
    refresh();
    commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::keyRelease);
    EXPECT_EQ (commands[0].pad, 2);
    // The field is tuned two semitones higher by now. A release that looked the note up again
    // would name a note that never started and leave the struck one sounding.
    EXPECT_EQ (commands[0].note, struck);
    EXPECT_EQ (commands[0].pitch, -1);
}

TEST_F (HandpanEditorTest, ShiftAStrikesTheDingAndReleasesWhenTheKeyComesUp)
{
    keys ("keydown", "shift+a");
    refresh();
    auto commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::padStrike);
    // The letter keys run along the row from pad 0, with S as 1 and D as 2. Shift must neither
    // block the strike nor keep the keyup from finding its key.
    EXPECT_EQ (commands[0].pad, 0);

    keys ("keyup", "shift+a");
    refresh();
    commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::keyRelease);
    EXPECT_EQ (commands[0].pad, 0);
}

TEST_F (HandpanEditorTest, TwoHeldKeysReleaseSeparately)
{
    keys ("keydown", "s l");
    refresh();
    keys ("keyup", "s");
    refresh();
    auto commands = takeCommands (processor);
    // The queue was not drained after the keydowns, so it holds both strikes followed by the one
    // release.
    ASSERT_EQ (commands.size(), 3u);
    EXPECT_EQ (commands[2].type, Command::keyRelease);
    EXPECT_EQ (commands[2].pad, 1);

    keys ("keyup", "l");
    refresh();
    commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    // L is pad 8. Its release arrives only now, which shows that letting go of S left it held.
    EXPECT_EQ (commands[0].pad, 8);
}

TEST_F (HandpanEditorTest, ClosingTheWindowWhileAKeyIsHeldReleasesItsNote)
{
    const auto struck = processor.padNote (7);
    keys ("keydown", "k");
    refresh();
    // Drains the strike, so whatever is queued afterwards comes from closing the window.
    ASSERT_EQ (takeCommands (processor).size(), 1u);

    close(); // the key is still down

    // The processor outlives its editor, so the queue can still be read. Without this release the
    // note would be held with no window left to end it.
    const auto commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::keyRelease);
    EXPECT_EQ (commands[0].pad, 7);
    EXPECT_EQ (commands[0].note, struck);
}

TEST_F (HandpanEditorTest, AHeldKeyIsReleasedWhenAnotherWindowTakesTheKeyboard)
{
    keys ("keydown", "j");
    refresh();
    ASSERT_EQ (takeCommands (processor).size(), 1u);

    // A click inside the editor keeps the key held: the pan surface takes the focus.
    child ("handpan-surface").grabKeyboardFocus();
    refresh();
    // Focus moved to a child of the same window, which must not count as losing the keyboard.
    EXPECT_TRUE (takeCommands (processor).empty());

    juce::TextEditor elsewhere;
    elsewhere.setBounds (1300, 0, 200, 30);
    showOnDesktop (elsewhere);
    elsewhere.grabKeyboardFocus();
    refresh();
    sendKeys (elsewhere, "keyup", "j"); // the key comes up in the other window
    refresh();

    const auto commands = takeCommands (processor);
    // Exactly one release: losing the focus sends it, and the keyup that goes to the other window
    // must not add a second.
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::keyRelease);
    EXPECT_EQ (commands[0].pad, 6);
    elsewhere.removeFromDesktop();
}

TEST_F (HandpanEditorTest, ADialogOpenedBeforeTheWindowsFirstRefreshKeepsItsKeys)
{
    // The window opened again with a dialog over it at once: the window's first refresh, which
    // gives it the keys, must not take them from the dialog's field.
    close();
    editor = std::make_unique<HandpanEditor> (processor);
    showOnDesktop (*editor);
    dialogs::askForName (*editor, "Save preset", "", "", 40, "Save", [] (const juce::String&) {});
    // A guard object, so the dialog is dismissed even when the ASSERT below leaves the test early.
    // It is destroyed before the fixture's editor, over which the dialog was opened, and the flush
    // lets the dialog's closing messages arrive while that editor still exists.
    struct CloseDialogs
    {
        ~CloseDialogs()
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            flushMessages();
        }
    } closeDialogs;
    // True while some text editor has the focus; the dialog's name field is the one expected here.
    const auto fieldHasKeys = []
    { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; };

    ASSERT_TRUE (waitUntil (fieldHasKeys));
    // The refresh that might take the keys can come after the field first gets them, so the focus
    // is checked again once several refreshes have run.
    waitForRefreshes();
    EXPECT_TRUE (fieldHasKeys());
}

TEST_F (HandpanEditorTest, EscapeStopsSpacePlaysThePhraseAndOtherKeysPassOn)
{
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Stopping raises a flag instead of queuing a command, which is why the queue below holds the
    // phrase start alone.
    EXPECT_TRUE (processor.panicPending());

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    auto commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::phraseStart);

    // Returning false marks the key as unused, so it can travel on to whoever else handles keys,
    // such as the host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q', {}, 'q')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    EXPECT_TRUE (takeCommands (processor).empty());
}

TEST_F (HandpanEditorTest, CtrlFOpensTheSoundSearch)
{
    // Counts the call-out boxes that are direct children of the editor. The search opens some time
    // after the key press, so the count is polled below instead of read at once.
    const auto callOuts = [this]
    {
        int count = 0;
        for (auto* child : editor->getChildren())
            count += dynamic_cast<juce::CallOutBox*> (child) != nullptr ? 1 : 0;
        return count;
    };
    EXPECT_EQ (callOuts(), 0);
    keys ("key", "ctrl+f");
    EXPECT_TRUE (waitUntil ([&] { return callOuts() == 1; }));
    EXPECT_EQ (callOuts(), 1);
    EXPECT_TRUE (takeCommands (processor).empty()) << "Ctrl+F is no strike of field 3";
    closeDialogs();
}

TEST_F (HandpanEditorTest, WhileTheAboutCardIsOpenKeysOnlyCloseIt)
{
    auto& about = child ("instrument-about");
    click (child<juce::Button> ("open-about"));
    ASSERT_TRUE (about.isVisible());

    // Both keys are reported as used although they do nothing on the instrument; the empty queue
    // below confirms that neither a strike nor a phrase slipped past the card.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey))) << "Tab moves the focus";
    EXPECT_TRUE (takeCommands (processor).empty());

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (about.isVisible());
    EXPECT_FALSE (processor.panicPending()) << "the first Escape only closes the card";
    // With the card gone, Escape has its usual meaning again.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (processor.panicPending());
}

TEST_F (HandpanEditorTest, PhraseAndStopButtonsSendTheirCommands)
{
    click (child<juce::TextButton> ("audition-phrase"));
    const auto commands = takeCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].type, Command::phraseStart);

    click (child<juce::TextButton> ("panic"));
    // The flag is checked, not the queue, since stop does not travel as a command.
    EXPECT_TRUE (processor.panicPending());
}

TEST_F (HandpanEditorTest, TabsShowTheirPagesAndARestoredPageIsFollowed)
{
    auto* arpTab = findByText<juce::TextButton> (*editor, "Arpeggiator");
    ASSERT_NE (arpTab, nullptr);
    click (*arpTab);

    EXPECT_EQ (processor.performancePage(), 2);
    EXPECT_TRUE (arpTab->getToggleState());
    // One dial from the page that opened and one from another page, so the test sees both showing
    // and hiding.
    EXPECT_TRUE (dial ("swing").isVisible());
    EXPECT_FALSE (dial ("strike").isVisible());
    EXPECT_TRUE (findByText<juce::ToggleButton> (*editor, "Auto arp")->isVisible());
    EXPECT_FALSE (findByText<juce::ToggleButton> (*editor, "Let ring")->isVisible());

    // The editor is not called here; it finds the changed page number on its next refresh.
    processor.setPerformancePage (1); // as a restored project does
    refresh();
    EXPECT_TRUE (dial ("base").isVisible());
    EXPECT_TRUE (child<juce::ComboBox> ("midiPlay").isVisible());
    EXPECT_FALSE (dial ("swing").isVisible());
    EXPECT_FALSE (arpTab->getToggleState());

    click (child<juce::TextButton> ("tuning-tab"));
    EXPECT_EQ (processor.performancePage(), 3);
    EXPECT_FALSE (dial ("base").isVisible());

    // A new editor opens on the page that was last shown.
    close();
    // The page number is kept by the processor, so it survives the window. No refresh is needed,
    // as the new editor reads it while being built.
    editor = std::make_unique<HandpanEditor> (processor);
    EXPECT_TRUE (child<juce::TextButton> ("tuning-tab").getToggleState());
}

TEST_F (HandpanEditorTest, FirstMidiKeyAndMappingOnlyApplyToNotesWithPads)
{
    struct Case
    {
        float midiPlay, mapping;
        bool baseEnabled, mappingEnabled;
    };
    // The mapping box follows midiPlay alone, while the base dial also needs mapping 1. With
    // midiPlay 0 and mapping 0 the mapping can be changed but the base key has no effect, so only
    // the dial is greyed out.
    const Case cases[] {
        { 0, 1, true, true }, { 0, 0, false, true }, { 1, 1, false, false }, { 1, 0, false, false }
    };
    auto& mappingCombo = child<juce::ComboBox> ("mapping");
    for (const auto& c : cases)
    {
        processor.setParameter ("midiPlay", c.midiPlay);
        processor.setParameter ("mapping", c.mapping);
        refresh();
        EXPECT_EQ (dial ("base").isEnabled(), c.baseEnabled) << c.midiPlay << " " << c.mapping;
        EXPECT_EQ (mappingCombo.isEnabled(), c.mappingEnabled) << c.midiPlay << " " << c.mapping;
    }

    processor.setParameter ("ring", 0.0f);
    refresh();
    EXPECT_TRUE (dial ("release").isEnabled());
    EXPECT_TRUE (dial ("gate").isEnabled());
    // While notes are left to ring, their length is not controlled by release or gate, so both
    // dials are disabled.
    processor.setParameter ("ring", 1.0f);
    refresh();
    EXPECT_FALSE (dial ("release").isEnabled());
    EXPECT_FALSE (dial ("gate").isEnabled());
}

TEST_F (HandpanEditorTest, APerformancePresetTurnsCustomOnceAnyOfItsValuesMoves)
{
    click (*findByText<juce::TextButton> (*editor, "Arpeggiator"));
    auto* presets = &child<juce::ComboBox> ("performance-preset");
    EXPECT_EQ (presets->getTextWhenNothingSelected(), "Performance preset");

    // Item IDs count from 1 and the list of names from 0, so ID 3 is the name at index 2.
    presets->setSelectedId (3, juce::sendNotificationSync);
    refresh();
    EXPECT_EQ (presets->getText(), HandpanProcessor::performancePresets()[2]);
    EXPECT_GT (processor.value ("arp"), 0.5f);

    auto& swing = dial ("swing");
    // Kept so the dial can be put back exactly. Equal values must not be enough to bring the
    // preset's name back once it has been left.
    const auto loaded = swing.getValue();
    swing.setValue (loaded + 1.0, juce::sendNotificationSync);
    refresh();
    EXPECT_EQ (presets->getSelectedId(), 0);
    EXPECT_EQ (presets->getTextWhenNothingSelected(), "Custom performance");

    swing.setValue (loaded, juce::sendNotificationSync);
    refresh();
    EXPECT_EQ (presets->getSelectedId(), 0) << "moving it back does not bring the name back";
}

TEST_F (HandpanEditorTest, AutoArpAlsoSelectsTheArpeggioStrokeAndChordKeys)
{
    click (*findByText<juce::TextButton> (*editor, "Arpeggiator"));
    auto& autoArp = *findByText<juce::ToggleButton> (*editor, "Auto arp");
    // Forces a known starting point, as the click only toggles.
    processor.setParameter ("arp", 0.0f);
    refresh();

    click (autoArp);
    EXPECT_GT (processor.value ("arp"), 0.5f);
    EXPECT_EQ (processor.value ("stroke"), 2.0f);
    EXPECT_EQ (processor.value ("midiPlay"), 1.0f);

    // Moves one of the linked settings away first. If switching off also wrote those settings,
    // this would come back as 1.
    processor.setParameter ("midiPlay", 0.0f);
    click (autoArp);
    EXPECT_LT (processor.value ("arp"), 0.5f);
    EXPECT_EQ (processor.value ("midiPlay"), 0.0f) << "turning it off changes nothing else";
}

TEST_F (HandpanEditorTest, DialsShowTheirUnitsAndReturnToTheirDefaults)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Each row gives a parameter value and the readout it must produce. Values are rounded to
    // whole numbers, 12.4 to "12%", and a plus sign marks positive impact but not zero. Key 60 is
    // C4, and black keys have a fixed spelling: 58 is Bb3, 61 is C#4.
    const Case cases[] {
        { "impact", 25, "+25%" },     { "impact", -40, "-40%" },    { "impact", 0, "0%" },
        { "human", 12.4f, "12%" },    { "release", 250, "250 ms" }, { "strumTime", 60, "60 ms" },
        { "transpose", -2, "-2 st" }, { "strike", 110, "110" },     { "tempo", 100, "100" },
        { "base", 60, "C4 (60)" },    { "base", 58, "Bb3 (58)" },   { "base", 61, "C#4 (61)" },
    };
    for (const auto& c : cases)
    {
        processor.setParameter (c.id, c.value);
        EXPECT_EQ (dial (c.id).getTextFromValue (dial (c.id).getValue()), c.text) << c.id;
    }

    // Double-click returns to the parameter's default in plain units.
    for (const auto* id : { "impact", "release", "base" })
    {
        auto& knob = dial (id);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDoubleClick (mouseAt (knob, centre, juce::ModifierKeys::leftButtonModifier, 2));
        const auto* parameter = processor.state().getParameter (id);
        // The parameter gives its default on the 0 to 1 scale, so it is converted to plain units
        // before the comparison.
        EXPECT_FLOAT_EQ (processor.value (id), parameter->convertFrom0to1 (parameter->getDefaultValue()))
            << id;
    }

    typeIntoSlider (dial ("base"), "C#4 (61)");
    EXPECT_EQ (processor.value ("base"), 61.0f);
    typeIntoSlider (dial ("base"), "nonsense");
    EXPECT_EQ (processor.value ("base"), 61.0f) << "a text that is no key keeps the value";
    // The release dial is disabled while ring is on, so it is switched off before typing into it.
    processor.setParameter ("ring", 0.0f);
    refresh();
    typeIntoSlider (dial ("release"), "400 ms");
    EXPECT_FLOAT_EQ (processor.value ("release"), 400.0f);
    typeIntoSlider (dial ("release"), "fast");
    // Text with no number in it must keep the last value and not fall to zero or to the minimum.
    EXPECT_FLOAT_EQ (processor.value ("release"), 400.0f);
}

// A wheel notch leaves a knob between whole values; its readout still rounds like the host's text
// of the same parameter ("114", "+6%", "70 ms", "2.19 s"), never "113.691".
TEST_F (HandpanEditorTest, EveryKnobReadoutAfterAWheelNotchIsItsParametersOwnText)
{
    int knobs = 0;
    for (auto* parameter : processor.getParameters())
    {
        // The cast is to a reference, so a parameter that carries no ID would throw here instead
        // of being passed over unnoticed.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).getParameterID();
        auto* knob = dynamic_cast<juce::Slider*> (findById (*editor, id));
        // Parameters shown by a switch or a combo box have no slider and are skipped along with
        // the two whole-number dials.
        if (knob == nullptr || id == "transpose" || id == "base") // whole numbers shown with a unit
            continue;
        ++knobs;
        // One uneven notch up and a larger one down, so the knob ends between whole values and
        // away from where it began.
        for (const float notch : { 0.23f, -0.61f })
        {
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = notch;
            const auto centre = knob->getLocalBounds().getCentre().toFloat();
            // mouseAt assumes a pressed left button by default, and a slider ignores the wheel
            // while a button is down, hence noModifiers.
            knob->mouseWheelMove (mouseAt (*knob, centre, juce::ModifierKeys::noModifiers), wheel);
            const auto shown = knob->getTextFromValue (knob->getValue());
            EXPECT_EQ (shown, parameter->getCurrentValueAsText()) << id;
            // Counts the digits right after the point: "2.19 s" gives 2, "113.691" would give 3
            // and fail, and a text without a point gives 0.
            const auto decimals = shown.containsChar ('.') ? shown.fromFirstOccurrenceOf (".", false, false)
                                                                 .initialSectionContainingOnly ("0123456789")
                                                                 .length()
                                                           : 0;
            EXPECT_LE (decimals, 2) << id << ": " << shown;
        }
    }
    // Guards against a loop that finds few knobs and passes for want of work. The 46 fits five
    // effect pages of six dials and two of eight.
    EXPECT_GE (knobs, 10 + 46) << "the performance knobs and every effect knob";
}

// A text box keeps the keys only while the user types in it: Escape or a click beside it gives
// them back to the fields.
TEST_F (HandpanEditorTest, EscapeOrABackgroundClickTakesTheKeysOutOfFindChord)
{
    auto& search = child<juce::TextEditor> ("chord-search");
    // A click through the window, as the framework delivers the user's mouse to its components.
    auto clickAt = [this] (juce::Point<float> canvasPoint)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // Points are given in the design's coordinates; the canvas may be scaled or shifted within
        // the window, so they are converted first.
        const auto at = editor->getLocalPoint (editor->getChildComponent (0), canvasPoint);
        auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        // The release carries no button and comes 50 ms later at the same spot, so the pair reads
        // as one short click and not as a drag.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time + 50);
        pumpMessages (30);
    };
    auto typed = [&] (const char* key)
    {
        keys ("key", key);
        refresh();
    };
    typed ("F12"); // a first real key settles which window of the display has the keyboard
    takeCommands (processor);
    // The box's bounds are relative to the chord library card, whose corner lies at (24, 705) on
    // the canvas; adding it gives a canvas point.
    const auto searchCentre = search.getBounds().getCentre().toFloat() + juce::Point<float> (24.0f, 705.0f);
    const struct
    {
        const char* away;
        // A point left at (0, 0) stands for Escape, which isOrigin() tests below, so no case can
        // use that corner as a real click.
        juce::Point<float> backgroundClick; ///< none for Escape
    } cases[] {
        { "Escape", {} },
        { "the chord library's background", { 24.0f + 1124.0f, 705.0f + 140.0f } },
        { "the window's background", { 660.0f, 400.0f } },
        { "a caption of the effects card", { 678.0f + 60.0f, 363.0f + 130.0f } },
    };
    for (const auto& c : cases)
    {
        clickAt (searchCentre);
        ASSERT_TRUE (search.hasKeyboardFocus (false)) << c.away;
        // Each round starts with an empty box, so the "a" found below was typed in this round.
        search.clear();
        typed ("a");
        EXPECT_EQ (search.getText(), "a") << "typing goes into the box";
        EXPECT_TRUE (takeCommands (processor).empty()) << c.away;

        if (c.backgroundClick.isOrigin())
            typed ("Escape");
        else
            clickAt (c.backgroundClick);
        EXPECT_FALSE (search.hasKeyboardFocus (false)) << c.away;
        // With true, focus on a child of the editor counts too: the keys have to stay in this
        // window, not on one particular component.
        EXPECT_TRUE (editor->hasKeyboardFocus (true)) << c.away;

        keys ("keydown", "s");
        refresh();
        keys ("keyup", "s");
        refresh();
        const auto commands = takeCommands (processor);
        // The release of S may be in the queue as well, so the first command is checked and not
        // the number of them.
        ASSERT_FALSE (commands.empty()) << "S strikes again after " << c.away;
        EXPECT_EQ (commands[0].type, Command::padStrike) << c.away;
        EXPECT_EQ (commands[0].pad, 1) << c.away;
        // Still "a": the S struck a field and was not typed into the box as well.
        EXPECT_EQ (search.getText(), "a") << c.away;
    }
}

// The four cards line up on one inset and carry one heading style; the MIDI page's knobs share one
// row and one size.
TEST_F (HandpanEditorTest, CardsShareOneInsetAndOneHeadingAndTheMidiKnobsOneSize)
{
    auto& pan = child ("handpan-surface");
    auto& performance = child ("performance-card");
    auto& effects = child ("effects");
    auto& chords = child ("chord-library");
    EXPECT_EQ (effects.getX(), performance.getX());
    EXPECT_EQ (effects.getRight(), performance.getRight());
    EXPECT_EQ (chords.getRight(), performance.getRight());
    EXPECT_EQ (chords.getX(), pan.getX());
    EXPECT_EQ (effects.getBottom(), pan.getBottom());

    // Where each card's heading is painted: the box of its gold text in the top-left corner.
    auto headingBox = [] (juce::Component& card)
    {
        // Renders the top-left 200 x 44 pixels of the card at scale 1, so the box is measured from
        // the card's own corner and can be compared between cards.
        const auto image = card.createComponentSnapshot ({ 0, 0, 200, 44 }, true, 1.0f);
        juce::Rectangle<int> box;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The three channel differences are added up, and a sum below 40 counts as gold.
                // This takes in slightly blended edges of the letters, yet leaves out the dark
                // background.
                if (std::abs (c.getRed() - handpan::gold.getRed()) +
                        std::abs (c.getGreen() - handpan::gold.getGreen()) +
                        std::abs (c.getBlue() - handpan::gold.getBlue()) <
                    40)
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
            }
        return box;
    };
    const auto reference = headingBox (pan);
    // If no gold were found at all, empty boxes would match each other and the comparisons below
    // would prove nothing.
    ASSERT_FALSE (reference.isEmpty());
    for (auto* card : { &performance, &effects, &chords })
    {
        const auto box = headingBox (*card);
        // One pixel of play, because the headings begin with different letters. Widths are not
        // compared, as they depend on the text.
        EXPECT_NEAR (box.getX(), reference.getX(), 1) << card->getComponentID();
        EXPECT_NEAR (box.getY(), reference.getY(), 1) << card->getComponentID();
        EXPECT_NEAR (box.getHeight(), reference.getHeight(), 1) << card->getComponentID();
    }

    // The page has to be open, since isShowing() below is false for dials of a hidden page.
    click (child<juce::TextButton> ("midi-tab"));
    const auto first = dial ("base").getBounds();
    for (const auto* id : { "transpose", "tempo" })
    {
        EXPECT_EQ (dial (id).getY(), first.getY()) << id;
        EXPECT_EQ (dial (id).getWidth(), first.getWidth()) << id;
        EXPECT_EQ (dial (id).getHeight(), first.getHeight()) << id;
        EXPECT_TRUE (dial (id).isShowing()) << id;
    }
    // The row's last dial has to end at least 16 pixels before the card's right edge.
    EXPECT_LE (dial ("tempo").getRight(), performance.getWidth() - 16);
}

TEST_F (HandpanEditorTest, StatusLineNamesTheKeysThatReachTheInstrument)
{
    struct Case
    {
        float midiPlay, mapping, base, transpose;
        const char* text;
    };
    // The pads take nine keys in a row from the base key: 60 to 68 is C4 to G#4, and 50 to 58 is
    // D3 to Bb3 even with transpose at 5. For instrument notes the transpose does count: -2 moves
    // A3 - D5 down to G3 - C5.
    const Case cases[] {
        { 1, 0, 60, 0, "CHORD KEYS  /  keyboard octave follows chord register" },
        { 0, 1, 60, 0, "PADS  /  C4 - G#4" },
        { 0, 1, 50, 5, "PADS  /  D3 - Bb3" },
        { 0, 0, 60, 0, "INSTRUMENT NOTES  /  A3 - D5" },
        { 0, 0, 60, -2, "INSTRUMENT NOTES  /  G3 - C5" },
    };
    for (const auto& c : cases)
    {
        processor.setParameter ("midiPlay", c.midiPlay);
        processor.setParameter ("mapping", c.mapping);
        processor.setParameter ("base", c.base);
        processor.setParameter ("transpose", c.transpose);
        // The text is worked out directly from the settings, so no refresh is needed between the
        // cases.
        EXPECT_EQ (StatusLine::statusText (processor.playingSettings(), c.midiPlay > 0.5f), c.text);
    }
}

TEST_F (HandpanEditorTest, MeterShowsMinusInfinityForSilenceAndA46PixelBarAtMinus12Decibels)
{
    auto& meter = child<MasterMeter> ("master-meter");
    refresh();
    EXPECT_EQ (MasterMeter::levelText (processor.outputLevel()), "-inf dB");
    EXPECT_EQ (meterBarPixels(), 0);

    // showLevel takes a linear level, here about 0.251. The widths fit 61 pixels spread over 48
    // dB: 61 * 36 / 48 is 45.75, drawn as 46.
    meter.showLevel (std::pow (10.0f, -12.0f / 20.0f));
    EXPECT_EQ (meterBarPixels(), 46);
    // A level of 2.0 lies about 6 dB over full scale and must stop at the full 61 pixels.
    meter.showLevel (2.0f);
    EXPECT_EQ (meterBarPixels(), 61) << "the bar never leaves its box";
    // Not a number has to read as silence, or a faulty sample could leave an arbitrary bar on the
    // screen.
    meter.showLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (meterBarPixels(), 0);

    // Scaled down, silence still leaves the bar's row without a trace of gold.
    editor->setSize (885, 720);
    const auto image = snapshot();
    // The same area at scale 0.75: columns 1080 to 1160 become 810 to 870, and rows 65 and 66 fall
    // near 49. Scaling blends colours, so a bound on red replaces the exact comparison with gold.
    for (int x = 810; x < 870; ++x)
        for (int y = 47; y < 52; ++y)
            EXPECT_LT (image.getPixelAt (x, y).getRed(), 120) << x << ", " << y;

    struct Case
    {
        float level;
        const char* text;
        // The level in whole tenths of a decibel, so 0.5 gives -60. A level of 0 gives -1000, and
        // 0.00005 still gives -860 although its text already says "-inf dB".
        int reading;
    };
    const Case cases[] { { 0.0f, "-inf dB", -1000 },
                         { 0.00005f, "-inf dB", -860 },
                         { 1.0f, "0.0 dB", 0 },
                         { 0.5f, "-6.0 dB", -60 },
                         { 2.0f, "6.0 dB", 60 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (MasterMeter::levelText (c.level), c.text) << c.level;
        EXPECT_EQ (MasterMeter::reading (c.level), c.reading) << c.level;
    }
}

TEST_F (HandpanEditorTest, AStrikeThatSoundsMovesTheMeter)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    EXPECT_EQ (meterBarPixels(), 0);
    keys ("key", "d");
    refresh();
    // Eight blocks of 512 samples are about 85 ms at 48 kHz, enough for the strike to be taken
    // from the queue and sound. The test renders them itself, on the message thread.
    for (int block = 0; block < 8; ++block)
        processor.processBlock (buffer, midi);
    // The picture changes only when the editor's refresh has fetched the new level from the
    // processor.
    refresh();

    EXPECT_GT (processor.padLevel (2), 0.02f);
    EXPECT_NE (MasterMeter::levelText (processor.outputLevel()), "-inf dB");
    EXPECT_GT (meterBarPixels(), 30) << "a fresh strike reads well above -24 dB";
    processor.releaseResources();
}

TEST_F (HandpanEditorTest, MeterShowsTheLimitersGainReductionWhileItWorks)
{
    // Loud strikes against a low ceiling: the reduction appears as a bar hanging from the right
    // and as "LIMIT -x dB"; quiet strikes leave neither.
    struct Case
    {
        float reduction;
        const char* text;
        int width;
    };
    // A reduction of 0.04 dB would round to 0.0, so neither text nor bar is shown. The widths fit
    // 61 pixels for 12 dB: 61 * 3.14 / 12 is 15.96, hence 16, while 40 dB is held to the full 61.
    const Case cases[] { { 0.0f, "", 0 },
                         { 0.04f, "", 0 },
                         { 3.14f, "LIMIT -3.1 dB", 16 },
                         { 40.0f, "LIMIT -40.0 dB", 61 },
                         { std::numeric_limits<float>::quiet_NaN(), "", 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (MasterMeter::reductionText (c.reduction), c.text) << c.reduction;
        EXPECT_EQ (MasterMeter::reductionWidth (c.reduction), c.width) << c.reduction;
    }

    // Raising the output by 12 dB and lowering the ceiling to -12 dB pushes a full-velocity note
    // far over the limit.
    processor.setParameter ("output", 12.0f);
    processor.setParameter ("ceiling", -12.0f);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    refresh();
    EXPECT_EQ (reductionBarPixels(), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 0);
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock (buffer, midi);
        // The note belongs to the first block alone; left in the buffer, it would be struck again
        // in each of the eight.
        midi.clear();
    }
    refresh();
    EXPECT_GT (processor.limiterReduction(), 3.0f);
    EXPECT_GT (reductionBarPixels(), 10);
    processor.releaseResources();
    // The bar holds the last value drawn, so it takes another refresh to show that the reduction
    // is gone.
    refresh();
    EXPECT_EQ (reductionBarPixels(), 0) << "released: no reduction";
}

TEST_F (HandpanEditorTest, OpensAndClosesAHundredTimesWhileAudioRendersWithoutLeaking)
{
    // The fixture's own window has to go first, so that each window below is newly created and the
    // counts cover those windows alone.
    close();
    processor.prepareToPlay (48000.0, 256);
    // Written by this thread and read by the audio thread, hence atomic.
    std::atomic<bool> running { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running)
            {
                processor.processBlock (buffer, midi);
                // A block of 256 samples lasts about 5.3 ms at 48 kHz, so a pause of 2 ms keeps
                // rendering faster than real time while leaving the processor free for the message
                // loop.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    const auto cycle = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            // Owned by this scope, so each window is deleted at the end of its round while audio
            // is still rendering.
            std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
            showOnDesktop (*window);
            window->keyPressed (juce::KeyPress ('f', {}, 'f'));
            // Every tenth window stays for 60 ms, longer than the 40 ms between refreshes at 25
            // Hz; the others close after about 5 ms, usually before their first refresh. Both
            // kinds of closing are covered.
            pumpMessages (i % 10 == 0 ? 60 : 5);
            window->removeFromDesktop();
        }
        // Messages still waiting may hold memory or components, so they are delivered before
        // anything is counted.
        flushMessages();
    };

    cycle (10); // fills the framework's caches (fonts, images, look-and-feel)
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    // The C library's count of allocated bytes in use. It covers the whole process, including the
    // audio thread, so the comparison below needs some slack.
    const auto heapBefore = mallinfo2().uordblks;
    cycle (100);
    // Both readings are unsigned and are made signed below, so a heap that shrank gives a negative
    // difference and not a huge one. The limit of 1 MiB over 100 windows leaves about 10 KB for
    // each.
    const auto heapAfter = mallinfo2().uordblks;

    running = false;
    // The thread uses the processor and locals of this test, so it has to end before the processor
    // is released. Destroying a thread that was not joined would also terminate the program, so
    // nothing above may leave the test early.
    audio.join();
    processor.releaseResources();

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    // A hundred leaked editors would hold many megabytes (every panel, control and attachment);
    // what the allocator keeps for itself stays far below.
    EXPECT_LT ((long long) heapAfter - (long long) heapBefore, 1024 * 1024);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
} // namespace handpan::test
