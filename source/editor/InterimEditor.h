#pragma once

#include "editor/HandpanLook.h"
#include "editor/InstrumentAbout.h"
#include "editor/PanSurface.h"
#include "editor/PianoStrip.h"

namespace handpan
{
/** A plain window holding the pan surface, the piano strip and the about card on the scaled
    1180 x 960 design canvas, so that the instrument can be played with the mouse until the full
    editor takes its place. Everything runs on the message thread. */
class InterimEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit InterimEditor (HandpanProcessor& processor);
    ~InterimEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    HandpanProcessor& processor;
    HandpanLook look;
    juce::Component canvas;
    PanSurface pan;
    PianoStrip strip;
    kelvo::InstrumentAbout about;

    // What the last refresh showed, so that a tick repaints only what changed.
    std::array<int, padCount> shownLevels {}, shownNotes {};
    juce::String shownPanKey;
};
} // namespace handpan
