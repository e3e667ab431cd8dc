#pragma once

#include "core/Pads.h"
#include "effects/FxModel.h"
#include "engine/SampleBank.h"

#include <array>

namespace handpan
{
/** How long the instrument can sound once its input stops, in seconds: the longest take of any
    pad played at that pad's pitch (the pitch wheel can lower it by two semitones more, hence a
    margin of 2.5 semitones), then the reverb's and the delay's tails, then a tenth of a second.
    soundingNotes are the notes the pads sound now (fractional MIDI notes), transposition, fine
    tuning and concert pitch included. [any thread] */
double tailLengthSeconds (const SampleBank& bank, const std::array<double, padCount>& soundingNotes,
                          const FxSettings& effects);
} // namespace handpan
