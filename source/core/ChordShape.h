#pragma once

#include "core/Pads.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace handpan
{
/** How a shape's pitches relate to the pads it is played on. */
enum class ShapeSource : std::int32_t
{
    Recorded = 0,           ///< a subset of the recorded pitches, untransposed
    RecordedTransposed = 1, ///< a subset of the recorded pitches moved as a whole by `transpose`
    Extended = 2,           ///< built from the intervals, each pad shifted by its own amount
    Tuned = 3,              ///< a subset of the current tuning's pitches
    TunedTransposed = 4     ///< a subset of the current tuning moved as a whole by `transpose`
};

/** One struck pad and the MIDI note it sounds. */
struct ChordTone
{
    std::int32_t pad = 0;  ///< 0 = Ding, 1-8 = tone fields
    std::int32_t note = 0; ///< MIDI note, C4 = 60
};

/** One voiced chord: up to nine pad/note pairs, ascending by note. Plain value, copied freely
    (also on the audio thread). Entries from count on are zero; count 0 means "no chord". */
struct ChordShape
{
    std::array<ChordTone, padCount> tones {};
    std::int32_t count = 0;
    std::int32_t root = 0;    ///< pitch class 0-11 as it sounds (after transposition)
    std::int32_t quality = 0; ///< row of the quality table
    ShapeSource source = ShapeSource::Recorded;
    std::int32_t transpose = 0; ///< semitones every tone sits above its pad's pitch in the source tuning

    bool operator== (const ChordShape& other) const noexcept
    {
        if (count != other.count || root != other.root || quality != other.quality ||
            source != other.source || transpose != other.transpose)
            return false;
        for (std::size_t i = 0; i < tones.size(); ++i)
            if (tones[i].pad != other.tones[i].pad || tones[i].note != other.tones[i].note)
                return false;
        return true;
    }
    bool operator!= (const ChordShape& other) const noexcept { return !(*this == other); }
};
} // namespace handpan
