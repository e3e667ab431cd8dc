/*
 * Drives a tuning panel in its own window, with a processor on temporary files, through picking,
 * editing, saving, renaming, deleting and Scala import and export. A test acts on a control, then
 * compares three places that must agree: the processor's parameters, its tuning library with the
 * JSON file behind it, and what the panel shows after refresh(). Dialogs are modal and answer
 * through the message loop, so tests fetch the one in front with frontDialog() after each answer
 * instead of keeping a pointer to the last. The panel can be closed and reopened within a test
 * while the processor lives on.
 */
#include "editor/HandpanLook.h"
#include "editor/TuningPanel.h"
#include "editor/UserGestures.h"

namespace handpan::test
{
namespace
{
// MIDI notes with the Ding first: 50 is D3 and 69 is A4. They must equal the listed tuning "D Kurd
// 9", which several tests select by its item ID 2.
const std::array<int, padCount> dKurd { 50, 57, 58, 60, 62, 64, 65, 67, 69 };
const std::array<int, padCount> studioNotes { 48, 55, 58, 60, 62, 63, 65, 67, 70 };

/** What the drop-down does when the user picks an item, without the detour through the menu. */
void pick (juce::ComboBox& combo, int id)
{
    // The synchronous notification runs the listeners before this returns, so the caller can check
    // the processor on its next line.
    combo.setSelectedId (id, juce::sendNotificationSync);
}

/** The modal dialog now in front, once the message loop has shown it. */
juce::AlertWindow* frontDialog()
{
    flushMessages();
    // The cast gives null both when nothing is modal and when the modal component is something
    // else, such as an open drop-down.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Answers a dialog by the text on its button. The answer may close the dialog and bring up
// another, so callers go back to frontDialog() rather than use the old reference again.
void pressDialogButton (juce::AlertWindow& dialog, const juce::String& text)
{
    // Its buttons take clicks once the window is on the screen.
    waitUntil ([&dialog] { return dialog.isShowing(); });
    for (auto* component : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (component);
            button != nullptr && button->getButtonText() == text)
        {
            click (*button);
            flushMessages(); // the dialog's answer arrives through the message loop
            // Leave the loop at once: the answer may have taken the dialog away, and with it the
            // child list being walked.
            return;
        }
    ADD_FAILURE() << "no button " << text;
}

// Gives each test a fresh processor on its own temporary folder and an open panel on the desktop,
// with helpers that find the panel's children by component ID.
class TuningPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { openPanel(); }

    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave a dialog open. Cancelling it and
        // flushing delivers its callback while the panel still exists, and keeps it out of the
        // next test.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        flushMessages();
        closePanel();
    }

    void openPanel()
    {
        panel = std::make_unique<TuningPanel> (processor());
        panel->setLookAndFeel (&look);
        // The panel needs a window of its own here, because no editor holds it and pop-ups and
        // clicks work on components that are on the screen.
        panel->addToDesktop (0);
        panel->setVisible (true);
    }

    void closePanel()
    {
        // The panel does not own its look, so the link is cut before the panel goes. The null
        // check lets TearDown run after a test that has already closed the panel.
        if (panel != nullptr)
            panel->setLookAndFeel (nullptr);
        panel.reset();
    }

    HandpanProcessor& processor() { return instrument.processor; }
    // Where the processor keeps saved tunings. The file does not exist until the first successful
    // save, which tests use to prove that nothing was written.
    juce::File customFile() { return instrument.folder.getChildFile ("tunings.json"); }

    juce::Component& child (const juce::String& id)
    {
        auto* found = panel->findChildWithID (id);
        if (found == nullptr)
            ADD_FAILURE() << "no child " << id;
        return *found;
    }
    // A cast to a reference throws when the child is of another type, so a changed control fails
    // the test instead of yielding null.
    juce::ComboBox& presetBox() { return dynamic_cast<juce::ComboBox&> (child ("tuning-preset")); }
    juce::ComboBox& pitchBox (int pad)
    {
        return dynamic_cast<juce::ComboBox&> (child (tuningIds[(size_t) pad]));
    }

    juce::Slider& centsSlider (int pad)
    {
        return dynamic_cast<juce::Slider&> (child (centsIds[(size_t) pad]));
    }

    /** The text a slider shows in its value box. */
    static juce::String shownText (juce::Slider& slider)
    {
        // A JUCE slider draws its value in a Label child; reading that label checks the formatted
        // text with its unit, not just the number.
        for (auto* component : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (component))
                return box->getText();
        return {};
    }

    juce::StringArray presetItems()
    {
        juce::StringArray items;
        for (int i = 0; i < presetBox().getNumItems(); ++i)
            items.add (presetBox().getItemText (i));
        return items;
    }

    /** Opens the save dialog with the button, as the user does. */
    juce::AlertWindow* openSaveDialog()
    {
        click (child ("save-tuning"));
        return frontDialog();
    }

    // Types a name and presses Save, but does not check that the save went through. A refusal or a
    // question about replacing stays open in front for the caller to answer.
    void saveAs (const juce::String& name)
    {
        auto* dialog = openSaveDialog();
        if (dialog == nullptr)
        {
            ADD_FAILURE() << "no save dialog";
            return;
        }
        typeInto (*dialog->getTextEditor ("name"), name);
        pressDialogButton (*dialog, "Save");
    }

    // Declaration order matters: members are destroyed in reverse, so the panel goes before the
    // look and the processor it refers to.
    TestProcessor instrument;
    HandpanLook look;
    std::unique_ptr<TuningPanel> panel;
};

TEST_F (TuningPanelTest, ChildrenTextsAndTips)
{
    EXPECT_EQ (panel->getComponentID(), "instrument-tuning");
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 486, 158));
    EXPECT_EQ (presetBox().getBounds(), juce::Rectangle<int> (16, 7, 170, 28));
    EXPECT_EQ (child ("manage-tuning").getBounds(), juce::Rectangle<int> (190, 7, 32, 28));
    EXPECT_EQ (presetBox().getTextWhenNothingSelected(), "Custom tuning");
    EXPECT_TRUE (presetBox().getTooltip().startsWith ("Nine-field handpan tunings."));
    auto& save = dynamic_cast<juce::TextButton&> (child ("save-tuning"));
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> (336, 7, 134, 28));
    EXPECT_EQ (save.getButtonText(), "Save tuning...");

    // The nine fields stand in three columns 155 px apart and three rows 28 px apart. Field 5 is
    // in the third column of the second row: 59 + 2 * 155 = 369 and 43 + 28 = 71.
    EXPECT_EQ (pitchBox (0).getBounds(), juce::Rectangle<int> (59, 43, 62, 25));
    EXPECT_EQ (pitchBox (5).getBounds(), juce::Rectangle<int> (369, 71, 62, 25));
    EXPECT_EQ (pitchBox (7).getBounds(), juce::Rectangle<int> (214, 99, 62, 25));
    EXPECT_EQ (centsSlider (0).getBounds(), juce::Rectangle<int> (124, 43, 40, 25));
    EXPECT_EQ (centsSlider (8).getBounds(), juce::Rectangle<int> (434, 99, 40, 25));
    EXPECT_EQ (child ("concertPitch").getBounds(), juce::Rectangle<int> (228, 7, 102, 28));
    EXPECT_EQ (child ("import-scala").getBounds(), juce::Rectangle<int> (306, 131, 80, 20));
    EXPECT_EQ (child ("export-scala").getBounds(), juce::Rectangle<int> (390, 131, 80, 20));
    EXPECT_TRUE (pitchBox (0).getTooltip().startsWith ("Centre Ding / A. C4 = MIDI 60. Range C1-C7."));
    EXPECT_TRUE (pitchBox (4).getTooltip().startsWith ("Tone field 4. C4 = MIDI 60."));
    for (int pad = 0; pad < padCount; ++pad)
    {
        auto& box = pitchBox (pad);
        // C1 to C7 is six octaves and one note, 6 * 12 + 1 = 73 items. An item's ID is its MIDI
        // note plus one, so C1, note 24, has ID 25; JUCE keeps ID 0 for no selection. The same
        // offset applies wherever a test picks a pitch.
        ASSERT_EQ (box.getNumItems(), 73);
        EXPECT_EQ (box.getItemText (0), "C1");
        EXPECT_EQ (box.getItemId (0), 25);
        EXPECT_EQ (box.getItemText (72), "C7");
    }

    juce::StringArray labels;
    for (auto* component : panel->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (component))
            labels.add (label->getText());
    // The labels are joined in child order, so adding them to the panel in another order also
    // fails here.
    EXPECT_EQ (labels.joinIntoString ("|"),
               "Ding|1 / S|2 / D|3 / F|4 / G|5 / H|6 / J|7 / K|8 / L|Sample retuning  /  C4 "
               "= MIDI 60  /  saved with your project");
}

TEST_F (TuningPanelTest, ShowsTheCurrentTuningAndLoadsAPickedOne)
{
    EXPECT_EQ (presetItems().size(), 17);
    EXPECT_EQ (presetBox().getText(), processor().tuningName());

    // The drop-down is worked by steps from the current item, so the start is asserted first: one
    // step from ID 1 reaches ID 2.
    ASSERT_EQ (presetBox().getSelectedId(), 1);
    ASSERT_TRUE (chooseInDropDown (presetBox(), 1)); // "D Kurd 9"
    EXPECT_EQ (processor().tuningNotes(), dKurd);
    EXPECT_EQ (processor().tuningName(), "D Kurd 9");
    panel->refresh();
    EXPECT_EQ (presetBox().getText(), "D Kurd 9");
    EXPECT_EQ (pitchBox (0).getText(), "D3");
    EXPECT_EQ (pitchBox (8).getText(), "A4");

    writeSnapshotIfAsked (*panel, "tuning-factory");
}

TEST_F (TuningPanelTest, HandEditedPitchTurnsIntoCustomTuningAndBack)
{
    pick (presetBox(), 2);
    panel->refresh();

    // One step up moves the item ID from 61 to 62, which is MIDI note 61.
    ASSERT_TRUE (chooseInDropDown (pitchBox (3), 1)); // tone field 3: C4 becomes C#4
    EXPECT_EQ ((int) processor().value ("tuneField3"), 61);
    panel->refresh();
    // The custom state is the absence of a selection: the ID is 0 and the text is empty, and the
    // user sees the placeholder text instead.
    EXPECT_EQ (presetBox().getSelectedId(), 0);
    EXPECT_EQ (presetBox().getText(), "");
    EXPECT_EQ (presetBox().getTextWhenNothingSelected(), "Custom tuning");
    EXPECT_EQ (pitchBox (3).getText(), "C#4");

    writeSnapshotIfAsked (*panel, "tuning-custom");

    // Stepping back restores the notes, and the name returns with them, because the selection
    // follows from comparing notes and not from the last pick.
    ASSERT_TRUE (chooseInDropDown (pitchBox (3), -1));
    panel->refresh();
    EXPECT_EQ (presetBox().getText(), "D Kurd 9");

    // Notes of another listed tuning select that tuning.
    for (int pad = 0; pad < padCount; ++pad)
        pick (pitchBox (pad), originalNotes[(size_t) pad] + 1);
    // The picks above add one to each note to get its item ID. The listed tuning is recognised
    // once the last of the nine fields matches.
    panel->refresh();
    EXPECT_EQ (presetBox().getText(), "Recorded D minor");
}

TEST_F (TuningPanelTest, ProjectTuningIsListedAfterASeparator)
{
    // A second processor with its own folder stands for another machine: its saved tuning travels
    // in the project state but is not in this processor's library.
    TestProcessor studio;
    ASSERT_TRUE (studio.processor.saveTuning ("Studio tuning", studioNotes));
    for (int pad = 0; pad < padCount; ++pad)
        studio.processor.setParameter (tuningIds[(size_t) pad], (float) studioNotes[(size_t) pad]);
    juce::MemoryBlock project;
    studio.processor.getStateInformation (project);

    // Loading the state brings in the notes together with the name of a tuning that the local
    // library does not list.
    processor().setStateInformation (project.getData(), (int) project.getSize());
    panel->refresh();

    auto& box = presetBox();
    EXPECT_EQ (box.getNumItems(), 18);
    // The 17 listed tunings take indices 0 to 16 and IDs 1 to 17, so the project's item comes next
    // at index 17 with ID 18.
    EXPECT_EQ (box.getItemText (17), "Studio tuning (project)");
    EXPECT_EQ (box.getItemId (17), 18);
    EXPECT_EQ (box.getSelectedId(), 18);
    EXPECT_EQ (box.getText(), "Studio tuning (project)");

    writeSnapshotIfAsked (*panel, "tuning-project");

    // Choosing a listed tuning drops the project item.
    pick (box, 2);
    panel->refresh();
    EXPECT_EQ (box.getNumItems(), 17);
    EXPECT_EQ (box.getText(), "D Kurd 9");
}

TEST_F (TuningPanelTest, OpenListIsNotRefilledWhileNamesStayTheSame)
{
    auto& box = presetBox();
    click (box);
    flushMessages();
    auto* dropDown = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (dropDown, nullptr);
    // The marker is set by ID 1, which is index 0. A refill would write the real name over it, so
    // its survival proves that refresh() left the list alone.
    box.changeItemText (1, "marked"); // shows whether the list was refilled

    for (int tick = 0; tick < 5; ++tick)
        panel->refresh();
    // ID 70 is note 69 on field 2. This changes which tuning is selected, yet must not rebuild a
    // list the user has open.
    pick (pitchBox (2), 70); // notes change, names do not
    panel->refresh();
    EXPECT_EQ (box.getItemText (0), "marked");
    // The same component is still modal, so the open menu was neither closed nor replaced by the
    // refreshes.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), dropDown);
    box.hidePopup();

    // A new name is a real change to the list, so this refresh has to refill it, which wipes the
    // marker.
    ASSERT_TRUE (processor().saveTuning ("Night", processor().tuningNotes()));
    panel->refresh();
    EXPECT_EQ (box.getItemText (0), "Recorded D minor");
    EXPECT_EQ (box.getItemText (17), "Night");
}

TEST_F (TuningPanelTest, AThousandsLongListIsRebuiltOnlyWhenItChanges)
{
    closePanel();
    juce::String text ("[");
    // One below the limit leaves room for exactly one more tuning, which the save near the end of
    // this test uses up.
    for (int i = 0; i < TuningLibrary::maxCustomTunings - 1; ++i)
        text << (i > 0 ? ", " : "") << "{ \"name\": \"Pan " << i
             << "\", \"notes\": [50, 57, 58, 60, 62, 64, 65, 67, 69] }";
    ASSERT_TRUE (customFile().replaceWithText (text + "]"));
    // The file has to be complete before this line, since the library's error and the list are
    // checked without any further loading.
    HandpanProcessor many (customFile(), instrument.folder.getChildFile ("Presets"));
    ASSERT_TRUE (many.tuningLibrary().lastError().isEmpty()) << many.tuningLibrary().lastError();
    TuningPanel longList (many);

    auto& box = dynamic_cast<juce::ComboBox&> (*longList.findChildWithID ("tuning-preset"));
    EXPECT_EQ (box.getNumItems(), 17 + TuningLibrary::maxCustomTunings - 1);
    box.changeItemText (1, "marked"); // shows whether the list was refilled
    for (int tick = 0; tick < 5; ++tick)
        longList.refresh();
    // Besides changing the notes without the list, this makes them differ from the entries written
    // above, so the tuning saved below can be told apart by its notes.
    many.setParameter ("tuneField3", 61.0f); // the notes change, the list does not
    longList.refresh();
    EXPECT_EQ (box.getItemText (0), "marked");

    ASSERT_TRUE (many.saveTuning ("Night", many.tuningNotes())) << many.tuningLibrary().lastError();
    longList.refresh();
    EXPECT_EQ (box.getItemText (0), "Recorded D minor");
    EXPECT_EQ (box.getNumItems(), 17 + TuningLibrary::maxCustomTunings);
    // "Night" was saved from the current notes, with field 3 at 61, so the refreshed box selects
    // it.
    EXPECT_EQ (box.getText(), "Night");
}

TEST_F (TuningPanelTest, SaveStoresTheNotesShownWhenTheDialogOpened)
{
    pick (presetBox(), 2);
    panel->refresh();

    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save handpan tuning");
    // The dialog spells out the notes it will save, Ding first, so the user can see what was
    // captured when it opened.
    EXPECT_TRUE (dialog->getDescription().endsWith (
        "Save these nine tone fields:\nD3  A3  Bb3  C4  D4  E4  F4  G4  A4"))
        << dialog->getDescription();
    auto* name = dialog->getTextEditor ("name");
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getText(), "D Kurd 9");
    writeSnapshotIfAsked (*dialog, "tuning-save-dialog");

    // An edit while the dialog is open is not part of the saved tuning.
    processor().setParameter ("tuneDing", 40.0f);
    // The spaces around the name are trimmed on saving; the library is checked for "Kurd low"
    // below.
    typeInto (*name, "  Kurd low  ");
    pressDialogButton (*dialog, "Save");

    EXPECT_EQ (frontDialog(), nullptr);
    const auto& presets = processor().tuningLibrary().presets();
    ASSERT_EQ (presets.size(), 18u);
    EXPECT_EQ (presets.back().name, "Kurd low");
    // The Ding is still 50 here although the parameter went to 40 while the dialog was open, so
    // the notes came from the moment of opening.
    EXPECT_EQ (presets.back().notes, dKurd);
    EXPECT_TRUE (customFile().loadFileAsString().contains ("\"Kurd low\""));

    // The list shows the new entry after a separator at once.
    EXPECT_EQ (presetItems()[17], "Kurd low");
}

TEST_F (TuningPanelTest, SaveDialogStartsEmptyForACustomTuningAndCancelOrEscapeWritesNothing)
{
    // ID 60 is note 59 on field 1. The result matches no listed tuning, so the dialog has no name
    // to suggest.
    pick (pitchBox (1), 60);
    panel->refresh();

    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "");
    typeInto (*dialog->getTextEditor ("name"), "Never kept");
    pressDialogButton (*dialog, "Cancel");
    EXPECT_EQ (frontDialog(), nullptr);

    dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    typeInto (*dialog->getTextEditor ("name"), "Never kept");
    // Escape has to count as Cancel, even with a valid name already typed.
    pressKeyOn (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));

    EXPECT_EQ (frontDialog(), nullptr);
    // No file at all is the stricter check: a cancelled dialog must not even create an empty
    // library.
    EXPECT_FALSE (customFile().exists());
    EXPECT_EQ (processor().tuningLibrary().presets().size(), 17u);
}

TEST_F (TuningPanelTest, RefusedSaveShowsTheLibraryMessageAndKeepsTheFile)
{
    ASSERT_TRUE (processor().saveTuning ("Kept", studioNotes));
    // The saved text is compared after each refusal, so a refused save that rewrote the file with
    // other content would be noticed.
    const auto before = customFile().loadFileAsString();

    const struct
    {
        juce::String name;
        const char* message;
    } cases[] = { { "", "The Name field is empty. Use a name of 1-48 characters." },
                  { "   ", "The Name field is empty. Use a name of 1-48 characters." },
                  { "d kurd 9", "Choose a custom name; factory tunings cannot be overwritten." } };

    // Each case goes through the full round: the save is refused, the warning is closed, the save
    // dialog returns with the text as typed, and Cancel ends it. Spaces alone count as an empty
    // name, and "d kurd 9" clashes with the factory "D Kurd 9" because case is ignored.
    for (const auto& c : cases)
    {
        saveAs (c.name);
        auto* warning = frontDialog();
        ASSERT_NE (warning, nullptr) << c.name;
        EXPECT_EQ (warning->getName(), "Tuning was not saved");
        EXPECT_TRUE (warning->getDescription().endsWith (c.message)) << warning->getDescription();
        if (c.name == "d kurd 9")
            writeSnapshotIfAsked (*warning, "tuning-save-refused");
        pressDialogButton (*warning, "OK");
        // The dialog comes back with the name as typed, for the user to mend.
        auto* again = frontDialog();
        ASSERT_NE (again, nullptr) << c.name;
        EXPECT_EQ (again->getName(), "Save handpan tuning");
        EXPECT_EQ (again->getTextEditor ("name")->getText(), c.name);
        pressDialogButton (*again, "Cancel");
        EXPECT_EQ (frontDialog(), nullptr);
        EXPECT_EQ (customFile().loadFileAsString(), before) << c.name;
    }

    // The field refuses a 49th character.
    auto* longName = openSaveDialog();
    ASSERT_NE (longName, nullptr);
    typeInto (*longName->getTextEditor ("name"), juce::String::repeatedString ("x", 49));
    // The limit holds in the text field itself, so 49 typed characters leave 48 and an overlong
    // name cannot reach the library from here.
    EXPECT_EQ (longName->getTextEditor ("name")->getText().length(), 48);
    pressDialogButton (*longName, "Cancel");

    // 48 characters are accepted; Return answers Save.
    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    typeInto (*dialog->getTextEditor ("name"), juce::String::repeatedString ("y", 48));
    pressKeyOn (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (frontDialog(), nullptr);
    // 17 factory tunings, "Kept" and the 48-character name make 19.
    EXPECT_EQ (processor().tuningLibrary().presets().size(), 19u);
}

TEST_F (TuningPanelTest, CustomTuningsAreReplacedRenamedAndDeletedAfterAsking)
{
    // Builds the menu afresh on each call, since its enabled items depend on the current
    // selection. An item that is not in the menu counts as disabled.
    const auto menuItemEnabled = [this] (int item)
    {
        const auto menu = panel->manageMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == item)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE (menuItemEnabled (TuningPanel::renameSelected)) << "a factory tuning is selected";

    // Both are saved with the untouched original notes, at indices 17 and 18 behind the factory
    // tunings. The checks below rely on "Studio" being at 17.
    saveAs ("Studio");
    saveAs ("Other");
    ASSERT_EQ (processor().tuningLibrary().presets().size(), 19u);

    // Saving a name that exists asks first; Cancel keeps the saved notes.
    pick (pitchBox (0), 49);
    // Names are compared without regard to case, so "studio" meets the saved "Studio" and brings
    // up the question.
    saveAs ("studio");
    auto* question = frontDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace saved tuning?");
    pressDialogButton (*question, "Cancel");
    EXPECT_EQ (processor().tuningLibrary().presets()[17].notes[0], originalNotes[0]);
    saveAs ("studio");
    pressDialogButton (*frontDialog(), "Replace");
    // Replacing keeps the entry at its index but takes over the new spelling as well as the new
    // notes.
    EXPECT_EQ (processor().tuningLibrary().presets()[17].name, "studio");
    EXPECT_EQ (processor().tuningLibrary().presets()[17].notes[0], 48);

    // Rename the selected custom tuning; a taken name is refused and comes back as typed.
    panel->refresh();
    // With the Ding at 48 the notes match the replaced entry, so it becomes the selected tuning
    // that renaming and deleting act on.
    EXPECT_EQ (presetBox().getText(), "studio");
    ASSERT_TRUE (menuItemEnabled (TuningPanel::renameSelected));
    // Runs the command directly instead of clicking through the pop-up menu; the menu state was
    // checked on its own just before.
    panel->runManageCommand (TuningPanel::renameSelected);
    auto* rename = frontDialog();
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getTextEditor ("name")->getText(), "studio");
    // Clashes with "Other" by ignoring case. The refusal must bring the dialog back with the
    // rejected text, not with the old name.
    typeInto (*rename->getTextEditor ("name"), "OTHER");
    pressDialogButton (*rename, "Rename");
    auto* refused = frontDialog();
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (refused->getName(), "Tuning was not renamed");
    pressDialogButton (*refused, "OK");
    rename = frontDialog();
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getTextEditor ("name")->getText(), "OTHER");
    typeInto (*rename->getTextEditor ("name"), "Low studio");
    pressDialogButton (*rename, "Rename");
    panel->refresh();
    EXPECT_EQ (presetBox().getText(), "Low studio");
    EXPECT_EQ (processor().tuningName(), "Low studio");
    EXPECT_TRUE (customFile().loadFileAsString().contains ("Low studio"));

    // Deleting asks; the pads keep their pitches.
    panel->runManageCommand (TuningPanel::deleteSelected);
    auto* confirm = frontDialog();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Delete tuning?");
    pressDialogButton (*confirm, "Cancel");
    EXPECT_EQ (processor().tuningLibrary().presets().size(), 19u);
    panel->runManageCommand (TuningPanel::deleteSelected);
    pressDialogButton (*frontDialog(), "Delete");
    EXPECT_EQ (processor().tuningLibrary().presets().size(), 18u);
    EXPECT_FALSE (customFile().loadFileAsString().contains ("Low studio"));
    // Deleting takes the entry out of the library and leaves the parameters as they were. Without
    // a listed match the same notes are then shown as a custom tuning.
    EXPECT_EQ (processor().tuningNotes()[0], 48);
    panel->refresh();
    EXPECT_EQ (presetBox().getSelectedId(), 0);
    EXPECT_EQ (processor().tuningName(), "Custom tuning");
}

// The dialog is a window of its own and outlives the panel, so its answer arrives when the panel
// that opened it is already destroyed. It must neither reach into that panel nor save.
TEST_F (TuningPanelTest, DialogAnsweredAfterThePanelIsGoneDoesNothing)
{
    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    typeInto (*dialog->getTextEditor ("name"), "Orphan");
    closePanel();

    pressDialogButton (*dialog, "Save");
    EXPECT_EQ (frontDialog(), nullptr);
    EXPECT_FALSE (customFile().exists());
    EXPECT_EQ (processor().tuningLibrary().presets().size(), 17u);

    // A new panel on the same processor still works.
    openPanel();
    // Shows that the abandoned dialog left nothing behind that would block a later save.
    saveAs ("Second panel");
    EXPECT_EQ (processor().tuningLibrary().presets().back().name, "Second panel");
}
TEST_F (TuningPanelTest, OpeningAndClosingNeverWritesParameters)
{
    // The second pick, note 79 on field 6, leaves a custom tuning. That is the state most easily
    // lost if an opening panel wrote a preset back to the parameters.
    pick (presetBox(), 5);
    pick (pitchBox (6), 80);
    const auto before = processor().state().copyState().toXmlString();
    const auto name = processor().tuningName();

    for (int round = 0; round < 10; ++round)
    {
        closePanel();
        // Flushing between closing and opening lets late messages from the old panel arrive, so a
        // delayed write would show up in the comparison.
        flushMessages();
        openPanel();
    }
    flushMessages();
    // Comparing the whole state as text catches a change to any parameter, not just to the
    // pitches.
    EXPECT_EQ (processor().state().copyState().toXmlString(), before);
    EXPECT_EQ (processor().tuningName(), name);
    EXPECT_EQ (presetBox().getSelectedId(), 0);
}

TEST_F (TuningPanelTest, FineTuningAndConcertPitchAreShownAndTyped)
{
    pick (presetBox(), 2);
    processor().setParameter ("centsDing", 25.0f);
    // The parameter change reaches the sliders through the message loop, so it has to run before
    // the shown text is read.
    pumpMessages (20);
    // Positive values carry a plus sign, zero has none, and decimals appear when needed, as in
    // "-12.5 ct" further down.
    EXPECT_EQ (shownText (centsSlider (0)), "+25 ct");
    EXPECT_EQ (shownText (centsSlider (1)), "0 ct");
    EXPECT_EQ (shownText (dynamic_cast<juce::Slider&> (child ("concertPitch"))), "440.0 Hz");

    typeIntoSlider (centsSlider (3), "-12.5");
    EXPECT_NEAR (processor().value ("centsField3"), -12.5f, 1e-3f);
    EXPECT_EQ (shownText (centsSlider (3)), "-12.5 ct");
    typeIntoSlider (dynamic_cast<juce::Slider&> (child ("concertPitch")), "432");
    EXPECT_NEAR (processor().concertPitch(), 432.0, 1e-3);
    EXPECT_EQ (shownText (dynamic_cast<juce::Slider&> (child ("concertPitch"))), "432.0 Hz");

    // Cents away from the listed tuning make it a custom one.
    panel->refresh();
    // The notes still equal those of ID 2, but the cents are part of the comparison, so the tuning
    // no longer counts as listed.
    EXPECT_EQ (presetBox().getSelectedId(), 0);
    writeSnapshotIfAsked (*panel, "tuning-fine");

    // Saving keeps the cents and lists them in the dialog.
    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    // Cents are written behind a note when they are not zero; the seven untouched fields show the
    // note alone.
    EXPECT_TRUE (dialog->getDescription().endsWith ("D3 +25 ct  A3  Bb3  C4 -12.5 ct  D4  E4  F4  G4  A4"))
        << dialog->getDescription();
    typeInto (*dialog->getTextEditor ("name"), "Kurd fine");
    pressDialogButton (*dialog, "Save");
    const auto& saved = processor().tuningLibrary().presets().back();
    EXPECT_EQ (saved.name, "Kurd fine");
    EXPECT_NEAR (saved.cents[0], 25.0f, 1e-3f);
    EXPECT_NEAR (saved.cents[3], -12.5f, 1e-3f);
    panel->refresh();
    EXPECT_EQ (presetBox().getText(), "Kurd fine");
}

TEST_F (TuningPanelTest, ExportedScalaFilesImportAsTheSameNinePitches)
{
    pick (presetBox(), 2);
    // Spreads the cents from -44 on the Ding to +44 on field 8 in steps of 11, with 0 on field 4,
    // so a swapped field or a lost sign shows after the round trip.
    for (int pad = 0; pad < padCount; ++pad)
        processor().setParameter (centsIds[(size_t) pad], (float) (pad * 11 - 44));
    const auto exported = processor().currentTuning();
    const auto scale = instrument.folder.getChildFile ("kurd.scl");
    // Just the scale file is named; the keyboard mapping is expected beside it under the same base
    // name.
    ASSERT_TRUE (panel->exportScalaFiles (scale));
    ASSERT_TRUE (instrument.folder.getChildFile ("kurd.kbm").existsAsFile());

    // Elsewhere on the pan, the mapping brings the Ding back where it was.
    pick (presetBox(), 6);
    // Another tuning is loaded by now, so the old pitches can come only from the two files. The
    // scale alone holds intervals; the mapping fixes where the Ding lies.
    panel->importScalaFiles ({ scale, instrument.folder.getChildFile ("kurd.kbm") });
    auto* dialog = frontDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Import Scala scale");
    // The scale's description names the tuning; an unnamed one leaves the name to the user.
    EXPECT_EQ (exported.name, "Custom tuning");
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "");
    writeSnapshotIfAsked (*dialog, "tuning-import-dialog");
    typeInto (*dialog->getTextEditor ("name"), "Kurd from Scala");
    pressDialogButton (*dialog, "Save");
    EXPECT_EQ (frontDialog(), nullptr);

    // Unlike saving the current notes, an import also makes the new tuning the current one.
    EXPECT_EQ (processor().tuningName(), "Kurd from Scala");
    EXPECT_EQ (processor().tuningNotes(), exported.notes);
    // Cents are compared with a small tolerance because they pass through text files and a
    // conversion; the notes have to match exactly.
    for (int pad = 0; pad < padCount; ++pad)
        EXPECT_NEAR (processor().tuningCents()[(size_t) pad], exported.cents[(size_t) pad], 0.01f) << pad;
    EXPECT_TRUE (customFile().loadFileAsString().contains ("\"cents\""));
    panel->refresh();
    EXPECT_EQ (presetBox().getText(), "Kurd from Scala");
}

TEST_F (TuningPanelTest, BadScalaFilesAreReportedAndNothingIsSaved)
{
    const auto file = [this] (const char* name, const char* text)
    {
        auto f = instrument.folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    };
    // A valid scale, so that the cases using it fail on the mapping or on the number of files and
    // not on the scale.
    const auto good = file ("good.scl", "good\n2\n3/2\n2/1\n");
    // One case for each kind of refusal, with the exact text shown to the user. In wide.scl a step
    // is 3/1, about 19 semitones, so field 3 lies some 57 above the Ding: from note 50 that would
    // be 107, past C7 at 96.
    const struct
    {
        juce::Array<juce::File> files;
        const char* message;
    } cases[] = {
        { { file ("nocount.scl", "description\n") },
          "The scale file has no count of pitches after its description." },
        { { file ("short.scl", "d\n5\n100.0\n") }, "The scale file announces 5 pitches but holds 1." },
        { { file ("zero.scl", "d\n2\n0/3\n2/1\n") },
          "Pitch 1 of the scale, \"0/3\", is a ratio that is zero or negative." },
        { { file ("wide.scl", "d\n1\n3/1\n") },
          "Field 3 would fall outside the fields' range C1 to C7 with this scale." },
        { { good, file ("bad.kbm", "0\n0\n127\n") },
          "The keyboard mapping needs seven numbers (size, first, last, middle and reference keys, "
          "frequency, "
          "octave degree) before its keys." },
        { { file ("only.kbm", "0\n0\n127\n60\n60\n440\n1\n") },
          "Choose a scale (.scl); a keyboard mapping (.kbm) only places one." },
        { { good, good }, "Choose one scale (.scl) and at most one keyboard mapping (.kbm)." },
    };
    // A known tuning is loaded first, so that a rejected import that had already changed some
    // pitches would alter the state compared at the end.
    pick (presetBox(), 3);
    const auto before = processor().state().copyState().toXmlString();
    for (const auto& c : cases)
    {
        panel->importScalaFiles (c.files);
        auto* warning = frontDialog();
        ASSERT_NE (warning, nullptr) << c.message;
        EXPECT_EQ (warning->getName(), "Scale was not imported");
        EXPECT_TRUE (warning->getDescription().endsWith (c.message)) << warning->getDescription();
        pressDialogButton (*warning, "OK");
        // After a refused import no dialog comes back, unlike after a refused name: there is
        // nothing to mend in a text field.
        EXPECT_EQ (frontDialog(), nullptr);
    }
    // Checked once after the loop: none of the cases may have saved a tuning, not even one with a
    // valid scale among its files.
    EXPECT_FALSE (customFile().exists());
    EXPECT_EQ (processor().state().copyState().toXmlString(), before);
}
} // namespace
} // namespace handpan::test
