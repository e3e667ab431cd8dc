#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The master output meter in the header: the level in decibels and a bar spanning -48 dB to 0 dB.
    It repaints only when the reading changes by a tenth of a decibel. [message thread] */
class MasterMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The meter's place on the editor canvas (its label, box and bar). */
    static constexpr int x = 1076, y = 14, width = 84, height = 65;

    MasterMeter();

    /** Takes the output level (linear, 0 = silence). */
    void showLevel (float level);

    /** The reading in tenths of a decibel, -1000 for silence. */
    static int reading (float level);
    /** "-inf" at or below 0.0001 (-80 dB), else the level in dB with one decimal. */
    static juce::String levelText (float level);
    /** The bar's width in pixels: 0 at -48 dB and below, 61 at 0 dB and above. */
    static int barWidth (float level);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    float shownLevel = 0.0f;
    int shownReading = -1;
};
} // namespace handpan
