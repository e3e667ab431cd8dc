#pragma once

#include "editor/Dial.h"
#include "editor/TitledComboBox.h"
#include "editor/TuningPanel.h"
#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace handpan
{
/** The performance card (area 02): four tabbed pages of playing, MIDI, arpeggiator and tuning
    controls, bound to the processor's parameters. [message thread] */
class PerformanceCard : public juce::Component
{
public:
    /** The card's place on the editor canvas. */
    static constexpr int x = 670, y = 105, width = 486, height = 238;

    explicit PerformanceCard (HandpanProcessor& processor);

    /** Shows page 0 to 3 (clamped) and stores it in the processor. */
    void showPerformance (int page);

    /** The card's part of the editor's refresh: the page a restored state asks for, the controls
        that only apply in some modes, and whether a loaded performance preset still holds. */
    void refresh();

    void paint (juce::Graphics& g) override;

private:
    void addDial (const juce::String& id, const juce::String& caption, int dialPage, int dx, int dy, int w,
                  int h);
    Dial* dial (const juce::String& id) const;
    void loadPerformancePreset();
    void watchPerformancePreset();

    static constexpr int snapshotSize = 11;
    static const std::array<const char*, snapshotSize> performanceIds;

    HandpanProcessor& processor;
    TuningPanel tuning { processor };

    juce::TextButton playingTab { "Playing" }, midiTab { "MIDI" }, arpTab { "Arpeggiator" },
        tuningTab { "Tuning" };
    juce::ComboBox velocityCombo, midiModeCombo, mappingCombo, patternCombo, rateCombo;
    TitledComboBox performanceCombo;
    juce::Label midiLabel { {}, "MIDI mode / note mapping" };
    juce::ToggleButton autoArp { "Auto arp" }, hold { "Hold" }, smoothChanges { "Smooth changes" },
        letRing { "Let ring" };

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::unique_ptr<ButtonAttachment> autoArpAttachment, holdAttachment, smoothAttachment, ringAttachment;
    std::unique_ptr<ComboBoxAttachment> velocityAttachment, midiModeAttachment, mappingAttachment,
        patternAttachment, rateAttachment;

    std::vector<std::unique_ptr<Dial>> dials;

    int currentPage = 0;
    std::array<float, snapshotSize> performanceSnapshot {};
    bool performanceLoaded = false;
};
} // namespace handpan
