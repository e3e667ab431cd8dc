#pragma once

#include <array>

namespace handpan
{
/** How a field is struck. The order is the host parameter's and the MIDI key switches'. */
enum class Technique : int
{
    tone,     ///< the plain finger strike
    slap,     ///< fingers slapped on and lifted: bright, short
    ghost,    ///< a light grace touch
    mute,     ///< the hand stays on the field ("Muted")
    harmonic, ///< a finger on the field's centre node: the octave over the fundamental
    thumb,    ///< the fleshy thumb: darker, softer attack
    knock     ///< a knuckle on the shell beside the field
};

constexpr int techniqueCount = 7;

/** The names the host, the editor and the sound set's manifest use ("tone" ... "knock"), in
    technique order. */
constexpr std::array<const char*, techniqueCount> techniqueKeys { "tone",     "slap",  "ghost", "muted",
                                                                  "harmonic", "thumb", "knock" };
constexpr std::array<const char*, techniqueCount> techniqueNames { "Tone",     "Slap",  "Ghost", "Muted",
                                                                   "Harmonic", "Thumb", "Knock" };

/** A technique number clamped to the list (bad values play the plain tone). */
constexpr Technique techniqueAt (int index)
{
    return index >= 0 && index < techniqueCount ? static_cast<Technique> (index) : Technique::tone;
}

/** MIDI keys C1 to F#1 choose the techniques in order for the notes that follow on their channel. */
constexpr int firstKeySwitch = 24;
constexpr int lastKeySwitch = firstKeySwitch + techniqueCount - 1;
} // namespace handpan
