#pragma once

#include <array>

namespace handpan
{
/** Number of tone fields: pad 0 is the Ding, pads 1 to 8 the tone fields in ascending order. */
constexpr int padCount = 9;

/** The MIDI notes at which the nine fields were recorded (D minor), pad order. */
constexpr std::array<int, padCount> originalNotes { 57, 62, 64, 65, 67, 69, 70, 72, 74 };

/** Each pad's fine tuning against its MIDI note, -50 to +50 cents, pad order. */
using FieldCents = std::array<float, padCount>;

/** The frequency of A4 at which the MIDI notes are heard unless the concert pitch moves it. */
constexpr double standardConcertHz = 440.0;
} // namespace handpan
