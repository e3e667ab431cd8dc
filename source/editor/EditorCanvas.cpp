#include "editor/EditorCanvas.h"

#include "editor/HandpanLook.h"

namespace handpan
{
EditorCanvas::EditorCanvas()
{
    setSize (width, height);
}

void EditorCanvas::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff37302a), 0.0f, 0.0f, juce::Colour (0xff10191c),
                                             620.0f, 95.0f, false));
    g.fillRect (0, 0, width, 90);
    g.setColour (gold.withAlpha (0.35f));
    g.fillRect (0, 89, width, 1);

    g.setColour (gold);
    g.setFont (font (12.0f, true));
    g.drawText ("KELVO AUDIO", 26, 15, 400, 22, juce::Justification::centredLeft);
    g.setColour (ink);
    g.setFont (font (39.0f, true));
    g.drawText ("Handpan", 24, 33, 420, 46, juce::Justification::centredLeft);

    g.setColour (muted);
    g.setFont (font (11.0f, false));
    // The takes come from our own model of a steel pan, so the footer says so rather than naming
    // a studio they were never recorded in.
    g.drawText ("Steel handpan model  /  synthesised takes", 24, 941, 850, 18,
                juce::Justification::centredLeft);
    g.setFont (font (13.5f, false));
    g.drawText (JucePlugin_VersionString, 1060, 941, 94, 18, juce::Justification::centredRight);
}
} // namespace handpan
