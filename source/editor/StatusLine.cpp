/*
 * Draws two fixed-position texts along the bottom of the editor: the key range for the current
 * playing mode on the left, a constant reminder on the right. Each paint reads the processor's
 * settings afresh and keeps no copy, so a change shows at the next repaint.
 */
#include "editor/StatusLine.h"

#include "editor/HandpanLook.h"
#include "editor/NoteName.h"

#include <algorithm>

namespace handpan
{
StatusLine::StatusLine (HandpanProcessor& p) : processor (p)
{
    setComponentID ("status-line");
    setInterceptsMouseClicks (false, false);
}

juce::String StatusLine::statusText (const PlayingSettings& settings, bool chordMode)
{
    // Chord mode is tested first and wins over either mapping.
    if (chordMode)
        return "CHORD KEYS  /  keyboard octave follows chord register";
    if (settings.mapping == 1)
        return "PADS  /  " + noteName (settings.baseKey) + " - " + noteName (settings.baseKey + 8);

    // The notes need not rise in pad order, so both ends are searched for. Transposition shifts
    // both equally.
    const auto [lowest, highest] = std::minmax_element (settings.notes.begin(), settings.notes.end());
    return "INSTRUMENT NOTES  /  " + noteName (*lowest + settings.transpose) + " - " +
           noteName (*highest + settings.transpose);
}

void StatusLine::paint (juce::Graphics& g)
{
    // Moves the origin so that the texts can use editor canvas coordinates: 24, 857 lands at 4, 4
    // inside this component.
    g.addTransform (juce::AffineTransform::translation ((float) -x, (float) -y));
    g.setColour (gold);
    g.setFont (font (12.0f, true));
    g.drawText (statusText (processor.playingSettings(), processor.value ("midiPlay") > 0.5f), 24, 857, 620,
                22, juce::Justification::centredLeft);
    g.setColour (muted);
    g.setFont (font (12.0f, false));
    g.drawText ("C4 = MIDI 60  /  Aftertouch vibrato  /  CC64 sustain", 654, 857, 502, 22,
                juce::Justification::centredRight);
}
} // namespace handpan
