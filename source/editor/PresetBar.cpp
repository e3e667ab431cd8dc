#include "editor/PresetBar.h"

#include <functional>

namespace handpan
{
namespace
{
const juce::Rectangle<int> navigatorBounds { 0, 0, 270, 24 };
const juce::Rectangle<int> soundsBounds { 0, 26, 270, 32 };
const juce::Rectangle<int> saveBounds { 278, 26, 108, 32 };
const juce::Rectangle<int> filesBounds { 394, 26, 88, 32 };

constexpr int ticksPerScan = 30; // about every 3 s at 10 Hz
constexpr const char* presetPattern = "*.khpan";

juce::StringArray listFolder (const juce::File& folder)
{
    juce::StringArray listing;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, presetPattern))
        listing.add (file.getFileName() + "|" + juce::String (file.getSize()) + "|" +
                     juce::String (file.getLastModificationTime().toMilliseconds()));
    listing.sort (false);
    return listing;
}

/** Opens an alert over a component; it deletes itself once answered. The alert is placed by hand
    rather than given the component as its associate, because it may outlive the component and
    would then lay itself out around a deleted one. */
void launch (juce::Component& over, juce::AlertWindow* alert, std::function<void (int)> answered)
{
    if (over.isShowing())
        alert->setCentrePosition (over.getScreenBounds().getCentre());
    alert->enterModalState (true, juce::ModalCallbackFunction::create (std::move (answered)), true);
}
} // namespace

PresetBar::PresetBar (HandpanProcessor& p) : processor (p)
{
    setComponentID ("preset-bar");
    setSize (width, height);

    navigator.setBounds (navigatorBounds);
    addAndMakeVisible (navigator);

    sounds.setComponentID ("instrument-preset");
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
}

void PresetBar::refresh (bool force)
{
    auto& library = processor.presetLibrary();
    auto listing = listFolder (library.folder());
    if (!force && listing == folderListing)
        return;
    // A failed library scan keeps the old listing, so the next scan tries again.
    if (library.refresh())
        folderListing = std::move (listing);
    menuSignature.clear();
}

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

    juce::String signature;
    int matchedId = 0;
    for (const auto& preset : library.presets())
    {
        signature << preset.file.getFileName() << "|" << preset.name << "\n";
        if (matchedId == 0 && activeFile.isNotEmpty() &&
            preset.file.getFileName().equalsIgnoreCase (activeFile) && preset.name == activeName)
            matchedId = idFor (preset.file);
    }
    const bool project = activeName.isNotEmpty() && matchedId == 0;
    signature << activeName << "|" << (modified ? 1 : 0) << "|" << (project ? 1 : 0);

    if (signature != menuSignature)
    {
        sounds.clear (juce::dontSendNotification);
        sounds.addSectionHeading ("Factory sounds");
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

    int selected = processor.loadedFactorySound() + 1;
    if (activeName.isNotEmpty())
        selected = project ? SoundNavigator::projectEntryId : matchedId;
    sounds.setSelectedId (juce::jmax (0, selected), juce::dontSendNotification);

    sounds.setTooltip (activeName.isNotEmpty()
                           ? activeName + (modified ? " (modified)" : "") +
                                 ". Complete instrument preset; Save as makes a copy."
                           : juce::String ("Factory sounds and your complete saved Handpan presets."));
}

void PresetBar::soundChosen()
{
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
                    showError (processor.presetError());
                break;
            }
    }
    timerCallback();
}

void PresetBar::showError (const juce::String& message)
{
    auto* alert = new juce::AlertWindow ("Preset was not saved or loaded", message,
                                         juce::MessageBoxIconType::WarningIcon);
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress (juce::KeyPress::escapeKey));
    launch (*this, alert, [] (int) {});
}

void PresetBar::save (const juce::String& name, const juce::ValueTree& state, bool overwrite)
{
    if (processor.saveUserPreset (name, state, overwrite))
    {
        refresh (true);
        timerCallback();
    }
    else
    {
        showError (processor.presetError());
    }
}

void PresetBar::saveAs()
{
    // The instrument as it is when the dialog opens is what gets saved.
    const auto snapshot = processor.presetSnapshot();
    const auto activeName = processor.userPresetName();

    auto* dialog = new juce::AlertWindow (
        "Save Handpan preset", "Save the complete sound, tuning, effects and performance settings.",
        juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", activeName.isNotEmpty() ? activeName : juce::String ("My Handpan"),
                           "Name:");
    if (auto* field = dialog->getTextEditor ("name"))
        field->setInputRestrictions (PresetLibrary::maxNameLength);
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog is deleted after this callback returns, so its field can still be read here.
    juce::Component::SafePointer<PresetBar> bar (this);
    launch (*this, dialog,
            [bar, dialog, snapshot] (int result)
            {
                if (result != 1 || bar == nullptr)
                    return;
                const auto name = dialog->getTextEditorContents ("name").trim();
                if (!bar->processor.presetLibrary().fileFor (name).existsAsFile())
                {
                    bar->save (name, snapshot, false);
                    return;
                }
                auto* question = new juce::AlertWindow ("Replace saved preset?",
                                                        "A preset named \"" + name + "\" already exists.",
                                                        juce::MessageBoxIconType::QuestionIcon);
                question->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
                question->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
                launch (*bar, question,
                        [bar, name, snapshot] (int answer)
                        {
                            if (answer == 1 && bar != nullptr)
                                bar->save (name, snapshot, true);
                        });
            });
}

bool PresetBar::currentPresetIsInFolder() const
{
    const auto name = processor.userPresetName();
    const auto file = processor.userPresetFile();
    return name.isNotEmpty() && file.equalsIgnoreCase (name + PresetLibrary::fileExtension) &&
           processor.presetLibrary().folder().getChildFile (file).existsAsFile();
}

juce::PopupMenu PresetBar::filesMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (updateCurrent, "Update current preset", currentPresetIsInFolder());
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
            if (currentPresetIsInFolder())
                save (processor.userPresetName(), processor.presetSnapshot(), true);
            break;
        case loadFile:
            loadPresetFile();
            break;
        case openFolder:
        {
            const auto& folder = library.folder();
            const bool ready = folder.isDirectory() || folder.createDirectory().wasOk();
            if (!ready || !folder.startAsProcess())
                showError ("The preset folder could not be opened.");
            break;
        }
        case refreshList:
            refresh (true);
            timerCallback();
            if (library.lastError().isNotEmpty())
                showError (library.lastError());
            break;
        default:
            break;
    }
}

void PresetBar::loadPresetFile()
{
    // The chooser can only start in a folder that exists.
    const auto& folder = processor.presetLibrary().folder();
    folder.createDirectory();
    chooser = std::make_unique<juce::FileChooser> ("Load Handpan preset", folder, "*.khpan;*.handpanstate");
    juce::Component::SafePointer<PresetBar> bar (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [bar] (const juce::FileChooser& chosen)
                          {
                              const auto file = chosen.getResult();
                              if (bar == nullptr || file == juce::File())
                                  return;
                              if (!bar->processor.loadUserPreset (file))
                                  bar->showError (bar->processor.presetError());
                              bar->timerCallback();
                          });
}
} // namespace handpan
