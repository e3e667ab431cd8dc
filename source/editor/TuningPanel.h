#pragma once

#include "editor/TitledComboBox.h"
#include "plugin/Processor.h"

#include <array>

namespace handpan
{
/** The Tuning page of the performance card: picks a factory, custom or project tuning, sets each
    of the nine pad pitches and saves them as a custom tuning. Changes the tuning only through
    the processor's loadTuning, setParameter and saveTuning. */
class TuningPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 486;
    static constexpr int panelHeight = 158;

    /** [message thread] */
    explicit TuningPanel (HandpanProcessor& processor);
    ~TuningPanel() override;

    /** Brings the tuning list and the nine pitch boxes in step with the processor; the window calls
        it on each tick of its display clock. [message thread] */
    void refresh();

    /** The menu of the button beside the list, for the selected custom tuning. */
    enum ManageItem
    {
        renameSelected = 1,
        deleteSelected
    };
    juce::PopupMenu manageMenu() const;
    void runManageCommand (int item);

private:
    /** Asks for a name and saves the notes; a refused name comes back as typed. */
    void openSaveDialog (const juce::String& typed, const std::array<int, padCount>& notes);
    void openSaveDialog();
    void save (const juce::String& typed, const std::array<int, padCount>& notes);
    void renameSelectedTuning (const juce::String& typed);
    void deleteSelectedTuning();
    /** The selected custom tuning's name, or empty when a factory or no tuning is selected. */
    juce::String selectedCustomName() const;

    HandpanProcessor& processor;

    TitledComboBox presetBox;
    juce::TextButton saveButton { "Save tuning..." };
    juce::TextButton manageButton { "..." };
    std::array<juce::ComboBox, padCount> pitchBoxes;
    std::array<juce::Label, padCount> padLabels;
    juce::Label footer;

    /** What the panel last showed: the box is refilled only when the library's list (its
        revision) or the project entry changes, so that an open drop-down is never rebuilt under
        the user, and nothing is walked while nothing changes. */
    int shownRevision = -1;
    juce::String shownProjectEntry;
    std::array<int, padCount> shownNotes {};
    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningPanel)
};
} // namespace handpan
