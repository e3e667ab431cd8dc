#pragma once

#include "editor/EditHistory.h"
#include "editor/SoundNavigator.h"
#include "editor/TitledComboBox.h"
#include "plugin/Processor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace handpan
{
/** Where sounds are chosen and kept: the list of factory sounds and saved presets, the
    navigator row, "Save as..." and the "Files..." menu. The bar reads and writes no preset file
    itself; it shows the state of the processor's user presets and of the preset library and
    reports their errors. It rescans the preset folder every 3 s, so presets that other programs
    add or remove show up by themselves. */
class PresetBar : public juce::Component, private juce::Timer
{
public:
    static constexpr int width = 482;
    static constexpr int height = 66;

    /** Files menu item IDs. */
    enum FilesItem
    {
        updateCurrent = 1,
        loadFile,
        openFolder,
        refreshList,
        renameCurrent,
        deleteCurrent
    };

    explicit PresetBar (HandpanProcessor& processor);
    ~PresetBar() override;

    SoundNavigator& getNavigator() noexcept { return navigator; }

    /** Makes each sound loaded from the bar one step of the editor's undo history. [message thread] */
    void setEditHistory (EditHistory* historyToUse) noexcept { history = historyToUse; }

    /** Rescans the preset folder; the list is rebuilt at the next tick when the folder changed or
        when forced. [message thread] */
    void refresh (bool force);

    /** Rebuilds the list when its content changed and selects what the instrument holds; runs at
        10 Hz and after every action. [message thread] */
    void timerCallback() override;

    /** The list item ID of a preset file; an ID once given is never reused. [message thread] */
    int idFor (const juce::File& file);

    /** Shows a warning box titled after what failed; closed runs once it is dismissed. [message thread] */
    void showError (const juce::String& title, const juce::String& message,
                    std::function<void()> closed = {});

    /** Saves the state as the named preset and lists it, or reports the failure and asks again
        with the name as typed. [message thread] */
    void save (const juce::String& name, const juce::ValueTree& state, bool overwrite);

    /** Asks for a name and saves the instrument as it is now. [message thread] */
    void saveAs();

    /** Asks for a new name of the loaded preset, or confirms its removal. [message thread] */
    void renameLoaded (const juce::String& typed = {});
    void deleteLoaded();

    /** The opener of the presets folder: a file manager found through the desktop's opener
        ("xdg-open" on Linux). [message thread] */
    static juce::StringArray folderOpener (const juce::File& folder);

    /** Opens the Files menu at its button. [message thread] */
    void files();

    /** The Files menu as it would open now, and what each of its items does. [message thread] */
    juce::PopupMenu filesMenu() const;
    void runFilesCommand (int item);

private:
    bool currentPresetIsInFolder() const;
    const UserPreset* currentFolderPreset() const;
    void askForName (const juce::String& typed, const juce::ValueTree& snapshot);
    void openPresetFolder();
    void watchOpener();
    void soundChosen();
    void loadPresetFile();

    HandpanProcessor& processor;
    juce::StringArray folderListing;
    TitledComboBox sounds;
    SoundNavigator navigator { sounds };
    juce::TextButton saveButton { "Save as..." }, filesButton { "Files..." };
    std::unique_ptr<juce::FileChooser> chooser;
    struct Opener
    {
        std::unique_ptr<juce::ChildProcess> process;
        int ticks;
    };
    std::vector<Opener> openers;
    EditHistory* history = nullptr;
    juce::String menuSignature;
    int ticks = 0;
    std::vector<std::pair<juce::File, int>> ids;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace handpan
