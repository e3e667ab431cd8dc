#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The line under the chord library that says which MIDI keys reach the instrument, and the
    fixed reminder of middle C and the controllers on its right. [message thread] */
class StatusLine : public juce::Component
{
public:
    /** The line's place on the editor canvas. */
    static constexpr int x = 20, y = 853, width = 1144, height = 30;

    explicit StatusLine (HandpanProcessor& processor);

    /** What the left side says for these settings, for example "PADS  /  C4 - D5". */
    static juce::String statusText (const PlayingSettings& settings, bool chordMode);

    void paint (juce::Graphics& g) override;

private:
    HandpanProcessor& processor;
};
} // namespace handpan
