#pragma once

#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace handpan
{
/** Beside the pan: the technique chooser (the "technique" parameter, for the mouse, the computer
    keys, chords and arpeggios) and the Gu button, which strikes the bottom port while it is held
    down. [message thread] */
class TechniquePanel : public juce::Component
{
public:
    static constexpr int width = 124, height = 62;

    explicit TechniquePanel (HandpanProcessor& processor);

    juce::ComboBox& chooser() noexcept { return techniqueBox; }
    juce::Button& guButton() noexcept { return gu; }

private:
    HandpanProcessor& processor;
    juce::ComboBox techniqueBox;
    juce::TextButton gu { "Gu" };
    bool guDown = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TechniquePanel)
};
} // namespace handpan
