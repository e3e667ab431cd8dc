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

    // The strongest spectral line after 50 ms, up to just above the highest field's fifth (where
    // every field's principal partials lie), that is no harmonic of the note: another field's
    // line or a cavity tone baked into the take. Against the fundamental.
    double strayLineDb = 0;

    // The strongest line near the shell's cavity (about 89 Hz) against the fundamental.
    double cavityHz = 0, cavityDb = 0;

    // Each in one Hann window against the strongest line of the same window: the strongest line
    // in 4-8 kHz between 0.03 and 0.3 s after the onset (the upper modes), with its frequency and
    // T60, and the strongest in 8-16 kHz in the first 30 ms (the attack's reach).
    double upperLineDb = 0, upperLineHz = 0, upperT60 = 0, attackHighDb = 0;

    // Attack: 10 % to 90 % rise of the peak envelope and time from the onset to its peak. The
    // finger's pat, the part of the first 5 ms that the tone cannot explain: against the tone,
    // its own level (dBFS RMS of the channel sum) and its mean frequency (its brightness);
    // patHighDb is the share of the pat's energy in 8-16 kHz.
    double riseMs = 0, peakMs = 0, patDb = 0, patLevelDb = 0, patHz = 0, patHighDb = 0;

    double beatDb = 0; // swing of the fundamental's envelope around its decay line
};

/** Measures one take of the recorded note (MIDI number). */
TakeFigures measureTake (const Recording& take, int note);

/** What tells the playing techniques apart, measured alike on every take, short or long: the
    plain tone's figures are the reference for the others. Levels in dB, times in seconds. */
struct StrokeFigures
{
    double seconds = 0, onsetMs = 0, peakDb = 0, endBelowPeakDb = 0;

    // Energy above 4 kHz in the first 30 ms after the onset (both channels, dB).
    double highAttackDb = 0;

    // T60 of the fundamental from short windows, fitted over its first 30 dB of decay.
    double fundamentalT60 = 0;

    // In the first 10 to 160 ms: the strongest line and how far the fundamental lies under it,
    // and the octave against the fundamental.
    double strongestHz = 0, fundamentalUnderStrongestDb = 0, octaveOverFundamentalDb = 0;

    // Spectral centroid (magnitude-weighted) of the first 100 ms, and the attack's 10-90 % rise.
    double centroidHz = 0, riseMs = 0;

    // From when on (after the onset) the level in 20 ms windows stays 40 dB under its loudest.
    double fortyDbDownSeconds = 0;
};

/** Measures one take of any technique struck on the field of the recorded note. */
StrokeFigures measureStroke (const Recording& take, int note);
} // namespace handpan::test
