/*
 * Edits the pitch, cents and concert pitch of the nine fields, and loads, saves, renames, deletes,
 * imports and exports whole tunings. The processor holds the tuning that plays: controls write to
 * it through callbacks and attachments, and refresh() copies its notes and name back into the
 * boxes without notifications, so the two directions do not feed each other. Saving and importing
 * share one chain, from openSaveDialog() through an optional replace question to save(), which
 * returns to the dialog on failure. Dialogs, menus and file choosers answer later, so their
 * callbacks hold a safe pointer and check it first.
 */
#include "editor/TuningPanel.h"

#include "editor/Dialogs.h"
#include "editor/HandpanLook.h"

#include "core/FileReplacement.h"
#include "tunings/ScalaScale.h"

namespace handpan
{
namespace
{
// The nine cells form three columns and three rows. The last column ends at 310 + 124 + 40 = 474,
// and the last row ends at 43 + 56 + 25 = 124, just above the footer at 131.
constexpr int columnStep = 155, rowStep = 28, rowY = 43, rowHeight = 25;
constexpr int labelX = 16, labelWidth = 42, boxX = 59, boxWidth = 62, centsX = 124, centsWidth = 40;
constexpr int footerY = 131, footerHeight = 20;

// This text is also a marker for a tuning without a name: refresh() makes no project item for it,
// and the save dialog starts empty instead of offering it.
const char* const customName = "Custom tuning";
const char* const presetTip =
    "Nine-field handpan tunings. Ding is the centre; fields 1-8 follow the A S D F G H J K L "
    "layout. Sound presets retain this tuning.";
const char* const saveTip =
    "Save all nine pitches under a custom name, shared by this computer's plugin instances. "
    "The DAW project also saves all nine pitches.";
const char* const centsTip =
    "Fine tuning in cents, -50 to +50: drag, or double-click to return to 0. Every note the field "
    "plays, chords included, keeps it.";
const char* const concertTip =
    "Concert pitch: the frequency of A4, 415 to 466 Hz. Every field moves with it; sound presets "
    "leave it alone.";
const char* const importTip =
    "Import a Scala scale (.scl), with its keyboard mapping (.kbm) if you select one too, as a custom "
    "tuning. Without a mapping the Ding keeps its pitch as degree 0.";
const char* const exportTip = "Export the nine fields as a Scala scale (.scl) and keyboard mapping (.kbm).";
const char* const pitchTipEnd =
    ". C4 = MIDI 60. Range C1-C7. Digitally retunes the field's original recording; "
    "large shifts change its character.";

/** "A3" or "A3 +25 ct". */
juce::String pitchText (const TuningPreset& tuning, int pad)
{
    const auto name = ChordLibrary::noteName (tuning.notes[(size_t) pad]);
    const auto cents = tuning.cents[(size_t) pad];
    // Offsets under 0.05 cents count as none, so a tiny remainder such as 0.01 leaves the plain
    // note name.
    return std::abs (cents) < 0.05f ? name : name + " " + centsText (cents);
}

juce::String fieldNames (const TuningPreset& tuning)
{
    juce::StringArray names;
    for (int pad = 0; pad < padCount; ++pad)
        names.add (pitchText (tuning, pad));
    return names.joinIntoString ("  ");
}

juce::String padLabelText (int pad)
{
    if (pad == 0)
        return "Ding";
    // The pad number indexes the key letters directly, because A at index 0 belongs to the Ding.
    // Pad 1 gives "1 / S" and pad 8 gives "8 / L".
    return juce::String (pad) + " / " + juce::String::charToString (juce::String ("ASDFGHJKL")[pad]);
}
} // namespace

TuningPanel::TuningPanel (HandpanProcessor& processorToUse) : processor (processorToUse)
{
    setComponentID ("instrument-tuning");
    setSize (panelWidth, panelHeight);

    presetBox.setComponentID ("tuning-preset");
    presetBox.setTitle ("Tuning");
    presetBox.setTextWhenNothingSelected (customName);
    presetBox.setTooltip (presetTip);
    presetBox.setBounds (16, 7, 170, 28);
    presetBox.onChange = [this]
    {
        const auto id = presetBox.getSelectedId();
        // The project item (one past the list) stands for the tuning already playing.
        if (id >= 1 && id <= (int) processor.tuningLibrary().presets().size())
            processor.loadTuning (id - 1);
    };
    addAndMakeVisible (presetBox);

    manageButton.setComponentID ("manage-tuning");
    manageButton.setTitle ("Manage custom tuning");
    manageButton.setTooltip ("Rename or delete the selected custom tuning.");
    manageButton.setBounds (190, 7, 32, 28);
    manageButton.onClick = [this]
    {
        // The menu answers after this handler has returned, and the editor may have been closed by
        // then.
        juce::Component::SafePointer<TuningPanel> self (this);
        manageMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&manageButton),
                                    [self] (int item)
                                    {
                                        if (self != nullptr)
                                            self->runManageCommand (item);
                                    });
    };
    addAndMakeVisible (manageButton);

    saveButton.setComponentID ("save-tuning");
    saveButton.setTooltip (saveTip);
    saveButton.setBounds (336, 7, 134, 28);
    saveButton.onClick = [this]
    {
        // The tuning as it is now: later edits while the dialog is open are not saved.
        openSaveDialog ("Save handpan tuning", "Save these nine tone fields:", processor.currentTuning(),
                        false);
    };
    addAndMakeVisible (saveButton);

    concertPitch.setComponentID ("concertPitch");
    concertPitch.setTitle ("Concert pitch");
    concertPitch.setTooltip (concertTip);
    concertPitch.setBounds (228, 7, 102, 28);
    concertPitch.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 102, 28);
    // The attachment installs its own text conversion and double-click value on the slider, so the
    // custom ones below must be set after it or they would be overwritten.
    concertLink = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.state(), "concertPitch", concertPitch);
    concertPitch.valueFromTextFunction = [] (const juce::String& text)
    {
        const auto typed = text.trim();
        // The leading "A4" has to go before the digits are collected: "A4 442 Hz" gives 442, where
        // keeping the prefix would give 4442.
        const auto number = typed.startsWithIgnoreCase ("A4") ? typed.substring (2) : typed;
        return number.retainCharacters (".0123456789").getDoubleValue();
    };
    concertPitch.setDoubleClickReturnValue (true, standardConcertHz);
    // Redraws the text box now that the conversion functions have changed.
    concertPitch.updateText();
    addAndMakeVisible (concertPitch);

    importButton.setComponentID ("import-scala");
    importButton.setTooltip (importTip);
    importButton.setBounds (306, footerY, 80, footerHeight);
    importButton.onClick = [this] { chooseScalaImport(); };
    addAndMakeVisible (importButton);

    exportButton.setComponentID ("export-scala");
    exportButton.setTooltip (exportTip);
    exportButton.setBounds (390, footerY, 80, footerHeight);
    exportButton.onClick = [this] { chooseScalaExport(); };
    addAndMakeVisible (exportButton);

    for (int pad = 0; pad < padCount; ++pad)
    {
        // Pads fill the grid row by row: pad 5 is in column 2 of row 1, so x is 310 and y is 43 +
        // 28 = 71.
        const int x = columnStep * (pad % 3);
        const int y = rowY + rowStep * (pad / 3);

        auto& label = padLabels[(size_t) pad];
        label.setText (padLabelText (pad), juce::dontSendNotification);
        label.setFont (font (12.0f, false));
        label.setColour (juce::Label::textColourId, gold);
        label.setBounds (labelX + x, y, labelWidth, rowHeight);
        addAndMakeVisible (label);

        auto& box = pitchBoxes[(size_t) pad];
        box.setComponentID (tuningIds[(size_t) pad]);
        box.setTitle (padLabelText (pad));
        // Ids are MIDI notes plus 1, which keeps 0 free for no selection. C4, note 60, has id 61.
        // The change handler and refresh() must use the same offset.
        for (int note = TuningLibrary::lowestNote; note <= TuningLibrary::highestNote; ++note)
            box.addItem (ChordLibrary::noteName (note), note + 1);
        box.setTooltip ((pad == 0 ? juce::String ("Centre Ding / A") : "Tone field " + juce::String (pad)) +
                        pitchTipEnd);
        box.setBounds (boxX + x, y, boxWidth, rowHeight);
        box.onChange = [this, pad]
        {
            // The test drops id 0, which would otherwise be sent as note -1.
            if (const auto id = pitchBoxes[(size_t) pad].getSelectedId(); id >= TuningLibrary::lowestNote + 1)
                processor.setParameter (tuningIds[(size_t) pad], (float) (id - 1));
        };
        addAndMakeVisible (box);

        auto& cents = centsSliders[(size_t) pad];
        cents.setSliderStyle (juce::Slider::LinearBar);
        cents.setTextBoxStyle (juce::Slider::TextBoxLeft, false, centsWidth, rowHeight);
        cents.setComponentID (centsIds[(size_t) pad]);
        cents.setTitle (padLabelText (pad) + " cents");
        cents.setTooltip (centsTip);
        cents.setBounds (centsX + x, y, centsWidth, rowHeight);
        centsLinks[(size_t) pad] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.state(), centsIds[(size_t) pad], cents);
        // Set after the attachment, which puts the parameter's default here when it is made.
        cents.setDoubleClickReturnValue (true, 0.0);
        addAndMakeVisible (cents);
    }

    footer.setText ("Sample retuning  /  C4 = MIDI 60  /  saved with your project",
                    juce::dontSendNotification);
    footer.setFont (font (11.0f, false));
    footer.setColour (juce::Label::textColourId, muted);
    footer.setBounds (16, footerY, 288, footerHeight);
    addAndMakeVisible (footer);

    // Runs last because it selects items in boxes that must already be filled. It also fills the
    // preset list for the first time.
    refresh();
}

TuningPanel::~TuningPanel() = default;

// Brings the boxes in line with the processor in three steps: leave early if nothing changed, find
// the list entry that matches the playing tuning, then rebuild the preset list only if its items
// differ. The cents sliders are not touched here, because their attachments follow the parameters.
void TuningPanel::refresh()
{
    const auto notes = processor.tuningNotes();
    const auto cents = processor.tuningCents();
    const auto name = processor.tuningName();
    const auto& library = processor.tuningLibrary();

    // With thousands of custom tunings a walk over the list on every tick would keep the message
    // thread busy: it runs only when the list, the notes or the name changed.
    if (library.revision() == shownRevision && notes == shownNotes && cents == shownCents &&
        name == shownName)
        return;
    // The revision is not stored here with the others, because the rebuild test further down still
    // has to compare the old one.
    shownNotes = notes;
    shownCents = cents;
    shownName = name;

    const auto& presets = library.presets();
    const int count = (int) presets.size();

    // Holds an item id, with 0 for no match, and the loop ends at the first hit. Notes, cents and
    // name must all agree, so a preset with the same pitches under another name is not shown as
    // selected. A match at index 2 gives 3.
    int selected = 0;
    for (int i = 0; i < count && selected == 0; ++i)
        if (presets[(size_t) i].notes == notes && sameCents (presets[(size_t) i].cents, cents) &&
            presets[(size_t) i].name == name)
            selected = i + 1;

    // A named tuning restored with a project that this computer's list does not hold.
    const bool projectTuning = selected == 0 && name != customName;
    // Empty when there is no project item, so one comparison below notices that the item has
    // appeared, gone or changed its name.
    const auto projectEntry = projectTuning ? name : juce::String();

    if (library.revision() != shownRevision || projectEntry != shownProjectEntry)
    {
        presetBox.clear (juce::dontSendNotification);
        for (int i = 0; i < count; ++i)
        {
            // Divides the factory tunings from the custom ones. The test on i avoids a separator
            // at the very top when there are no factory tunings.
            if (i == library.factoryCount() && i > 0)
                presetBox.addSeparator();
            presetBox.addItem (presets[(size_t) i].name, i + 1);
        }
        if (projectTuning)
        {
            presetBox.addSeparator();
            // With 12 presets this item gets id 13. The change handler and selectedCustomName()
            // both reject ids past the list, so it can be neither loaded nor renamed.
            presetBox.addItem (name + " (project)", count + 1);
        }
        shownRevision = library.revision();
        shownProjectEntry = projectEntry;
    }

    // Id 0 clears the selection, and the box then shows the custom tuning text. Silence matters
    // here: a notification would make the change handler load a preset in the middle of a refresh.
    presetBox.setSelectedId (projectTuning ? count + 1 : selected, juce::dontSendNotification);
    for (int pad = 0; pad < padCount; ++pad)
        pitchBoxes[(size_t) pad].setSelectedId (notes[(size_t) pad] + 1, juce::dontSendNotification);
}

// Asks for a name and passes a renamed copy of the tuning to save(), after a second question if a
// custom tuning already has that name. The callbacks capture everything by value, because the
// arguments are gone by the time the user answers. playOnceSaved is passed along unchanged, so a
// retry after a refusal still behaves like the first attempt.
void TuningPanel::openSaveDialog (const juce::String& title, const juce::String& intro,
                                  const TuningPreset& tuning, bool playOnceSaved)
{
    juce::Component::SafePointer<TuningPanel> self (this);
    dialogs::askForName (
        *this, title, intro + "\n" + fieldNames (tuning),
        tuning.name == customName ? juce::String() : tuning.name, TuningLibrary::maxNameLength, "Save",
        [self, title, intro, tuning, playOnceSaved] (const juce::String& text)
        {
            if (self == nullptr)
                return;
            auto named = tuning;
            named.name = text;
            // Only custom names lead to the replace question. Any other name goes straight to
            // save(), where the processor may still refuse it.
            if (!self->processor.tuningLibrary().isCustomName (text))
            {
                self->save (title, intro, named, playOnceSaved);
                return;
            }
            dialogs::confirm (*self, "Replace saved tuning?",
                              "A custom tuning named \"" + text.trim() + "\" already exists.", "Replace",
                              [self, title, intro, named, playOnceSaved]
                              {
                                  if (self != nullptr)
                                      self->save (title, intro, named, playOnceSaved);
                              });
        });
}

// Stores the tuning, or shows the library's error and then reopens the name dialog with the same
// title, intro and pitches.
void TuningPanel::save (const juce::String& title, const juce::String& intro, const TuningPreset& tuning,
                        bool playOnceSaved)
{
    if (processor.saveTuning (tuning.name, tuning.notes, tuning.cents))
    {
        // An imported tuning is not playing yet, so it starts here, once it is stored. The Save
        // button passes false, since its tuning was taken from what was already playing.
        if (playOnceSaved)
            processor.playTuning ({ tuning.name.trim(), tuning.notes, tuning.cents });
        // Shows the new entry at once instead of at the next regular refresh.
        refresh();
        return;
    }
    // A refused name comes back as typed.
    juce::Component::SafePointer<TuningPanel> self (this);
    dialogs::warn (*this, "Tuning was not saved", processor.tuningLibrary().lastError(),
                   [self, title, intro, tuning, playOnceSaved]
                   {
                       if (self != nullptr)
                           self->openSaveDialog (title, intro, tuning, playOnceSaved);
                   });
}

// Returns the name only when the selected item is a custom preset, and an empty string otherwise.
// With 10 factory and 3 custom tunings, ids 11 to 13 qualify. No selection gives index -1 and the
// project item gives 13, and both fall outside the range.
juce::String TuningPanel::selectedCustomName() const
{
    const auto& library = processor.tuningLibrary();
    const auto index = presetBox.getSelectedId() - 1;
    if (index < library.factoryCount() || index >= (int) library.presets().size())
        return {};
    return library.presets()[(size_t) index].name;
}

juce::PopupMenu TuningPanel::manageMenu() const
{
    // Both commands stay visible but greyed out when there is no custom tuning to act on.
    const bool custom = selectedCustomName().isNotEmpty();
    juce::PopupMenu menu;
    menu.addItem (renameSelected, "Rename tuning...", custom);
    menu.addItem (deleteSelected, "Delete tuning...", custom);
    return menu;
}

// A menu closed without a choice reports 0, which is not a valid item id, so neither command runs.
void TuningPanel::runManageCommand (int item)
{
    if (item == renameSelected)
        renameSelectedTuning ({});
    else if (item == deleteSelected)
        deleteSelectedTuning();
}

// The argument is empty on the first call and holds the refused text on a retry, so the user can
// correct it instead of starting again from the old name.
void TuningPanel::renameSelectedTuning (const juce::String& typed)
{
    // The name is captured when the dialog opens, so the answer applies to the tuning named in the
    // dialog even if the selection changes before it arrives.
    const auto name = selectedCustomName();
    if (name.isEmpty())
        return;
    juce::Component::SafePointer<TuningPanel> self (this);
    dialogs::askForName (*this, "Rename tuning", "Rename the custom tuning \"" + name + "\".",
                         typed.isNotEmpty() ? typed : name, TuningLibrary::maxNameLength, "Rename",
                         [self, name] (const juce::String& text)
                         {
                             if (self == nullptr)
                                 return;
                             if (self->processor.renameTuning (name, text))
                             {
                                 self->refresh();
                                 return;
                             }
                             dialogs::warn (*self, "Tuning was not renamed",
                                            self->processor.tuningLibrary().lastError(),
                                            [self, text]
                                            {
                                                if (self != nullptr)
                                                    self->renameSelectedTuning (text);
                                            });
                         });
}

void TuningPanel::deleteSelectedTuning()
{
    const auto name = selectedCustomName();
    if (name.isEmpty())
        return;
    juce::Component::SafePointer<TuningPanel> self (this);
    dialogs::confirm (*this, "Delete tuning?",
                      "Delete the custom tuning \"" + name +
                          "\"? The pads keep their pitches, and projects that use it keep them too.",
                      "Delete",
                      [self, name]
                      {
                          if (self == nullptr)
                              return;
                          if (!self->processor.deleteTuning (name))
                              dialogs::warn (*self, "Tuning was not deleted",
                                             self->processor.tuningLibrary().lastError());
                          // Runs after a failure as well, so the list shows whatever the library
                          // now holds.
                          self->refresh();
                      });
}

void TuningPanel::chooseScalaImport()
{
    // The chooser is kept in a member because it must outlive this function: destroying it would
    // close the dialog before the callback could run.
    chooser = std::make_unique<juce::FileChooser> (
        "Import a Scala scale", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
        "*.scl;*.kbm");
    juce::Component::SafePointer<TuningPanel> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::canSelectMultipleItems,
                          [self] (const juce::FileChooser& chosen)
                          {
                              // Cancelling gives an empty result, which is not an error and shows
                              // no warning.
                              if (self != nullptr && !chosen.getResults().isEmpty())
                                  self->importScalaFiles (chosen.getResults());
                          });
}

void TuningPanel::chooseScalaExport()
{
    const auto name = processor.tuningName();
    // The tuning name may contain characters that file names do not allow, such as a slash, and
    // these are removed for the suggestion.
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile (juce::File::createLegalFileName (name) + ".scl");
    chooser = std::make_unique<juce::FileChooser> ("Export the tuning as a Scala scale", start, "*.scl");
    juce::Component::SafePointer<TuningPanel> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& chosen)
                          {
                              if (self != nullptr && chosen.getResult() != juce::File())
                                  self->exportScalaFiles (chosen.getResult());
                          });
}

// Sorts the chosen files into scale and mapping, reads them into a tuning and opens the save
// dialog with it. Nothing changes in the processor or the library until the user confirms a name
// there.
void TuningPanel::importScalaFiles (const juce::Array<juce::File>& files)
{
    juce::File scaleFile, mappingFile;
    juce::String error;
    for (const auto& file : files)
    {
        // A file without the kbm extension counts as the scale. A slot that is already filled
        // means two files of one kind, for example two .scl files, and that sets the error.
        auto& slot = file.hasFileExtension ("kbm") ? mappingFile : scaleFile;
        if (slot != juce::File())
            error = "Choose one scale (.scl) and at most one keyboard mapping (.kbm).";
        slot = file;
    }
    // Keeps an earlier error, and otherwise catches a mapping chosen alone.
    if (error.isEmpty() && scaleFile == juce::File())
        error = "Choose a scale (.scl); a keyboard mapping (.kbm) only places one.";

    juce::String scaleText, mappingText;
    ScalaScale scale;
    std::optional<KeyboardMapping> mapping;
    TuningPreset tuning;
    const auto current = processor.currentTuning();
    // The Ding's present pitch as a fractional MIDI note: note 50 with +25 cents gives 50.25.
    const ScalaPlacement placement { current.notes[0] + current.cents[0] / 100.0, processor.concertPitch() };

    // Each step needs the result of the one before, and the first failure stops the chain with its
    // message in error. An error from the file selection stops it before any file is read. The
    // mapping is created only once its text has been read, so without a mapping file it stays
    // empty for tuningFromScala().
    const auto read =
        error.isEmpty() && readScalaFile (scaleFile, scaleText, error) &&
        readScalaScale (scaleText, scale, error) &&
        (mappingFile == juce::File() || (readScalaFile (mappingFile, mappingText, error) &&
                                         readKeyboardMapping (mappingText, mapping.emplace(), error))) &&
        tuningFromScala (scale, mapping, placement, tuning, error);
    if (!read)
    {
        dialogs::warn (*this, "Scale was not imported", error);
        return;
    }

    // A scale without a name of its own takes the file's name, cut to the longest name the library
    // takes.
    if (tuning.name.isEmpty())
        tuning.name = scaleFile.getFileNameWithoutExtension().substring (0, TuningLibrary::maxNameLength);
    openSaveDialog ("Import Scala scale",
                    "Save " + scaleFile.getFileName() + " as these nine tone fields:", tuning, true);
}

bool TuningPanel::exportScalaFiles (const juce::File& chosen)
{
    // Both files sit side by side under one name: choosing "Dream.scl" also writes "Dream.kbm".
    const auto scaleFile = chosen.withFileExtension ("scl");
    const auto mappingFile = chosen.withFileExtension ("kbm");
    const auto tuning = processor.currentTuning();
    // The concert pitch goes only into the mapping. The mapping is written only after the scale
    // has succeeded, and a failure of either is reported and returns false.
    if (!detail::replaceFileWithText (scaleFile, scalaText (tuning)) ||
        !detail::replaceFileWithText (mappingFile, keyboardMappingText (tuning, processor.concertPitch())))
    {
        dialogs::warn (*this, "Tuning was not exported",
                       "Could not write " + scaleFile.getFileName() + " and " + mappingFile.getFileName() +
                           " in " + scaleFile.getParentDirectory().getFullPathName() + ".");
        return false;
    }
    return true;
}
} // namespace handpan
