#pragma once

#include "core/ChordShape.h"
#include "core/Pads.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace handpan
{
/** One row of the quality table with its precomputed voicings. */
struct ChordQuality
{
    juce::String name;   ///< display name, also the "chordQuality" choice text
    juce::String suffix; ///< written after the root in a chord symbol (empty for major)
    juce::String group;
    std::vector<int> intervals; ///< semitones above the root, ascending, first 0

    /** Indexed by root pitch class; ranked by shape cost. */
    std::array<std::vector<ChordShape>, 12> recordedShapes;
    std::array<std::vector<ChordShape>, 12> extendedShapes;
};

/** Fits chord qualities to the nine pads. Built once per process from the embedded table and
    shared through juce::SharedResourcePointer<ChordLibrary>; immutable afterwards, so every
    query may run on any thread at the same time without locks. */
class ChordLibrary
{
public:
    /** One entry per possible non-empty pad subset. */
    static constexpr int maxInstrumentShapes = 511;
    using InstrumentShapes = std::array<ChordShape, maxInstrumentShapes>;
    using Tuning = std::array<int, padCount>;

    /** Parses the embedded table and precomputes every shape list. [message thread] */
    ChordLibrary();

    /** Same, from any table text in the embedded table's format; missing keys give empty texts or
        empty interval lists (such a row never matches a pad subset). [message thread] */
    explicit ChordLibrary (const juce::String& tableJson);

    /** The quality rows in table order; the index is the quality number. [any thread] */
    const std::vector<ChordQuality>& qualities() const noexcept { return rows; }
    int qualityCount() const noexcept { return static_cast<int> (rows.size()); }

    /** The quality names in table order (the "chordQuality" choices). [message thread] */
    juce::StringArray qualityNames() const;

    /** Ranking used by every shape list; lower is better. Count must be at least 1. [any thread] */
    static int shapeCost (const ChordShape& shape) noexcept;

    /** Gives each tone (in stored order) a distinct pad, minimising the summed squared distance
        between tone note and pad note. Notes are not changed. [any thread] */
    static void assignPads (ChordShape& shape, const Tuning& padNotes) noexcept;

    /** Writes every pad subset of the tuning whose pitch classes are exactly the chord's, tagged
        Tuned and ranked; returns how many (0-511). [any thread] */
    int instrumentShapes (int root, int quality, const Tuning& tuning, InstrumentShapes& out) const noexcept;

    /** Number of voicings available; bass -1 means any lowest tone, tuning may be null (recorded
        pitches). Allocation-free. [audio thread] */
    int count (int root, int quality, int bass, bool chromatic, const Tuning* tuning) const noexcept;

    /** The chosen voicing, with the octave, register and resampling-range rules applied. Returns a
        shape with count 0 when no chord is available. Allocation-free; key is the triggering MIDI
        note or -1. [audio thread] */
    ChordShape shape (int root, int quality, int voicing, int bass, bool chromatic, int transpose, int octave,
                      int key, const Tuning* tuning) const noexcept;

    /** "C", "C#", "D", "Eb", ... for pitch mod 12. [any thread] */
    static juce::String pitchName (int pitch);

    /** Pitch name followed by the octave, 60 = C4. [any thread] */
    static juce::String noteName (int note);

    /** Chord symbol such as Dm/F; empty for an unknown quality; bass -1 = none. [message thread] */
    juce::String symbol (int root, int quality, int bass) const;

    /** One line saying how the shape is realised. [message thread] */
    juce::String description (const ChordShape& shape) const;

    /** Reads a typed chord symbol such as F#m7, Dm/F or C6/9. Returns false when the text does not
        name a known chord (the outputs are then meaningless). [message thread] */
    bool search (juce::String text, int& root, int& quality, int& bass) const;

private:
    void parse (const juce::String& tableJson);
    void buildRecordedShapes (int quality);
    void buildExtendedShapes (int quality);

    std::vector<ChordQuality> rows;
};
} // namespace handpan
