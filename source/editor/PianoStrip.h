#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** A clickable keyboard showing the MIDI keys that reach the instrument under the current MIDI
    settings. In Notes mode a key mapped to a tone field strikes that field; in Chord keys mode every
    key is a chord key for the performer. Keys light while their field sounds or while their chord is
    the performer's. Everything runs on the message thread. */
class PianoStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PianoStrip (HandpanProcessor& processor);

    /** The tone field a key strikes under the settings, -1 for none. */
    static int fieldOf (int note, const PlayingSettings& settings);
    static bool isBlack (int note);

    /** Recomputes the shown range and the key rectangles from the settings and the size. */
    void layoutKeys();
    /** The MIDI note of the key under a point, -1 for none; black keys lie on top. */
    int hit (juce::Point<float> point) const;
    /** Moves the mouse's note (-1 = none) pressed at height y. */
    void play (int note, float y);

    int firstKey() const { return first; }
    int keyCount() const { return count; }
    /** The rectangle of a shown key (empty for a key outside the range). */
    juce::Rectangle<float> keyBounds (int note) const;

    /** The name written on a key: the note that a key striking a field plays (in the pad
        mapping not the key's own, and on black keys too), a C's own name, else nothing. In Chord
        keys mode keys play chords, so they keep their own names. */
    juce::String keyLabel (int note) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void paint (juce::Graphics& g) override;

private:
    void release();
    void paintKey (juce::Graphics& g, int note, const PlayingSettings& settings, bool chordKeys,
                   int chordKey);

    HandpanProcessor& processor;
    std::array<juce::Rectangle<float>, 128> keys {};
    int first = 48;
    int count = 36;
    int heldNote = -1;
    bool heldAsChordKey = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoStrip)
};
} // namespace handpan
