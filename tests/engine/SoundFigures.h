#pragma once

#include "engine/SampleBank.h"

namespace handpan::test
{
/** What an acoustician measures on one recorded strike. Levels are in dB, times in seconds
    unless named otherwise. */
struct TakeFigures
{
    double seconds = 0, onsetMs = 0, peakDb = 0, dc = 0, correlation = 0;

    // Tuning of the three principal partials.
    double fundamentalHz = 0, fundamentalCents = 0, octaveCents = 0, fifthCents = 0;

    // Octave and fifth against the fundamental, just after the attack and 1 s after the onset.
    double octaveDb = 0, fifthDb = 0, octaveAtOneSecondDb = 0, fifthAtOneSecondDb = 0;

    // T60 of each partial from a line fit of its envelope over its first 30 dB of decay.
    double fundamentalT60 = 0, octaveT60 = 0, fifthT60 = 0;

    // The ending: the loudest of the last 100 ms below the peak, and the largest step of the
    // envelope's slope in the last second, in units of the fundamental's own decay rate.
    double endBelowPeakDb = 0, endBend = 0;

    // The strongest spectral line after 50 ms that is neither a harmonic of the note nor the
    // cavity tone, against the fundamental.
    double strayLineDb = 0;

    double cavityHz = 0, cavityDb = 0;

    // Attack: 10 % to 90 % rise of the peak envelope and time from the onset to its peak. The
    // finger's pat, the part of the first 5 ms that the tone cannot explain: against the tone,
    // its own level (dBFS RMS of the channel sum) and its mean frequency (its brightness).
    double riseMs = 0, peakMs = 0, patDb = 0, patLevelDb = 0, patHz = 0;

    double beatDb = 0; // swing of the fundamental's envelope around its decay line
};

/** Measures one take of the recorded note (MIDI number). */
TakeFigures measureTake (const Recording& take, int note);
} // namespace handpan::test
