#pragma once

#include "editor/TitledComboBox.h"
#include "plugin/Processor.h"

#include <array>

namespace handpan
{
/** The Tuning page of the performance card: picks a factory, custom or project tuning, sets each
    of the nine pad pitches with its fine tuning in cents and the concert pitch, saves them as a
    custom tuning, imports a Scala scale (with its keyboard mapping) as one and exports the tuning
    as Scala files. Changes the tuning only through the processor's loadTuning, playTuning,
    setParameter and saveTuning. */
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

    /** What the import chooser hands on: one .scl and at most one .kbm. Reads them and asks for
        the name to save the scale under; a bad file is reported in one sentence and nothing is
        saved. [message thread] */
    void importScalaFiles (const juce::Array<juce::File>& files);

    /** What the export chooser hands on: writes the tuning as this .scl and a .kbm beside it;
        false (after showing why) when either cannot be written. [message thread] */
    bool exportScalaFiles (const juce::File& scaleFile);

private:
    /** Asks for a name and saves the tuning under it (asking before it replaces one); a refused
        name comes back as typed, and an imported scale is played once saved. */
    void openSaveDialog (const juce::String& title, const juce::String& intro, const TuningPreset& tuning,
                         bool playOnceSaved);
    void save (const juce::String& title, const juce::String& intro, const TuningPreset& tuning,
               bool playOnceSaved);
    void renameSelectedTuning (const juce::String& typed);
    void deleteSelectedTuning();
    /** The selected custom tuning's name, or empty when a factory or no tuning is selected. */
    juce::String selectedCustomName() const;
    void chooseScalaImport();
    void chooseScalaExport();

    HandpanProcessor& processor;

    TitledComboBox presetBox;
    juce::TextButton saveButton { "Save tuning..." };
    juce::TextButton manageButton { "..." };
    juce::TextButton importButton { "Import .scl..." };
    juce::TextButton exportButton { "Export .scl..." };
    juce::Slider concertPitch { juce::Slider::LinearBar, juce::Slider::TextBoxLeft };
    std::array<juce::ComboBox, padCount> pitchBoxes;
    std::array<juce::Slider, padCount> centsSliders;
    std::array<juce::Label, padCount> padLabels;
    juce::Label footer;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> concertLink;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, padCount> centsLinks;
    std::unique_ptr<juce::FileChooser> chooser;

    /** What the panel last showed: the box is refilled only when the library's list (its
        revision) or the project entry changes, so that an open drop-down is never rebuilt under
        the user, and nothing is walked while nothing changes. */
    int shownRevision = -1;
    juce::String shownProjectEntry;
    std::array<int, padCount> shownNotes {};
    FieldCents shownCents {};
    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningPanel)
};
} // namespace handpan
