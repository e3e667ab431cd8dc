#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The master output meter in the header: the level in decibels and a bar spanning -48 dB to 0 dB,
    and under it the limiter's gain reduction, a bar from the right spanning 12 dB and its value.
    It repaints only when a reading changes by a tenth of a decibel. [message thread] */
class MasterMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The meter's place on the editor canvas (its label, box and bar). */
    static constexpr int x = 1076, y = 14, width = 84, height = 72;
    /** The gain-reduction bar's row on the canvas and the reduction that fills it. */
    static constexpr int reductionBarY = 69;
    static constexpr float reductionRange = 12.0f;

    MasterMeter();

    /** Takes the output level (linear, 0 = silence). */
    void showLevel (float level);

    /** Takes the limiter's gain reduction in decibels (0 = none). */
    void showReduction (float decibels);

    /** The reading in tenths of a decibel, -1000 for silence. */
    static int reading (float level);
    /** "-inf dB" at or below 0.0001 (-80 dB), else the level in dB with one decimal and its unit. */
    static juce::String levelText (float level);
    /** The bar's width in pixels: 0 at -48 dB and below, 61 at 0 dB and above. */
    static int barWidth (float level);
    /** "LIMIT -3.2 dB" while the limiter takes a tenth of a decibel or more, else empty. */
    static juce::String reductionText (float decibels);
    /** The reduction bar's width in pixels: 0 for none, 61 at reductionRange and above. */
    static int reductionWidth (float decibels);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    float shownLevel = 0.0f;
    int shownReading = -1;
    float shownReduction = 0.0f;
    int shownReductionReading = 0;
};
} // namespace handpan
