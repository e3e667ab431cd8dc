#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace handpan
{
/** A MIDI note as the editor writes it: C4 = 60, a flat for pitch class 10 (Bb), sharps for the
    other black keys. Empty outside 0..127. */
inline juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, note % 12 != 10, true, 4);
}
} // namespace handpan
