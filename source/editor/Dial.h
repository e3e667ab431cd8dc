#pragma once

#include "editor/NoteName.h"
#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace handpan
{
/** One rotary control of the performance card: the knob, its caption above it and its parameter
    attachment. The knob's component ID is its parameter ID; double-click (or Alt-click) returns
    it to the parameter's default. [message thread] */
class Dial : public juce::Slider
{
public:
    Dial (HandpanProcessor& processor, const juce::String& parameterId, const juce::String& caption,
          int page);

    /** Places caption and knob within (x, y, width, height) of the parent. */
    void place (int x, int y, int width, int height);

    /** Shows "C4 (60)" rather than a number: for the dial that picks a MIDI key. */
    void showAsMidiKey();

    juce::Label& captionLabel() { return caption; }
    int page() const { return shownOnPage; }

    /** The value text of a dial of this parameter ID, for example "12%", "250 ms", "+25%". */
    static juce::String valueText (const juce::String& parameterId, double value);
    /** A MIDI key as the "First MIDI key" dial shows it, for example "Bb3 (58)". */
    static juce::String midiKeyText (int key);

private:
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    int shownOnPage;
};
} // namespace handpan
