#pragma once

#include <array>

namespace handpan
{
/** Number of tone fields: pad 0 is the Ding, pads 1 to 8 the tone fields in ascending order. */
constexpr int padCount = 9;

/** The MIDI notes at which the nine fields were recorded (D minor), pad order. */
constexpr std::array<int, padCount> originalNotes { 57, 62, 64, 65, 67, 69, 70, 72, 74 };
} // namespace handpan
