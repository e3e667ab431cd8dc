#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The row above the sound list: "<" and ">" step through the list's sounds and "Find sound"
    opens a search pop-up over them. Headings, separators and the project entry are never
    stepped to. */
class SoundNavigator : public juce::Component
{
public:
    /** Item IDs of the sound list: factory sounds below firstSavedId, saved presets from it, and
        the entry for a project's user preset that is not in the preset folder. */
    static constexpr int firstSavedId = 1000;
    static constexpr int projectEntryId = 900000;

    class Results;

    explicit SoundNavigator (juce::ComboBox& sounds);
    /** Closes an open search pop-up: without its list it has nothing to offer. */
    ~SoundNavigator() override;

    /** Opens the search pop-up inside the enclosing plug-in editor; does nothing outside one.
        [message thread] */
    void show();

    /** Selects, and so loads, the previous or next sound, wrapping around. [message thread] */
    void step (int direction);

    void resized() override;

    static bool isSound (int itemId) noexcept { return itemId > 0 && itemId != projectEntryId; }

private:
    juce::ComboBox& sounds;
    juce::TextButton back { "<" }, find { "Find sound" }, next { ">" };
    juce::Component::SafePointer<juce::CallOutBox> popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundNavigator)
};
} // namespace handpan
