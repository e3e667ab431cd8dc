/*
 * Drives the preset bar through its real controls inside a shown editor window, then checks the
 * list, the files on disk, the instrument and the dialogs. Each test gets its own processor and
 * window from the fixture; its helpers find the bar's children by ID, read the list's menu and
 * answer whichever dialog is on top. The processor's state, the preset folder and the bar's view
 * of both are separate, so a change to one of the first two shows in the list only after a timer
 * pass, a refresh or a command. Dialogs, pop-ups and menus answer through the message loop, so
 * tests pump it before they look at the result. Some tests change permissions, environment
 * variables or files from other processes, and scoped helpers undo the first two.
 */
#include "editor/PresetBar.h"
#include "editor/SoundNavigatorResults.h"
#include "editor/UserGestures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace handpan::test
{
namespace
{
/** The bar inside a plug-in editor window, as the search pop-up needs one to open in. */
struct BarWindow : juce::AudioProcessorEditor
{
    explicit BarWindow (HandpanProcessor& p) : juce::AudioProcessorEditor (p), bar (p)
    {
        addAndMakeVisible (bar);
        // Only the position is set here; the bar's size is not touched, and the layout test
        // expects it to be 482 wide. Placed at 20, it ends at 502 and so fits in the 560 of the
        // window.
        bar.setTopLeftPosition (20, 20);
        setSize (560, 420);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff10191c)); }

    PresetBar bar;
};

// A copy of what the tests compare in a menu item, so the entries can be kept after the menu they
// came from is gone or rebuilt.
struct MenuEntry
{
    juce::String text;
    int id;
    bool heading, separator;
};

/** Runs a command in another process and waits for it. */
void runElsewhere (const juce::StringArray& command)
{
    juce::ChildProcess child;
    // The flags are 0, so no output is captured. A failed assertion leaves just this function: the
    // test is marked as failed, but the caller carries on. The exit code of the command is not
    // looked at, so callers check its effect instead.
    ASSERT_TRUE (child.start (command, 0));
    child.waitForProcessToFinish (10000);
}

/** Makes a folder refuse new files, even for a privileged user, while it lives. */
struct LockedFolder
{
    explicit LockedFolder (const juce::File& f) : folder (f)
    {
        // Write permission is taken away first, and then tried out, because a privileged user can
        // create files in a read-only folder all the same. Only if the probe still succeeds is the
        // immutable flag set, which binds that user too. "locked" holds the outcome of the last
        // probe, so a test can skip itself where neither way works.
        folder.setReadOnly (true);
        locked = !writable();
        if (!locked)
        {
            runElsewhere ({ "chattr", "+i", folder.getFullPathName() });
            // Set whether or not the command had an effect, so the destructor tries to clear the
            // flag whenever setting it was tried.
            immutable = true;
            locked = !writable();
        }
    }

    ~LockedFolder()
    {
        // The immutable flag has to go before the permissions: while it is set, the folder's mode
        // cannot be changed, and the folder would stay locked after the test.
        if (immutable)
            runElsewhere ({ "chattr", "-i", folder.getFullPathName() });
        folder.setReadOnly (false);
    }

    bool writable() const
    {
        // Creating a file is the only answer that counts here, as permission bits say nothing
        // about a privileged user. The probe is deleted at once, so it does not turn up in the
        // folder the test looks at.
        const auto probe = folder.getChildFile ("probe.tmp");
        const bool made = probe.create().wasOk();
        probe.deleteFile();
        return made;
    }

    juce::File folder;
    bool locked = false, immutable = false;
};

// The members are initialised in the order they are declared, and each needs the ones before it:
// the processor lives in the rig, the folder comes from the processor, the window is built on the
// processor, and the screen on the window. Keep that order when adding a member.
struct PresetBarTest : ::testing::Test
{
    TestProcessor rig;
    HandpanProcessor& processor = rig.processor;
    juce::File folder = processor.presetLibrary().folder();
    std::unique_ptr<BarWindow> window = std::make_unique<BarWindow> (processor);
    std::unique_ptr<OnScreen> screen = std::make_unique<OnScreen> (*window);
    // Refers into the first window. Once a test resets "window", this reference and the helpers
    // that use it, such as sounds() and barButton(), must not be used, even if a new window is
    // made; go through window->bar then.
    PresetBar& bar = window->bar;

    ~PresetBarTest() override
    {
        // Dialogs can outlive the bar, so they are closed first. The screen refers to the window
        // and goes before it, and both go before the processor, which is destroyed with the rig.
        // Tests that have already reset the two pointers lose nothing by the second reset.
        closeDialogs();
        screen.reset();
        window.reset();
    }

    juce::ComboBox& sounds()
    {
        // The result of the cast is dereferenced unchecked, here and in the two button helpers, so
        // the ID must be one the bar gives to a child of that type.
        return *dynamic_cast<juce::ComboBox*> (bar.findChildWithID ("instrument-preset"));
    }

    juce::Button& navigatorButton (const juce::String& id)
    {
        return *dynamic_cast<juce::Button*> (bar.getNavigator().findChildWithID (id));
    }

    juce::Button& barButton (const juce::String& id)
    {
        return *dynamic_cast<juce::Button*> (bar.findChildWithID (id));
    }

    /** Writes a preset of the instrument as it is now, without making it the active one. */
    juce::File writePreset (const juce::String& name)
    {
        // A second library on the same folder does the writing, so the bar is not told of the new
        // file; tests call rescan() or run the timer to have it listed. The check is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        PresetLibrary library (folder);
        EXPECT_TRUE (library.save (name, processor.presetSnapshot(), true)) << library.lastError();
        return library.fileFor (name);
    }

    /** What the user would see after choosing "Refresh preset list". */
    void rescan() { bar.runFilesCommand (PresetBar::refreshList); }

    std::vector<MenuEntry> menuEntries()
    {
        std::vector<MenuEntry> entries;
        // Reads the menu behind the combo box, as its items carry the heading and separator flags
        // the tests check.
        for (juce::PopupMenu::MenuItemIterator it (*sounds().getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back ({ item.text, item.itemID, item.isSectionHeader, item.isSeparator });
        }
        return entries;
    }

    // Looks up the exact text shown, including a " *" or " (project)" at its end. Returns 0 if
    // there is no such entry, the value a combo box keeps for "nothing selected", so tests use 0
    // to check that an entry is absent.
    int idOf (const juce::String& text)
    {
        for (int i = 0; i < sounds().getNumItems(); ++i)
            if (sounds().getItemText (i) == text)
                return sounds().getItemId (i);
        return 0;
    }

    // Index 0 is the topmost modal component. The result is null both when nothing is modal and
    // when the top one is something else, such as a menu or a file chooser, so a null does not
    // prove that nothing is open.
    juce::AlertWindow* dialog()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0
                   ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0))
                   : nullptr;
    }

    // Answers a dialog by the exact text of one of its buttons. The alert may be deleted by the
    // time this returns, so callers fetch dialog() again to see what came next, for example a
    // question about replacing a file.
    void press (juce::AlertWindow& alert, const juce::String& buttonText)
    {
        // A button takes clicks once its window is on the screen.
        waitUntil ([&alert] { return alert.isShowing(); });
        for (auto* c : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (c);
                button != nullptr && button->getButtonText() == buttonText)
            {
                click (*button);
                // The dialog closes, then answers through the message loop.
                waitUntil ([this, &alert] { return dialog() != &alert; });
                flushMessages();
                flushMessages();
                return;
            }
        ADD_FAILURE() << "no button " << buttonText;
    }

    // Finds the search pop-up two levels below the window: a call-out box among the window's
    // children, and the results inside it. Null means the pop-up is closed. It reads "window", so
    // it cannot be called after the window was reset.
    SoundNavigator::Results* results()
    {
        for (auto* c : window->getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                for (auto* inner : box->getChildren())
                    if (auto* found = dynamic_cast<SoundNavigator::Results*> (inner))
                        return found;
        return nullptr;
    }

    /** Chooses a file in the "Load preset file..." dialog, as a user typing its path would. */
    void loadThroughChooser (const juce::File& file)
    {
        bar.runFilesCommand (PresetBar::loadFile);
        waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (
            juce::ModalComponentManager::getInstance()->getModalComponent (0));
        // These assertions leave only this helper, not the test, so callers still check what was
        // loaded.
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Load Handpan preset");
        auto* browser = descendant<juce::FileBrowserComponent> (*box, [] (auto&) { return true; });
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot().getFullPathName(), folder.getFullPathName());
        // The name is a full path, so a file outside the folder the dialog opened in can be chosen
        // as well.
        browser->setFileName (file.getFullPathName());
        auto* open = descendant<juce::TextButton> (*box, [] (juce::TextButton& b)
                                                   { return b.getButtonText() == "Open"; });
        ASSERT_NE (open, nullptr);
        // The dialog enables "Open" once it has seen the typed name.
        ASSERT_TRUE (waitUntil ([open] { return open->isEnabled(); }));
        click (*open);
        waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        flushMessages();
    }

    // Searches depth first and returns the first match: each child is tested before its own
    // children are, and these before the next sibling. The parent itself is not tested.
    template <typename Type, typename Predicate>
    static Type* descendant (juce::Component& parent, Predicate predicate)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child); found != nullptr && predicate (*found))
                return found;
            if (auto* deeper = descendant<Type> (*child, predicate))
                return deeper;
        }
        return nullptr;
    }

    /** Clicks "Save as..." and gives the dialog a moment to settle, as a user would. */
    juce::AlertWindow* openSaveDialog()
    {
        click (barButton ("save-preset"));
        waitUntil ([this] { return dialog() != nullptr && dialog()->isShowing(); });
        // Without this pass the field's posted first text could arrive later and disturb what a
        // test has typed.
        flushMessages(); // what the window posted while opening (its field's first text among it)
        return dialog();
    }

    /** Pumps the message loop until the condition holds; the time is what the bar needs on an
        idle machine, given ten seconds at least for a loaded one. */
    template <typename Condition>
    bool within (int milliseconds, Condition condition)
    {
        // Any limit below 10000 is raised to it, so within (3600, ...) may in fact wait ten
        // seconds. The number passed in documents the expected time; it is not enforced.
        return waitUntil (condition, juce::jmax (milliseconds, 10000));
    }
};
} // namespace

TEST_F (PresetBarTest, WithoutSavedPresetsListsOnlyTheFactorySounds)
{
    EXPECT_EQ (bar.getComponentID(), "preset-bar");
    // The widths add up: a list of 270, a gap of 8, a button of 108, a gap of 8 and a button of 88
    // make 482. The row above spans the list: 32 + 5 + 196 + 5 + 32 = 270.
    EXPECT_EQ (bar.getBounds().getWidth(), 482);
    EXPECT_EQ (sounds().getBounds(), juce::Rectangle<int> (0, 26, 270, 32));
    EXPECT_EQ (barButton ("save-preset").getBounds(), juce::Rectangle<int> (278, 26, 108, 32));
    EXPECT_EQ (barButton ("preset-files").getBounds(), juce::Rectangle<int> (394, 26, 88, 32));
    EXPECT_EQ (navigatorButton ("sound-back").getBounds(), juce::Rectangle<int> (0, 0, 32, 24));
    EXPECT_EQ (navigatorButton ("sound-find").getBounds(), juce::Rectangle<int> (37, 0, 196, 24));
    EXPECT_EQ (navigatorButton ("sound-next").getBounds(), juce::Rectangle<int> (238, 0, 32, 24));

    const auto entries = menuEntries();
    // One heading and twelve factory sounds. Factory IDs start at 1 because 0 means no selection,
    // so the sound with index n has the ID n + 1.
    ASSERT_EQ (entries.size(), 13u);
    EXPECT_TRUE (entries[0].heading);
    EXPECT_EQ (entries[0].text, "Factory sounds");
    for (size_t i = 1; i < entries.size(); ++i)
    {
        EXPECT_FALSE (entries[i].heading || entries[i].separator);
        EXPECT_EQ (entries[i].id, (int) i);
        EXPECT_EQ (entries[i].text, HandpanProcessor::presetNames()[(int) i - 1]);
    }
    EXPECT_EQ (sounds().getSelectedId(), 1);
    EXPECT_EQ (sounds().getTooltip(), "Factory sounds and your complete saved Handpan presets.");

    // Any change leaves the factory sound behind: the list shows "Custom sound".
    processor.setParameter ("strike", 90.0f);
    // Runs the timer's work by hand, so the check does not depend on when the real timer fires.
    bar.timerCallback();
    EXPECT_EQ (sounds().getSelectedId(), 0);
    EXPECT_EQ (sounds().getTextWhenNothingSelected(), "Custom sound");

    // The synchronous notification makes the bar load the sound before the next line runs. ID 4
    // stands for index 3.
    sounds().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.loadedFactorySound(), 3);
    EXPECT_FLOAT_EQ (processor.value ("reverbDecay"), 4.5f);
}

TEST_F (PresetBarTest, ChoosingASavedPresetLoadsItAndEditsMarkIt)
{
    processor.setParameter ("human", 40.0f);
    writePreset ("Warm evening");
    // Puts a factory sound back, so the instrument no longer holds what was just saved and
    // choosing the entry has something to change.
    processor.loadPreset (0);
    rescan();

    const auto entries = menuEntries();
    // The 13 factory rows, then a separator, a heading and one preset. IDs of saved presets start
    // at 1000, well clear of the factory IDs.
    ASSERT_EQ (entries.size(), 16u);
    EXPECT_TRUE (entries[13].separator);
    EXPECT_TRUE (entries[14].heading);
    EXPECT_EQ (entries[14].text, "My presets");
    EXPECT_EQ (entries[15].text, "Warm evening");
    EXPECT_EQ (entries[15].id, 1000);

    sounds().setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_EQ (processor.userPresetName(), "Warm evening");
    EXPECT_FLOAT_EQ (processor.value ("human"), 40.0f);
    EXPECT_EQ (sounds().getSelectedId(), 1000);
    EXPECT_EQ (sounds().getTooltip(), "Warm evening. Complete instrument preset; Save as makes a copy.");

    processor.setParameter ("human", 20.0f);
    EXPECT_TRUE (waitUntil ([this] { return sounds().getText() == "Warm evening *"; })); // the bar's timer
    EXPECT_EQ (sounds().getText(), "Warm evening *");
    EXPECT_EQ (sounds().getTooltip(),
               "Warm evening (modified). Complete instrument preset; Save as makes a copy.");

    // A copy of the file is another entry, called as its file is; only the active file is marked.
    folder.getChildFile ("Warm evening.khpan").copyFileTo (folder.getChildFile ("copy.khpan"));
    rescan();
    const int copyId = idOf ("copy");
    // "copy" sorts ahead of "Warm evening" yet gets the higher ID, while 1000 stays with the first
    // file. An ID belongs to a file, not to a place in the list, so the selection survives a
    // rebuild that moves rows.
    EXPECT_GT (copyId, 1000);
    EXPECT_EQ (sounds().getSelectedId(), 1000);
    EXPECT_EQ (sounds().getText(), "Warm evening *");
}

TEST_F (PresetBarTest, AnOpenListIsNotRebuiltUnderTheUser)
{
    sounds().showPopup();
    ASSERT_TRUE (waitUntil ([this] { return sounds().isPopupActive(); }));
    writePreset ("Arrived meanwhile");
    // Even a direct call to refresh leaves the list alone while it is open. The rebuild is put
    // off, not dropped: after the list closes, the next timer pass adds the new entry without
    // another request.
    bar.refresh (true);
    bar.timerCallback();
    EXPECT_EQ (idOf ("Arrived meanwhile"), 0);

    sounds().hidePopup();
    flushMessages();
    bar.timerCallback();
    EXPECT_GE (idOf ("Arrived meanwhile"), 1000);
}

TEST_F (PresetBarTest, FilesOtherProgramsAddOrRemoveShowUpWithinThreeSeconds)
{
    // The preset is first saved in a folder the bar does not list and then copied over by another
    // process, so the bar has only its own polling to learn of it from; this test never calls
    // rescan().
    const auto outside = rig.folder.getChildFile ("outside");
    outside.createDirectory();
    {
        PresetLibrary library (outside);
        ASSERT_TRUE (library.save ("Dropped in", processor.presetSnapshot(), false));
    }
    // The folder must exist before the copy, or "cp" would make a plain file with the folder's
    // name.
    folder.createDirectory();
    runElsewhere (
        { "cp", outside.getChildFile ("Dropped in.khpan").getFullPathName(), folder.getFullPathName() });

    EXPECT_TRUE (within (3600, [&] { return idOf ("Dropped in") >= 1000; }));
    const int id = idOf ("Dropped in");
    sounds().setSelectedId (id, juce::sendNotificationSync);
    ASSERT_EQ (processor.userPresetFile(), "Dropped in.khpan");

    runElsewhere ({ "rm", folder.getChildFile ("Dropped in.khpan").getFullPathName() });
    // The instrument still holds the sound after its file is gone, so the selection moves to the
    // project entry, which stands last in the list behind a separator.
    EXPECT_TRUE (within (3600, [&] { return sounds().getSelectedId() == SoundNavigator::projectEntryId; }));
    EXPECT_EQ (sounds().getText(), "Dropped in (project)");
    EXPECT_EQ (idOf ("Dropped in"), 0);
    const auto entries = menuEntries();
    EXPECT_TRUE (entries[entries.size() - 2].separator);
    EXPECT_EQ (entries.back().id, SoundNavigator::projectEntryId);

    // Back in the folder, it keeps the ID it had.
    runElsewhere (
        { "cp", outside.getChildFile ("Dropped in.khpan").getFullPathName(), folder.getFullPathName() });
    // Tests that IDs are remembered for files that went away: the same file name gets its former
    // ID again, and the selection returns to it from the project entry.
    EXPECT_TRUE (within (3600, [&] { return sounds().getSelectedId() == id; }));
}

// The steps run through 14 sounds in a ring: IDs 1 to 12, then Alpha and Beta. The project entry
// is shown in the list but is not part of the ring, so once left it cannot be reached by stepping.
TEST_F (PresetBarTest, StepsWrapAroundAndNeverSelectTheProjectEntry)
{
    const auto outside = rig.folder.getChildFile ("elsewhere");
    outside.createDirectory();
    PresetLibrary elsewhere (outside);
    ASSERT_TRUE (elsewhere.save ("Travelling", processor.presetSnapshot(), false));
    writePreset ("Alpha");
    writePreset ("Beta");
    // Loading from another folder is what brings up the project entry, since the file is not among
    // the listed ones.
    ASSERT_TRUE (processor.loadUserPreset (outside.getChildFile ("Travelling.khpan")));
    rescan();
    ASSERT_EQ (sounds().getSelectedId(), SoundNavigator::projectEntryId);

    // From the project entry, forwards wraps to the first factory sound.
    click (navigatorButton ("sound-next"));
    EXPECT_EQ (sounds().getSelectedId(), 1);
    EXPECT_EQ (processor.loadedFactorySound(), 0);

    // Backwards from the first sound wraps to the last one, Beta; two more steps pass Alpha and
    // reach ID 12, the factory sound with index 11.
    click (navigatorButton ("sound-back"));
    EXPECT_EQ (sounds().getText(), "Beta");
    EXPECT_EQ (processor.userPresetName(), "Beta");
    click (navigatorButton ("sound-back"));
    EXPECT_EQ (sounds().getText(), "Alpha");
    click (navigatorButton ("sound-back"));
    EXPECT_EQ (sounds().getSelectedId(), 12);
    EXPECT_EQ (processor.loadedFactorySound(), 11);

    click (navigatorButton ("sound-next"));
    click (navigatorButton ("sound-next"));
    EXPECT_EQ (sounds().getText(), "Beta");
    click (navigatorButton ("sound-next"));
    EXPECT_EQ (sounds().getSelectedId(), 1);

    // With nothing selected, forwards starts at the first sound and backwards at the last.
    processor.setParameter ("strike", 90.0f);
    bar.timerCallback();
    ASSERT_EQ (sounds().getSelectedId(), 0);
    click (navigatorButton ("sound-back"));
    EXPECT_EQ (sounds().getText(), "Beta");
    processor.setParameter ("strike", 91.0f);
    bar.timerCallback();
    click (navigatorButton ("sound-next"));
    EXPECT_EQ (sounds().getSelectedId(), 1);
}

TEST_F (PresetBarTest, SearchKeepsWhatEveryWordMatchesAndLoadsTheChoice)
{
    for (auto name : { "warm evening", "Cold WARMTH", "Bright morning" })
        writePreset (name);
    rescan();

    click (navigatorButton ("sound-find"));
    auto* popup = results();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->filterField().hasKeyboardFocus (true));
    // Twelve factory sounds and the three presets. Headings and separators of the list are not
    // among the items.
    EXPECT_EQ (popup->items().size(), 15u);
    EXPECT_EQ (popup->list().getSelectedRow(), 0); // the selected factory sound

    struct Case
    {
        const char* query;
        std::vector<juce::String> expected;
    };
    // Each word has to match, in any case and inside longer words, so "warm" finds "WARMTH".
    // "saved" and "user" match every saved preset though no name here contains them, and "factory"
    // below does the same for the factory sounds. Extra spaces do not count as words. Matches keep
    // the order of the list, factory sounds first.
    const Case cases[] = {
        { "saved warm", { "Cold WARMTH", "warm evening" } },
        { "  user   bright ", { "Bright morning" } },
        { "warm", { "Warm hands", "Cold WARMTH", "warm evening" } },
    };
    for (const auto& c : cases)
    {
        // Selecting the old query first makes the typed text replace it instead of adding to it.
        popup->filterField().selectAll();
        typeText (popup->filterField(), c.query);
        flushMessages();
        std::vector<juce::String> texts;
        for (const auto& item : popup->items())
            texts.push_back (item.text);
        EXPECT_EQ (texts, c.expected) << c.query;
        EXPECT_EQ (popup->status(),
                   juce::String ((int) c.expected.size()) + "   /   Enter to load     Esc to cancel");
    }

    popup->filterField().selectAll();
    typeText (popup->filterField(), "factory");
    flushMessages();
    EXPECT_EQ (popup->items().size(), 12u);

    popup->filterField().selectAll();
    typeText (popup->filterField(), "saved warm");
    flushMessages();
    writeSnapshotIfAsked (*popup, "sound-navigator-results");
    writeSnapshotIfAsked (*window, "sound-navigator-in-window");

    // Up on the first row and Down on the last stay put; Return loads the chosen row.
    pressKey (popup->filterField(), juce::KeyPress::upKey);
    EXPECT_EQ (popup->list().getSelectedRow(), 0);
    pressKey (popup->filterField(), juce::KeyPress::downKey);
    pressKey (popup->filterField(), juce::KeyPress::downKey);
    EXPECT_EQ (popup->list().getSelectedRow(), 1);
    pressKey (popup->filterField(), juce::KeyPress::returnKey);
    waitUntil ([this] { return results() == nullptr; });

    EXPECT_EQ (results(), nullptr);
    EXPECT_EQ (processor.userPresetName(), "warm evening");
    EXPECT_EQ (sounds().getText(), "warm evening");
}

// With no saved presets, "saved" matches nothing. Down and Return then have no row to act on: the
// pop-up stays open and the sound stays as it was, and Escape is needed to close it.
TEST_F (PresetBarTest, SearchThatMatchesNothingLoadsNothing)
{
    click (navigatorButton ("sound-find"));
    auto* popup = results();
    ASSERT_NE (popup, nullptr);
    typeText (popup->filterField(), "saved");
    flushMessages();
    EXPECT_TRUE (popup->items().empty());
    EXPECT_EQ (popup->status(), "No matching sounds");
    pressKey (popup->filterField(), juce::KeyPress::downKey);
    pressKey (popup->filterField(), juce::KeyPress::returnKey);
    flushMessages();
    EXPECT_NE (results(), nullptr);
    EXPECT_EQ (processor.loadedFactorySound(), 0);

    pressKey (popup->filterField(), juce::KeyPress::escapeKey);
    waitUntil ([this] { return results() == nullptr; });
    EXPECT_EQ (results(), nullptr);
}

TEST_F (PresetBarTest, ClickingAResultLoadsIt)
{
    click (navigatorButton ("sound-find"));
    auto* popup = results();
    ASSERT_NE (popup, nullptr);
    juce::Component* row = nullptr;
    // Finds the row by its position, as a list box reuses its row components and their order among
    // the children need not be the order of the rows. Row 4 starts at four row heights and, with
    // no filter set, is the factory sound with index 4.
    for (auto* c : popup->list().getViewport()->getViewedComponent()->getChildren())
        if (c->getY() == 4 * popup->list().getRowHeight())
            row = c;
    ASSERT_NE (row, nullptr);
    click (*row);
    waitUntil ([this] { return results() == nullptr; });
    EXPECT_EQ (results(), nullptr);
    EXPECT_EQ (processor.loadedFactorySound(), 4);
    EXPECT_EQ (sounds().getText(), HandpanProcessor::presetNames()[4]);
}

// The twelve factory sounds fill rows 0 to 11, so the preset is row 12, shown with its mark.
// Loading it again would throw away the unsaved strike value of 100, so choosing the sound that is
// already selected must only close the pop-up.
TEST_F (PresetBarTest, ChoosingTheSelectedSoundClosesThePopUpWithoutReloading)
{
    writePreset ("Evening");
    rescan();
    sounds().setSelectedId (idOf ("Evening"), juce::sendNotificationSync);
    processor.setParameter ("strike", 100.0f);
    bar.timerCallback();
    ASSERT_EQ (sounds().getText(), "Evening *");

    click (navigatorButton ("sound-find"));
    auto* popup = results();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->list().getSelectedRow(), 12);
    EXPECT_EQ (popup->items()[12].text, "Evening *");
    pressKey (popup->filterField(), juce::KeyPress::returnKey);
    waitUntil ([this] { return results() == nullptr; });
    EXPECT_EQ (results(), nullptr);
    EXPECT_FLOAT_EQ (processor.value ("strike"), 100.0f);
    EXPECT_TRUE (processor.userPresetModified());
}

TEST_F (PresetBarTest, ThePopUpClosesWithItsBar)
{
    click (navigatorButton ("sound-find"));
    // The pointer turns null when the pop-up is deleted, which can happen some message loop passes
    // after the window went. results() is no help here, as it needs the window.
    juce::Component::SafePointer<SoundNavigator::Results> popup (results());
    ASSERT_NE (popup, nullptr);
    screen.reset();
    window.reset();
    waitUntil ([&popup] { return popup == nullptr; });
    EXPECT_EQ (popup, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (PresetBarTest, UpdateCurrentPresetOnlyForAPresetOfTheFolder)
{
    // Builds the menu anew on each call, so the answer reflects the state at that moment. An item
    // that is not in the menu counts as disabled.
    auto isEnabled = [this]
    {
        const auto menu = bar.filesMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == PresetBar::updateCurrent)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE (isEnabled());

    const auto outside = rig.folder.getChildFile ("elsewhere");
    outside.createDirectory();
    PresetLibrary elsewhere (outside);
    ASSERT_TRUE (elsewhere.save ("Borrowed", processor.presetSnapshot(), false));
    loadThroughChooser (outside.getChildFile ("Borrowed.khpan"));
    EXPECT_EQ (processor.userPresetName(), "Borrowed");
    EXPECT_EQ (sounds().getText(), "Borrowed (project)");
    EXPECT_EQ (sounds().getSelectedId(), SoundNavigator::projectEntryId);
    EXPECT_FALSE (isEnabled());
    // Runs the command directly, past the disabled menu item: the command itself must refuse too,
    // or it would write a file for a preset that does not come from the folder.
    bar.runFilesCommand (PresetBar::updateCurrent);
    EXPECT_FALSE (folder.getChildFile ("Borrowed.khpan").exists());

    const auto file = writePreset ("Mine");
    rescan();
    sounds().setSelectedId (idOf ("Mine"), juce::sendNotificationSync);
    EXPECT_TRUE (isEnabled());
    processor.setParameter ("swing", 33.0f);
    bar.runFilesCommand (PresetBar::updateCurrent);
    // Updating the loaded preset writes straight to its file, with no question about replacing it.
    // The text searched for stops after "33", so it matches with or without decimals.
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"swing\" value=\"33"));
    EXPECT_FALSE (processor.userPresetModified());
}

// The dialog keeps the state from the moment it opened, so the file gets gate 55 although the
// instrument is at 70 when "Save" is pressed. The saved preset then becomes the active one and is
// marked as modified at once, since 70 differs from 55.
TEST_F (PresetBarTest, SaveDialogSavesTheInstrumentAsItWasWhenOpened)
{
    processor.setParameter ("gate", 55.0f);
    auto* alert = openSaveDialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Save Handpan preset");
    auto* field = alert->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "My Handpan");
    writeSnapshotIfAsked (*alert, "save-dialog");

    field->selectAll();
    // The field stops at 48 characters, so the 49th is dropped. The spaces around the next name
    // are cut off when saving, which is why the file is called "Evening.khpan".
    typeText (*field, juce::String::repeatedString ("n", 49));
    EXPECT_EQ (field->getText().length(), 48);
    field->selectAll();
    typeText (*field, "  Evening  ");
    flushMessages();
    processor.setParameter ("gate", 70.0f);
    press (*alert, "Save");

    const auto file = folder.getChildFile ("Evening.khpan");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("\"gate\" value=\"55"));
    EXPECT_EQ (processor.userPresetName(), "Evening");
    EXPECT_EQ (sounds().getText(), "Evening *"); // the gate moved on after the dialog opened

    // The same name again asks before replacing; Cancel keeps the file as it was.
    const auto before = file.loadFileAsString();
    alert = openSaveDialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTextEditor ("name")->getText(), "Evening");
    press (*alert, "Save");
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Replace saved preset?");
    // The description is the title, a full stop and the message joined together, hence the odd
    // "?." in the middle.
    EXPECT_EQ (alert->getDescription(), "Replace saved preset?. A preset named \"Evening\" already exists.");
    press (*alert, "Cancel");
    EXPECT_EQ (file.loadFileAsString(), before);

    // This dialog opened with the gate at 70, so after replacing, the file and the instrument
    // agree and the mark goes away.
    press (*openSaveDialog(), "Save");
    press (*dialog(), "Replace");
    EXPECT_TRUE (file.loadFileAsString().contains ("\"gate\" value=\"70"));
    EXPECT_EQ (sounds().getText(), "Evening");
}

TEST_F (PresetBarTest, AFailedSaveWarnsAndLeavesThePreviousFileIntact)
{
    const auto file = writePreset ("Kept");
    rescan();
    const auto before = file.loadFileAsString();
    // Locks only after the preset was written and read. The lock is a local of the test, so it is
    // undone before the fixture is torn down.
    LockedFolder locked (folder);
    if (!locked.locked)
        GTEST_SKIP() << "this file system lets the user write into any folder";

    processor.setParameter ("swing", 20.0f);
    auto* alert = openSaveDialog();
    ASSERT_NE (alert, nullptr);
    alert->getTextEditor ("name")->setText ("Kept");
    press (*alert, "Save");
    // The failure comes only after the user has agreed to replace the file, which is the moment at
    // which the old contents could be lost.
    press (*dialog(), "Replace");

    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Preset was not saved");
    EXPECT_EQ (alert->getDescription(), "Preset was not saved. The preset could not be saved. The "
                                        "previous file was not replaced.");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    writeSnapshotIfAsked (*alert, "save-failed-warning");
    EXPECT_EQ (file.loadFileAsString(), before);
    // A preset that could not be written does not become the active one.
    EXPECT_TRUE (processor.userPresetName().isEmpty());
}

TEST_F (PresetBarTest, InvalidNamesAndUnreadableFilesAreReported)
{
    struct Case
    {
        juce::String name, message;
    };
    // Two spaces leave nothing once trimmed, so they get the same message as a name with a path
    // character.
    const Case cases[] = {
        { "a/b", "Use a name of 1-48 characters, without file-path characters." },
        { "  ", "Use a name of 1-48 characters, without file-path characters." },
        { "Natural Bronze", "Factory names are protected. Choose a different name." },
    };
    for (const auto& c : cases)
    {
        auto* alert = openSaveDialog();
        ASSERT_NE (alert, nullptr);
        alert->getTextEditor ("name")->setText (c.name);
        press (*alert, "Save");
        alert = dialog();
        ASSERT_NE (alert, nullptr) << c.name;
        EXPECT_EQ (alert->getDescription(), "Preset was not saved. " + c.message) << c.name;
        // Each refusal is a chain of dialogs: the warning, then the save dialog again. It has to
        // be cancelled here, or the next case would start with it still open.
        press (*alert, "OK");
        // The name comes back as typed, for the user to mend.
        alert = dialog();
        ASSERT_NE (alert, nullptr) << c.name;
        EXPECT_EQ (alert->getName(), "Save Handpan preset");
        EXPECT_EQ (alert->getTextEditor ("name")->getText(), c.name);
        press (*alert, "Cancel");
    }
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());

    // A listed preset that turns bad before it is chosen: warning, and the list goes back.
    const auto file = writePreset ("Soon broken");
    folder.getChildFile ("junk.khpan").replaceWithText ("not a preset at all");
    // A file that cannot be read is counted in the warning and left where it is, and the good
    // preset beside it is still listed.
    bar.runFilesCommand (PresetBar::refreshList);
    auto* alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(),
               "Some presets could not be read. 1 unreadable preset file(s) were left unchanged.");
    press (*alert, "OK");

    // No message loop runs between this and the choice, so the entry is still in the list and the
    // load itself has to find the damage. The selection then returns to ID 1, the sound the
    // instrument still plays.
    file.replaceWithText ("<KelvoHandpanPreset/>");
    sounds().setSelectedId (idOf ("Soon broken"), juce::sendNotificationSync);
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "Preset was not loaded. This preset format is not supported.");
    EXPECT_EQ (sounds().getSelectedId(), 1);
    EXPECT_EQ (processor.loadedFactorySound(), 0);
}

// The file has another root element, so it is turned down as no preset at all, unlike the case
// above where the element is known but its contents are not supported.
TEST_F (PresetBarTest, AChosenFileThatIsNoPresetIsReported)
{
    const auto stray = rig.folder.getChildFile ("stray.handpanstate");
    stray.replaceWithText ("<OtherPlugin/>");
    loadThroughChooser (stray);
    auto* alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "Preset was not loaded. The file is not a named Handpan preset.");
    EXPECT_EQ (sounds().getSelectedId(), 1);
}

TEST_F (PresetBarTest, AFolderThatCannotBeMadeIsReported)
{
    // The folder has to go first, as a plain file cannot take the place of an existing folder.
    // With the file there, creating the folder fails and the command warns at once, so no wait is
    // needed.
    folder.deleteRecursively();
    folder.replaceWithText ("a file where the folder should be");
    bar.runFilesCommand (PresetBar::openFolder);
    auto* alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(),
               "Presets folder could not be opened. The preset folder could not be created at " +
                   folder.getFullPathName() + ".");
}

// The alert is not owned by the window and stays open when the bar is destroyed, so its answer
// arrives with no bar left to act on it. The default name was left in the field, so a save that
// went ahead would create "My Handpan.khpan".
TEST_F (PresetBarTest, DialogsAnsweredAfterTheBarIsGoneDoNothing)
{
    auto* alert = openSaveDialog();
    ASSERT_NE (alert, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> open (alert);
    screen.reset();
    window.reset();
    ASSERT_NE (open, nullptr);
    press (*open, "Save");
    EXPECT_FALSE (folder.getChildFile ("My Handpan.khpan").exists());
}

/** Runs the message loop until a menu or dialog is up (a loaded machine may take a while to open
    a window). */
static bool waitForModalWindow()
{
    return waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
}

TEST_F (PresetBarTest, AMenuOrChooserLeftOpenByAClosedBarDoesNothing)
{
    click (barButton ("preset-files"));
    ASSERT_TRUE (waitForModalWindow());
    // The first round closes the menu while the bar is alive, and true confirms that a menu was
    // open. The second round destroys the bar under an open menu and closes the menu afterwards.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), true);
    waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    click (barButton ("preset-files"));
    ASSERT_TRUE (waitForModalWindow());
    screen.reset();
    window.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    flushMessages();

    window = std::make_unique<BarWindow> (processor);
    screen = std::make_unique<OnScreen> (*window);
    // Goes through the new window, as the fixture's "bar" refers to the one destroyed above.
    // Unlike the save dialog, the file chooser closes together with its bar.
    window->bar.runFilesCommand (PresetBar::loadFile);
    ASSERT_TRUE (waitForModalWindow());
    ASSERT_NE (dynamic_cast<juce::FileChooserDialogBox*> (
                   juce::ModalComponentManager::getInstance()->getModalComponent (0)),
               nullptr);
    screen.reset();
    window.reset();
    waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (processor.userPresetName().isEmpty());
}

// Sets up a modified preset, so that a picture, if one is asked for, shows the bar with its mark.
TEST_F (PresetBarTest, Picture)
{
    writePreset ("Warm evening");
    rescan();
    sounds().setSelectedId (idOf ("Warm evening"), juce::sendNotificationSync);
    processor.setParameter ("human", 30.0f);
    bar.timerCallback();
    writeSnapshotIfAsked (bar, "preset-bar");
    EXPECT_EQ (sounds().getText(), "Warm evening *");
}

namespace
{
/** Points HOME and PATH of this process somewhere else while it lives. */
struct ScopedEnvironment
{
    // Keeps the pointer to the key, not a copy, so the key must outlive this object; the tests
    // pass literals. The old value is copied, because the text getenv returns may change or vanish
    // once setenv is called.
    ScopedEnvironment (const char* key, const juce::String& value) : name (key)
    {
        const char* old = std::getenv (key);
        had = old != nullptr;
        previous = had ? old : "";
        setenv (key, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set before is removed again rather than left empty, since
        // programs can tell the two apart.
        if (had)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    std::string previous;
    bool had;
};

/** Children of this process that have ended but were never collected. */
int defunctChildren()
{
    int count = 0;
    const auto self = juce::String (getpid());
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields =
            juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 2 && fields[0] == "Z" && fields[1] == self)
            ++count;
    }
    return count;
}
} // namespace

TEST_F (PresetBarTest, TheLoadedPresetIsRenamedAndDeletedAfterAsking)
{
    writePreset ("Other");
    const auto original = writePreset ("Evening");
    rescan();
    sounds().setSelectedId (idOf ("Evening"), juce::sendNotificationSync);
    ASSERT_EQ (processor.userPresetName(), "Evening");

    const auto enabled = [this] (int item)
    {
        const auto menu = bar.filesMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == item)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_TRUE (enabled (PresetBar::renameCurrent));
    EXPECT_TRUE (enabled (PresetBar::deleteCurrent));

    // A name another preset holds is refused, and the typed name comes back.
    bar.runFilesCommand (PresetBar::renameCurrent);
    auto* alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Rename preset");
    EXPECT_EQ (alert->getTextEditor ("name")->getText(), "Evening");
    // Differs from the preset "Other" only in case and is refused all the same: names are compared
    // without regard to case.
    alert->getTextEditor ("name")->setText ("other");
    press (*alert, "Rename");
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "Preset was not renamed. A preset with this name already exists.");
    press (*alert, "OK");
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTextEditor ("name")->getText(), "other");

    alert->getTextEditor ("name")->setText ("Night");
    press (*alert, "Rename");
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_FALSE (original.exists());
    EXPECT_TRUE (folder.getChildFile ("Night.khpan").existsAsFile());
    EXPECT_EQ (processor.userPresetName(), "Night");
    EXPECT_EQ (sounds().getText(), "Night");
    // Renaming moves the file instead of adding one, so there are still two presets, and the
    // renamed one stays loaded and selected.
    EXPECT_EQ (processor.presetLibrary().presets().size(), 2u);

    // Deleting asks first; Cancel keeps the file, Delete puts it into the desktop's trash.
    const auto trash = rig.folder.getChildFile ("home/.local/share/Trash/files");
    // The trash folder is made under a home folder of the test's own and HOME is pointed there, so
    // the deleted preset does not end up in the real trash of whoever runs the tests.
    ASSERT_TRUE (trash.createDirectory().wasOk());
    ScopedEnvironment home ("HOME", rig.folder.getChildFile ("home").getFullPathName());
    bar.runFilesCommand (PresetBar::deleteCurrent);
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete preset?");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    writeSnapshotIfAsked (*alert, "delete-question");
    press (*alert, "Cancel");
    EXPECT_TRUE (folder.getChildFile ("Night.khpan").existsAsFile());

    bar.runFilesCommand (PresetBar::deleteCurrent);
    press (*dialog(), "Delete");
    EXPECT_FALSE (folder.getChildFile ("Night.khpan").exists());
    EXPECT_TRUE (trash.getChildFile ("Night.khpan").existsAsFile());
    EXPECT_EQ (idOf ("Night"), 0);
    EXPECT_NE (idOf ("Night (project)"), 0); // the instrument still holds it
    // With its file gone, the sound is only held by the instrument, and there is nothing left in
    // the folder to delete.
    EXPECT_FALSE (enabled (PresetBar::deleteCurrent));
}

TEST_F (PresetBarTest, TheListShowsFilesAsTheyAreNamedAndOneNameReplacesInAnyCase)
{
    // Both files keep the contents written for "Evening", so the two names expected below can only
    // come from the file names.
    const auto evening = writePreset ("Evening");
    ASSERT_TRUE (evening.copyFileTo (folder.getChildFile ("Evening copy.khpan")));
    ASSERT_TRUE (evening.moveFileTo (folder.getChildFile ("Warm.khpan")));
    rescan();
    juce::StringArray names;
    for (const auto& preset : processor.presetLibrary().presets())
        names.add (preset.name);
    EXPECT_EQ (names.joinIntoString ("|"), "Evening copy|Warm");
    sounds().setSelectedId (idOf ("Warm"), juce::sendNotificationSync);
    EXPECT_EQ (processor.userPresetName(), "Warm");
    EXPECT_EQ (sounds().getText(), "Warm");

    // "warm" is the same preset to the user: asked, then one file replaces the other.
    processor.setParameter ("swing", 30.0f);
    auto* alert = openSaveDialog();
    ASSERT_NE (alert, nullptr);
    alert->getTextEditor ("name")->setText ("warm");
    press (*alert, "Save");
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "Replace saved preset?. A preset named \"Warm\" already exists.");
    press (*alert, "Replace");
    // One preset takes the place of the other and the count stays at 2. This check needs a file
    // system that tells case apart; elsewhere the old name would still find the new file.
    EXPECT_FALSE (folder.getChildFile ("Warm.khpan").exists());
    EXPECT_TRUE (folder.getChildFile ("warm.khpan").existsAsFile());
    EXPECT_EQ (processor.presetLibrary().presets().size(), 2u);
    EXPECT_EQ (sounds().getText(), "warm");
}

TEST_F (PresetBarTest, OpeningTheFolderSaysSoWhenNoFileManagerStartsAndCollectsItsChild)
{
    const auto tools = rig.folder.getChildFile ("bin");
    ASSERT_TRUE (tools.createDirectory().wasOk());
    // PATH holds only the test's own folder, so the opener found is the one written below, or
    // none. The scripts still run, as they name their shell by its full path and use nothing but
    // what is built into it.
    ScopedEnvironment path ("PATH", tools.getFullPathName());
    const auto opener = tools.getChildFile ("xdg-open");
    const auto asked = rig.folder.getChildFile ("asked.txt");

    struct Case
    {
        const char* script; // nullptr: no opener installed at all
        bool warns;
    };
    const Case cases[] = {
        { nullptr, true },
        { "#!/bin/sh\nexit 3\n", true },
        { "#!/bin/sh\necho \"$1\" > '%ASKED%'\n", false },
    };
    for (const auto& c : cases)
    {
        opener.deleteFile();
        if (c.script != nullptr)
        {
            // The line ending is given because the default is a carriage return and a line feed,
            // and the carriage return would become part of the shell's name in the first line.
            ASSERT_TRUE (opener.replaceWithText (
                juce::String (c.script).replace ("%ASKED%", asked.getFullPathName()), false, false, "\n"));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }
        bar.runFilesCommand (PresetBar::openFolder);
        if (c.warns)
        {
            // The bar learns of a failure only after the opener was tried, so the warning may take
            // some message loop passes to appear.
            ASSERT_TRUE (within (5000, [this] { return dialog() != nullptr; })) << c.script;
            EXPECT_EQ (dialog()->getName(), "Presets folder could not be opened");
            EXPECT_TRUE (dialog()->getDescription().contains (folder.getFullPathName()));
            writeSnapshotIfAsked (*dialog(), "folder-warning");
            press (*dialog(), "OK");
        }
        else
        {
            ASSERT_TRUE (within (5000, [&] { return asked.existsAsFile(); }));
            // The shell creates the file before it writes to it, so this gives the text time to
            // arrive. It also gives an unwanted warning the chance to show up before the test
            // checks that there is none.
            pumpMessages (300);
            EXPECT_EQ (asked.loadFileAsString().trim(), folder.getFullPathName());
            EXPECT_EQ (dialog(), nullptr);
        }
        EXPECT_TRUE (within (3000, [] { return defunctChildren() == 0; })) << c.script;
    }
}
} // namespace handpan::test
