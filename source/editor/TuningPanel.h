#pragma once

#include "plugin/Processor.h"

#include <array>

namespace handpan
{
/** The Tuning page of the performance card: picks a factory, custom or project tuning, sets each
    of the nine pad pitches and saves them as a custom tuning. Changes the tuning only through
    the processor's loadTuning, setParameter and saveTuning. */
class TuningPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int panelWidth = 486;
    static constexpr int panelHeight = 158;

    /** [message thread] */
    explicit TuningPanel (HandpanProcessor& processor);
    ~TuningPanel() override;

    /** Brings the tuning list and the nine pitch boxes in step with the processor; runs 15 times
        a second. [message thread] */
    void timerCallback() override;

private:
    void openSaveDialog();

    /** The save dialog's answer; may arrive after the panel is gone. */
    static void saveAnswered (juce::Component::SafePointer<TuningPanel> self, const juce::String& name,
                              const std::array<int, padCount>& notes);

    HandpanProcessor& processor;

    juce::ComboBox presetBox;
    juce::TextButton saveButton { "Save tuning..." };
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
