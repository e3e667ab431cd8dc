/*
 * Keeps the preset row in step with the instrument: a combo box of factory sounds and saved
 * presets, plus buttons for saving and for file commands. Loading, saving, renaming and deleting
 * go through the processor; afterwards timerCallback() rebuilds the items if their signature
 * changed and selects what the processor reports as loaded, so the box follows the instrument and
 * not the last click. refresh() decides from a listing of the folder whether the library has to
 * scan again. Dialogs, menus and the file chooser answer later, so their callbacks hold a
 * SafePointer to the bar and test it before touching anything.
 */
#include "editor/PresetBar.h"

#include "editor/Dialogs.h"

#include <functional>

namespace handpan
{
namespace
{
// The three lower controls fill the bar's width with gaps of 8: 270 + 8 = 278, 278 + 108 + 8 =
// 394, and 394 + 88 = 482, which is PresetBar::width.
const juce::Rectangle<int> navigatorBounds { 0, 0, 270, 24 };
const juce::Rectangle<int> soundsBounds { 0, 26, 270, 32 };
const juce::Rectangle<int> saveBounds { 278, 26, 108, 32 };
const juce::Rectangle<int> filesBounds { 394, 26, 88, 32 };

constexpr int ticksPerScan = 30; // about every 3 s at 10 Hz
constexpr const char* presetPattern = "*.khpan";

// Builds a fingerprint of the folder without opening a preset: one "name|size|time" entry per
// file, subfolders left out. A preset overwritten under its old name still shows up through its
// size or modification time.
juce::StringArray listFolder (const juce::File& folder)
{
    juce::StringArray listing;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, presetPattern))
        listing.add (file.getFileName() + "|" + juce::String (file.getSize()) + "|" +
                     juce::String (file.getLastModificationTime().toMilliseconds()));
    // The order in which a folder is enumerated is not guaranteed; without sorting, an unchanged
    // folder could look changed.
    listing.sort (false);
    return listing;
}

// Dialog titles: each failure says what did not happen.
constexpr const char* notSavedTitle = "Preset was not saved";
constexpr const char* notLoadedTitle = "Preset was not loaded";
constexpr const char* notRenamedTitle = "Preset was not renamed";
constexpr const char* notDeletedTitle = "Preset was not deleted";
constexpr const char* folderTitle = "Presets folder could not be opened";
constexpr const char* unreadableTitle = "Some presets could not be read";

constexpr int openerPatienceTicks = 100; // 10 s for the desktop's opener to report
} // namespace

// Wires the controls, then fills the list once by hand so that it is complete before the first
// timer tick. The bar has no window yet at that point, which the early return in timerCallback()
// lets through.
PresetBar::PresetBar (HandpanProcessor& p) : processor (p)
{
    setComponentID ("preset-bar");
    setSize (width, height);

    navigator.setBounds (navigatorBounds);
    addAndMakeVisible (navigator);

    sounds.setComponentID ("instrument-preset");
    sounds.setTitle ("Sound");
    sounds.setTextWhenNothingSelected ("Custom sound");
    sounds.setTooltip ("Factory sounds and your complete saved Handpan presets. * means the saved preset has "
                       "been edited.");
    sounds.setBounds (soundsBounds);
    sounds.onChange = [this] { soundChosen(); };
    addAndMakeVisible (sounds);

    saveButton.setComponentID ("save-preset");
    saveButton.setTooltip ("Save the complete instrument: tuning, Impact, effects, chords, arpeggio and MIDI "
                           "settings.");
    saveButton.setBounds (saveBounds);
    saveButton.onClick = [this] { saveAs(); };
    addAndMakeVisible (saveButton);

    filesButton.setComponentID ("preset-files");
    filesButton.setBounds (filesBounds);
    filesButton.onClick = [this] { files(); };
    addAndMakeVisible (filesButton);

    refresh (true);
    timerCallback();
    startTimerHz (10);
}

PresetBar::~PresetBar()
{
    stopTimer();
    // Collect openers that have finished; one still running is left to the system.
    for (auto& each : openers)
        each.process->isRunning();
}

// The listing is taken before the library scans, so a file that changes during the scan differs
// from the stored listing and is picked up by the next check.
void PresetBar::refresh (bool force)
{
    auto& library = processor.presetLibrary();
    auto listing = listFolder (library.folder());
    if (!force && listing == folderListing)
        return;
    // A failed library scan keeps the old listing, so the next scan tries again.
    if (library.refresh())
        folderListing = std::move (listing);
    // A built signature holds at least its "|" separators, so an empty one matches none and forces
    // the next timerCallback() to rebuild the items.
    menuSignature.clear();
}

// Searches by path and appends unknown files: the first gets 1000, the second 1001. Entries are
// not removed when a file disappears, because the ID follows from the size of the list; a file
// that comes back under the same path gets its old ID again, and a renamed one gets a new ID.
int PresetBar::idFor (const juce::File& file)
{
    for (const auto& [known, id] : ids)
        if (known == file)
            return id;
    const int id = SoundNavigator::firstSavedId + (int) ids.size();
    ids.emplace_back (file, id);
    return id;
}

void PresetBar::timerCallback()
{
    // Runs before the early return, so finished openers are collected even while the bar is hidden
    // or its list is open.
    watchOpener();
    // Leaves the items alone while the user has the list open, and skips the work while the bar
    // sits in a window but is not visible.
    if (sounds.isPopupActive() || (getPeer() != nullptr && !isShowing()))
        return;

    if (++ticks >= ticksPerScan)
    {
        ticks = 0;
        refresh (false);
    }

    const auto activeName = processor.userPresetName();
    const auto activeFile = processor.userPresetFile();
    const bool modified = processor.userPresetModified();
    const auto& library = processor.presetLibrary();

    // The signature gathers what the user's part of the list depends on: files, names, the active
    // preset and its flags. With one saved preset, loaded and edited, it reads
    // "Evening.khpan|Evening", a line break, then "Evening|1|0".
    juce::String signature;
    int matchedId = 0;
    for (const auto& preset : library.presets())
    {
        signature << preset.file.getFileName() << "|" << preset.name << "\n";
        // Both the file name and the preset name have to agree, so a file that now holds a preset
        // of another name does not pass for the loaded one. The first match wins.
        if (matchedId == 0 && activeFile.isNotEmpty() &&
            preset.file.getFileName().equalsIgnoreCase (activeFile) && preset.name == activeName)
            matchedId = idFor (preset.file);
    }
    // The instrument holds a named preset that the library does not list, for instance after its
    // file was removed from the folder; it gets an entry of its own.
    const bool project = activeName.isNotEmpty() && matchedId == 0;
    signature << activeName << "|" << (modified ? 1 : 0) << "|" << (project ? 1 : 0);

    if (signature != menuSignature)
    {
        // Silent, because a notification would run soundChosen() and could load a sound merely
        // because the list was rebuilt.
        sounds.clear (juce::dontSendNotification);
        sounds.addSectionHeading ("Factory sounds");
        // Factory sound n gets item ID n + 1, since a combo box reserves 0 for "nothing selected";
        // soundChosen() subtracts the 1 again.
        sounds.addItemList (HandpanProcessor::presetNames(), 1);
        if (!library.presets().empty())
        {
            sounds.addSeparator();
            sounds.addSectionHeading ("My presets");
            for (const auto& preset : library.presets())
            {
                const int id = idFor (preset.file);
                sounds.addItem (id == matchedId && modified ? preset.name + " *" : preset.name, id);
            }
        }
        if (project)
        {
            sounds.addSeparator();
            sounds.addItem (activeName + (modified ? " *" : "") + " (project)",
                            SoundNavigator::projectEntryId);
        }
        menuSignature = signature;
    }

    // A user preset takes precedence over the factory sound. An index of -1 becomes ID 0, which
    // selects nothing and so shows "Custom sound".
    int selected = processor.loadedFactorySound() + 1;
    if (activeName.isNotEmpty())
        selected = project ? SoundNavigator::projectEntryId : matchedId;
    // Also silent: this only displays what is already loaded, and a notification would load it
    // again and discard edits.
    sounds.setSelectedId (juce::jmax (0, selected), juce::dontSendNotification);

    sounds.setTooltip (activeName.isNotEmpty()
                           ? activeName + (modified ? " (modified)" : "") +
                                 ". Complete instrument preset; Save as makes a copy."
                           : juce::String ("Factory sounds and your complete saved Handpan presets."));
}

// Maps the chosen item ID back to its source: 1 to 999 is a factory sound, 1000 up to the project
// entry is a file in ids. ID 0 and the project entry load nothing, as the latter stands for what
// the instrument already holds.
void PresetBar::soundChosen()
{
    // Opened before the load and kept until the function returns, so the whole load falls within
    // it. The history pointer is null until setEditHistory() has been called.
    const EditHistory::Scope step (history);
    const int id = sounds.getSelectedId();
    if (id >= 1 && id < SoundNavigator::firstSavedId)
    {
        processor.loadPreset (id - 1);
    }
    else if (id >= SoundNavigator::firstSavedId && id < SoundNavigator::projectEntryId)
    {
        for (const auto& [file, known] : ids)
            if (known == id)
            {
                if (!processor.loadUserPreset (file))
                    showError (notLoadedTitle, processor.presetError());
                break;
            }
    }
    // Also runs after a failed load, where it moves the selection from the refused item back to
    // what the instrument really holds.
    timerCallback();
}

void PresetBar::showError (const juce::String& title, const juce::String& message,
                           std::function<void()> closed)
{
    dialogs::warn (*this, title, message, std::move (closed));
}

void PresetBar::save (const juce::String& name, const juce::ValueTree& state, bool overwrite)
{
    auto& library = processor.presetLibrary();
    // Replacing "evening" by "Evening" must not leave both files.
    const auto* existing = library.find (name);
    // A copy of the path, taken before the save, so the later comparison does not depend on the
    // library's entry staying in place.
    const auto replaced = existing != nullptr ? existing->file : juce::File();

    if (processor.saveUserPreset (name, state, overwrite))
    {
        const auto written = library.fileFor (name.trim());
        // Removes the old file only if the new one is really another file. Where case matters,
        // "evening.khpan" and "Evening.khpan" have different identifiers and the old one goes;
        // where it does not, both paths lead to one file, and deleting it would destroy the preset
        // just written.
        if (overwrite && replaced != juce::File() && replaced.existsAsFile() &&
            replaced.getFullPathName() != written.getFullPathName() &&
            replaced.getFileIdentifier() != written.getFileIdentifier())
            processor.deleteUserPreset (replaced);
        refresh (true);
        timerCallback();
        return;
    }

    // The retry carries the same state along, so edits made while the warning is open do not slip
    // into the preset. A failed "Update current preset" also ends up at this name dialog.
    juce::Component::SafePointer<PresetBar> bar (this);
    showError (notSavedTitle, processor.presetError(),
               [bar, name, state]
               {
                   if (bar != nullptr)
                       bar->askForName (name, state);
               });
}

void PresetBar::saveAs()
{
    // The instrument as it is when the dialog opens is what gets saved.
    const auto activeName = processor.userPresetName();
    // A loaded user preset offers its own name, so accepting it unchanged leads to the replace
    // question.
    askForName (activeName.isNotEmpty() ? activeName : juce::String ("My Handpan"),
                processor.presetSnapshot());
}

void PresetBar::askForName (const juce::String& typed, const juce::ValueTree& snapshot)
{
    juce::Component::SafePointer<PresetBar> bar (this);
    dialogs::askForName (*this, "Save Handpan preset",
                         "Save the complete sound, tuning, effects and performance settings.", typed,
                         PresetLibrary::maxNameLength, "Save",
                         [bar, snapshot] (const juce::String& text)
                         {
                             if (bar == nullptr)
                                 return;
                             // The name goes on as typed, so that a refused one comes back unchanged.
                             const auto name = text.trim();
                             const auto& library = bar->processor.presetLibrary();
                             const auto* existing = library.find (name);
                             // The disk is checked as well as the library, because a file can
                             // occupy the target path without being listed under that name, for
                             // example one the library could not read. Only when both are free
                             // does the save go ahead without a question, and then with overwrite
                             // off.
                             if (existing == nullptr && !library.fileFor (name).existsAsFile())
                             {
                                 bar->save (text, snapshot, false);
                                 return;
                             }
                             const auto shown = existing != nullptr ? existing->name : name;
                             dialogs::confirm (*bar, "Replace saved preset?",
                                               "A preset named \"" + shown + "\" already exists.", "Replace",
                                               [bar, text, snapshot]
                                               {
                                                   if (bar != nullptr)
                                                       bar->save (text, snapshot, true);
                                               });
                         });
}

// Finds the library entry of the loaded preset, or null for a factory sound, a project preset or a
// file that has vanished since the last scan. The pointer leads into the library's own list, so
// callers copy what they need before a dialog opens, as a rescan may replace that list meanwhile.
const UserPreset* PresetBar::currentFolderPreset() const
{
    const auto name = processor.userPresetName();
    const auto file = processor.userPresetFile();
    if (name.isEmpty() || file.isEmpty())
        return nullptr;
    for (const auto& preset : processor.presetLibrary().presets())
        if (preset.name == name && preset.file.getFileName().equalsIgnoreCase (file) &&
            preset.file.existsAsFile())
            return &preset;
    return nullptr;
}

void PresetBar::renameLoaded (const juce::String& typed)
{
    const auto* current = currentFolderPreset();
    if (current == nullptr)
        return;
    // The callback works on this copied path, so the rename applies to the preset named in the
    // dialog even if another sound is loaded before the user answers.
    const auto file = current->file;
    juce::Component::SafePointer<PresetBar> bar (this);
    dialogs::askForName (*this, "Rename preset", "Rename the saved preset \"" + current->name + "\".",
                         typed.isNotEmpty() ? typed : current->name, PresetLibrary::maxNameLength, "Rename",
                         [bar, file] (const juce::String& text)
                         {
                             if (bar == nullptr)
                                 return;
                             if (bar->processor.renameUserPreset (file, text))
                             {
                                 bar->refresh (true);
                                 bar->timerCallback();
                                 return;
                             }
                             // Once the warning closes, the dialog returns with the refused text.
                             // renameLoaded() looks up the current preset afresh, so it does
                             // nothing if that preset has since left the folder.
                             bar->showError (notRenamedTitle, bar->processor.presetError(),
                                             [bar, text]
                                             {
                                                 if (bar != nullptr)
                                                     bar->renameLoaded (text);
                                             });
                         });
}

void PresetBar::deleteLoaded()
{
    const auto* current = currentFolderPreset();
    if (current == nullptr)
        return;
    const auto file = current->file;
    juce::Component::SafePointer<PresetBar> bar (this);
    dialogs::confirm (*this, "Delete preset?",
                      "Delete the saved preset \"" + current->name +
                          "\"? Its file goes to the desktop's trash where there is one.",
                      "Delete",
                      [bar, file]
                      {
                          if (bar == nullptr)
                              return;
                          if (!bar->processor.deleteUserPreset (file))
                              bar->showError (notDeletedTitle, bar->processor.presetError());
                          // Rescans after a failure too, since the file may be gone already. If
                          // the processor still reports the deleted preset's name, timerCallback()
                          // lists it as a "(project)" entry.
                          bar->refresh (true);
                          bar->timerCallback();
                      });
}

// Stricter about names than currentFolderPreset(): the file has to be called after the preset,
// ignoring case. Updating saves by name, so a preset kept in a differently named file would be
// written elsewhere instead of updated. The library's list is not consulted, only the disk.
bool PresetBar::currentPresetIsInFolder() const
{
    const auto name = processor.userPresetName();
    const auto file = processor.userPresetFile();
    return name.isNotEmpty() && file.equalsIgnoreCase (name + PresetLibrary::fileExtension) &&
           processor.presetLibrary().folder().getChildFile (file).existsAsFile();
}

// Built anew for each opening, so the enabled items reflect the preset and the folder at that
// moment.
juce::PopupMenu PresetBar::filesMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (updateCurrent, "Update current preset", currentPresetIsInFolder());
    menu.addItem (renameCurrent, "Rename current preset...", currentFolderPreset() != nullptr);
    menu.addItem (deleteCurrent, "Delete current preset...", currentFolderPreset() != nullptr);
    menu.addSeparator();
    menu.addItem (loadFile, "Load preset file...");
    menu.addItem (openFolder, "Open presets folder");
    menu.addItem (refreshList, "Refresh preset list");
    return menu;
}

void PresetBar::files()
{
    juce::Component::SafePointer<PresetBar> bar (this);
    filesMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&filesButton),
                               [bar] (int item)
                               {
                                   if (bar != nullptr)
                                       bar->runFilesCommand (item);
                               });
}

void PresetBar::runFilesCommand (int item)
{
    auto& library = processor.presetLibrary();
    switch (item)
    {
        case updateCurrent:
            // Tested again although the menu disables the item, because the file can disappear
            // while the menu is open. The update replaces the file without asking.
            if (currentPresetIsInFolder())
                save (processor.userPresetName(), processor.presetSnapshot(), true);
            break;
        case loadFile:
            loadPresetFile();
            break;
        case openFolder:
            openPresetFolder();
            break;
        case refreshList:
            refresh (true);
            timerCallback();
            // Read after the forced rescan, so the message concerns the folder as it is now.
            if (library.lastError().isNotEmpty())
                showError (unreadableTitle, library.lastError());
            break;
        case renameCurrent:
            renameLoaded();
            break;
        case deleteCurrent:
            deleteLoaded();
            break;
        // A menu closed without a choice arrives here as 0.
        default:
            break;
    }
}

void PresetBar::loadPresetFile()
{
    // The chooser can only start in a folder that exists.
    const auto& folder = processor.presetLibrary().folder();
    folder.createDirectory();
    // Kept in a member because the chooser has to outlive this function until its callback has
    // run.
    chooser = std::make_unique<juce::FileChooser> ("Load Handpan preset", folder, "*.khpan;*.handpanstate");
    juce::Component::SafePointer<PresetBar> bar (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [bar] (const juce::FileChooser& chosen)
                          {
                              const auto file = chosen.getResult();
                              // Cancelling the chooser yields an empty File.
                              if (bar == nullptr || file == juce::File())
                                  return;
                              // Opened in the callback, not when the chooser appears, so the undo
                              // step spans the load alone.
                              const EditHistory::Scope step (bar->history);
                              if (!bar->processor.loadUserPreset (file))
                                  bar->showError (notLoadedTitle, bar->processor.presetError());
                              bar->timerCallback();
                          });
}

// An empty result means that there is no opener command to run, and openPresetFolder() then uses
// startAsProcess().
juce::StringArray PresetBar::folderOpener (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    return { "xdg-open", folder.getFullPathName() };
#else
    juce::ignoreUnused (folder);
    return {};
#endif
}

void PresetBar::openPresetFolder()
{
    const auto& folder = processor.presetLibrary().folder();
    if (!(folder.isDirectory() || folder.createDirectory().wasOk()))
    {
        showError (folderTitle,
                   "The preset folder could not be created at " + folder.getFullPathName() + ".");
        return;
    }

    const auto command = folderOpener (folder);
    if (command.isEmpty())
    {
        if (!folder.startAsProcess())
            showError (folderTitle, "No file manager could be started. The presets are in " +
                                        folder.getFullPathName() + ".");
        return;
    }

    // The opener runs as a child that the timer collects when it ends, so none is left defunct,
    // and whose exit code tells whether a file manager came up.
    auto process = std::make_unique<juce::ChildProcess>();
    // With stream flags of 0 the opener's output is not captured, as nothing here reads it. A
    // successful start proves only that the command ran; watchOpener() judges the outcome later.
    if (process->start (command, 0))
    {
        openers.push_back ({ std::move (process), 0 });
        return;
    }
    showError (folderTitle,
               "No file manager could be started. The presets are in " + folder.getFullPathName() + ".");
}

// Counts ticks for running openers and drops finished ones. An exit code other than 0 after 20
// ticks, about 2 s, is reported; the same code after 150 ticks is ignored.
void PresetBar::watchOpener()
{
    for (auto it = openers.begin(); it != openers.end();)
    {
        if (it->process->isRunning())
        {
            ++it->ticks;
            ++it;
            continue;
        }
        // An opener that ran the file manager itself ends when the manager closes; only an early
        // failure means that none came up.
        if (it->ticks < openerPatienceTicks && it->process->getExitCode() != 0)
            showError (folderTitle, "No file manager could be started. The presets are in " +
                                        processor.presetLibrary().folder().getFullPathName() + ".");
        // erase() returns the following element, so the iterator is not advanced again here.
        it = openers.erase (it);
    }
}
} // namespace handpan
