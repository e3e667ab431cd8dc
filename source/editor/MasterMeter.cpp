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
    return level > 0.0f ? (int) std::lround (decibels (level) * 10.0) : -1000;
}

juce::String MasterMeter::levelText (float level)
{
    return level > 0.0001f ? juce::String (decibels (level), 1) : juce::String ("-inf");
}

int MasterMeter::barWidth (float level)
{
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
}

std::unique_ptr<juce::AccessibilityHandler> MasterMeter::createAccessibilityHandler()
{
    return readOnlyHandler (*this, juce::AccessibilityRole::staticText,
                            [this] { return levelText (shownLevel) + " dBFS"; });
}
} // namespace handpan
