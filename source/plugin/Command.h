#pragma once

#include <cstdint>

namespace handpan
{
/** A playing action sent by the editor to the audio thread through HandpanProcessor::enqueue. */
struct Command
{
    enum Type : std::int32_t
    {
        padStrike = 0,
        keyRelease = 1,
        phraseStart = 2,
        panic = 3, ///< never queued: enqueue raises the panic request instead
        strokeDown = 4,
        strokeUp = 5,
        strokeArpeggio = 6,
        keyNoteOn = 7,
        keyNoteOff = 8,
        guStrike = 9, ///< the bottom port, held by its key
        guRelease = 10
    };

    std::int32_t type = padStrike;
    std::int32_t pad = 0;    ///< 0 = Ding, 1..8 tone fields
    std::int32_t note = -1;  ///< MIDI key that holds the voice; -1 = the pad's tuned note plus transpose
    float velocity = 0.8f;   ///< 0..1
    std::int32_t pitch = -1; ///< MIDI note to sound; -1 = the pad's tuned note plus transpose
    std::int32_t technique = parameterTechnique;           ///< padStrike: a Technique number
    static constexpr std::int32_t parameterTechnique = -1; ///< the "technique" parameter's
};
} // namespace handpan
