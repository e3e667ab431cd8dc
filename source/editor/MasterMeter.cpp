/*
 * Turns the linear output level and the limiter's reduction into text and bars. The show functions
 * clean the incoming value, round it to tenths of a decibel and store it with a repaint only if
 * that number changed. paint() and the accessibility text then derive what they present from the
 * stored values through the same static helpers.
 */
#include "editor/MasterMeter.h"

#include "editor/Accessibility.h"

#include "editor/HandpanLook.h"

#include <cmath>

namespace handpan
{
namespace
{
double decibels (float level)
{
    // A NaN fails the comparison and so also yields the floor of -100.
    return level > 0.0f ? juce::jmax (20.0 * std::log10 ((double) level), -100.0) : -100.0;
}
} // namespace

MasterMeter::MasterMeter()
{
    setComponentID ("master-meter");
    setInterceptsMouseClicks (false, false);
}

int MasterMeter::reading (float level)
{
    // A level of 0.5 is -6.02 dB and reads -60.
    return level > 0.0f ? (int) std::lround (decibels (level) * 10.0) : -1000;
}

juce::String MasterMeter::levelText (float level)
{
    return (level > 0.0001f ? juce::String (decibels (level), 1) : juce::String ("-inf")) + " dB";
}

juce::String MasterMeter::reductionText (float decibels)
{
    // Rounding comes before the test, so 0.04 dB gives no text at all, while 3.2 gives 32 and
    // "LIMIT -3.2 dB".
    const auto tenths = std::isfinite (decibels) ? (int) std::lround (decibels * 10.0f) : 0;
    return tenths > 0 ? "LIMIT -" + juce::String (tenths / 10.0, 1) + " dB" : juce::String();
}

int MasterMeter::reductionWidth (float decibels)
{
    if (!std::isfinite (decibels))
        return 0;
    // A reduction of 3.2 dB gives 3.2 * 61 / 12 = 16.3, so 16 pixels.
    return juce::jlimit (0, 61, (int) std::lround (decibels * 61.0f / reductionRange));
}

int MasterMeter::barWidth (float level)
{
    // A level of 0.5 gives (-6.02 + 48) * 61 / 48 = 53.3, so 53 pixels.
    return juce::jlimit (0, 61, (int) std::lround ((decibels (level) + 48.0) * 61.0 / 48.0));
}

void MasterMeter::showLevel (float level)
{
    // A NaN level would never compare equal; it reads as silence.
    const auto finite = std::isfinite (level) ? level : 0.0f;
    const auto now = reading (finite);
    if (now == shownReading)
        return;
    shownReading = now;
    shownLevel = finite;
    repaint();
}

void MasterMeter::showReduction (float decibels)
{
    // Negative and non-finite values count as no reduction.
    const auto finite = std::isfinite (decibels) ? juce::jmax (0.0f, decibels) : 0.0f;
    const auto now = (int) std::lround (finite * 10.0f);
    if (now == shownReductionReading)
        return;
    shownReductionReading = now;
    shownReduction = finite;
    repaint();
}

void MasterMeter::paint (juce::Graphics& g)
{
    // Drawn in canvas coordinates, so that the numbers match the design.
    g.addTransform (juce::AffineTransform::translation ((float) -x, (float) -y));
    g.setColour (muted);
    g.setFont (font (13.0f, true));
    g.drawText ("MASTER", 1081, 17, 73, 20, juce::Justification::centred);
    g.setColour (juce::Colour (0xff2e3b3e));
    g.fillRoundedRectangle (1081.0f, 40.0f, 73.0f, 32.0f, 5.0f);
    g.setColour (gold);
    g.setFont (font (12.0f, false));
    g.drawText (levelText (shownLevel), 1085, 43, 65, 18, juce::Justification::centred);
    // An empty bar draws nothing: a scaled empty rectangle would still leave a faint pixel.
    if (const auto bar = barWidth (shownLevel); bar > 0)
        g.fillRect (1087, 65, bar, 2);

    // The reduction hangs from the right end, the way a gain-reduction meter falls.
    g.setColour (limiting);
    if (const auto bar = reductionWidth (shownReduction); bar > 0)
        g.fillRect (1087 + 61 - bar, reductionBarY, bar, 2);
    g.setFont (font (10.0f, true));
    g.drawText (reductionText (shownReduction), 1076, 74, 84, 12, juce::Justification::centred);
}

std::unique_ptr<juce::AccessibilityHandler> MasterMeter::createAccessibilityHandler()
{
    // The level text ends in "dB", so adding "FS" makes "dBFS"; trimEnd drops the two spaces when
    // there is no reduction to read out.
    return readOnlyHandler (
        *this, juce::AccessibilityRole::staticText,
        [this] { return (levelText (shownLevel) + "FS  " + reductionText (shownReduction)).trimEnd(); });
}
} // namespace handpan
