#include "editor/TuningPanel.h"

#include "editor/Dialogs.h"
#include "editor/HandpanLook.h"

namespace handpan
{
namespace
{
constexpr int columnStep = 155, rowStep = 28, rowY = 43, rowHeight = 25;
constexpr int labelX = 16, labelWidth = 42, boxX = 59, boxWidth = 101;

const char* const customName = "Custom tuning";
const char* const presetTip =
    "Nine-field handpan tunings. Ding is the centre; fields 1-8 follow the A S D F G H J K L "
    "layout. Sound presets retain this tuning.";
const char* const saveTip =
    "Save all nine pitches under a custom name, shared by this computer's plugin instances. "
    "The DAW project also saves all nine pitches.";
const char* const pitchTipEnd =
    ". C4 = MIDI 60. Range C1-C7. Digitally retunes the field's original recording; "
    "large shifts change its character.";

juce::String padLabelText (int pad)
{
    if (pad == 0)
        return "Ding";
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
    presetBox.setBounds (16, 7, 268, 28);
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
    manageButton.setBounds (290, 7, 36, 28);
    manageButton.onClick = [this]
    {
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
    saveButton.onClick = [this] { openSaveDialog(); };
    addAndMakeVisible (saveButton);

    for (int pad = 0; pad < padCount; ++pad)
    {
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
        for (int note = TuningLibrary::lowestNote; note <= TuningLibrary::highestNote; ++note)
            box.addItem (ChordLibrary::noteName (note), note + 1);
        box.setTooltip ((pad == 0 ? juce::String ("Centre Ding / A") : "Tone field " + juce::String (pad)) +
                        pitchTipEnd);
        box.setBounds (boxX + x, y, boxWidth, rowHeight);
        box.onChange = [this, pad]
        {
            if (const auto id = pitchBoxes[(size_t) pad].getSelectedId(); id >= TuningLibrary::lowestNote + 1)
                processor.setParameter (tuningIds[(size_t) pad], (float) (id - 1));
        };
        addAndMakeVisible (box);
    }

    footer.setText ("Sample retuning  /  C4 = MIDI 60  /  saved with your project",
                    juce::dontSendNotification);
    footer.setFont (font (11.0f, false));
    footer.setColour (juce::Label::textColourId, muted);
    footer.setBounds (16, 131, 454, 20);
    addAndMakeVisible (footer);

    refresh();
}

TuningPanel::~TuningPanel() = default;

void TuningPanel::refresh()
{
    const auto notes = processor.tuningNotes();
    const auto name = processor.tuningName();
    const auto& library = processor.tuningLibrary();

    // With thousands of custom tunings a walk over the list on every tick would keep the message
    // thread busy: it runs only when the list, the notes or the name changed.
    if (library.revision() == shownRevision && notes == shownNotes && name == shownName)
        return;
    shownNotes = notes;
    shownName = name;

    const auto& presets = library.presets();
    const int count = (int) presets.size();

    int selected = 0;
    for (int i = 0; i < count && selected == 0; ++i)
        if (presets[(size_t) i].notes == notes && presets[(size_t) i].name == name)
            selected = i + 1;

    // A named tuning restored with a project that this computer's list does not hold.
    const bool projectTuning = selected == 0 && name != customName;
    const auto projectEntry = projectTuning ? name : juce::String();

    if (library.revision() != shownRevision || projectEntry != shownProjectEntry)
    {
        presetBox.clear (juce::dontSendNotification);
        for (int i = 0; i < count; ++i)
        {
            if (i == library.factoryCount() && i > 0)
                presetBox.addSeparator();
            presetBox.addItem (presets[(size_t) i].name, i + 1);
        }
        if (projectTuning)
        {
            presetBox.addSeparator();
            presetBox.addItem (name + " (project)", count + 1);
        }
        shownRevision = library.revision();
        shownProjectEntry = projectEntry;
    }

    presetBox.setSelectedId (projectTuning ? count + 1 : selected, juce::dontSendNotification);
    for (int pad = 0; pad < padCount; ++pad)
        pitchBoxes[(size_t) pad].setSelectedId (notes[(size_t) pad] + 1, juce::dontSendNotification);
}

void TuningPanel::openSaveDialog()
{
    // The notes as they are now: later edits while the dialog is open are not saved.
    const auto name = processor.tuningName();
    openSaveDialog (name == customName ? juce::String() : name, processor.tuningNotes());
}

void TuningPanel::openSaveDialog (const juce::String& typed, const std::array<int, padCount>& notes)
{
    juce::StringArray names;
    for (auto note : notes)
        names.add (ChordLibrary::noteName (note));

    juce::Component::SafePointer<TuningPanel> self (this);
    dialogs::askForName (
        *this, "Save handpan tuning", "Save these nine tone fields:\n" + names.joinIntoString ("  "), typed,
        TuningLibrary::maxNameLength, "Save",
        [self, notes] (const juce::String& text)
        {
            if (self == nullptr)
                return;
            if (!self->processor.tuningLibrary().isCustomName (text))
            {
                self->save (text, notes);
                return;
            }
            dialogs::confirm (*self, "Replace saved tuning?",
                              "A custom tuning named \"" + text.trim() + "\" already exists.", "Replace",
                              [self, text, notes]
                              {
                                  if (self != nullptr)
                                      self->save (text, notes);
                              });
        });
}

void TuningPanel::save (const juce::String& typed, const std::array<int, padCount>& notes)
{
    if (processor.saveTuning (typed, notes))
    {
        refresh();
        return;
    }
    juce::Component::SafePointer<TuningPanel> self (this);
    dialogs::warn (*this, "Tuning was not saved", processor.tuningLibrary().lastError(),
                   [self, typed, notes]
                   {
                       if (self != nullptr)
                           self->openSaveDialog (typed, notes);
                   });
}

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
    const bool custom = selectedCustomName().isNotEmpty();
    juce::PopupMenu menu;
    menu.addItem (renameSelected, "Rename tuning...", custom);
    menu.addItem (deleteSelected, "Delete tuning...", custom);
    return menu;
}

void TuningPanel::runManageCommand (int item)
{
    if (item == renameSelected)
        renameSelectedTuning ({});
    else if (item == deleteSelected)
        deleteSelectedTuning();
}

void TuningPanel::renameSelectedTuning (const juce::String& typed)
{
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
                          self->refresh();
                      });
}
} // namespace handpan
