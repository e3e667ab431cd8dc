#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace handpan::soundset
{
constexpr double sampleRate = 44100.0;

/** The voice of one tone field of the synthesised D-minor pan. */
struct FieldVoice
{
    int note;
    const char* name;
    double decaySeconds; // T60 of the fundamental for a strike of middle strength
    double octaveDb;     // initial level of the 2x partial against the fundamental
    double fifthDb;      // initial level of the 3x partial against the fundamental
};

/** Pad order (0 = Ding). The fundamental's T60 falls far more gently than 1/f from D4 to A4 (a
    field's Q grows with its pitch); the three small top fields lose more to the rim that holds
    them, and the domed Ding rings longest of all. */
constexpr std::array<FieldVoice, 9> fieldVoices { {
    { 57, "A3", 9.9, -9.0, -14.5 },
    { 62, "D4", 6.95, -6.0, -14.0 },
    { 64, "E4", 6.8, -6.0, -14.0 },
    { 65, "F4", 6.75, -6.5, -14.5 },
    { 67, "G4", 6.65, -6.5, -14.5 },
    { 69, "A4", 6.55, -7.0, -14.5 },
    { 70, "Bb4", 5.5, -9.5, -14.5 },
    { 72, "C5", 4.65, -10.0, -15.0 },
    { 74, "D5", 4.35, -10.0, -15.0 },
} };

/** Every field is struck at these strengths (on the engine's 0 to 1 scale of strike strength),
    softest first, each several times. */
constexpr std::array<double, 3> strengthLayers { 0.2, 0.5, 0.8 };
constexpr int alternatesPerLayer = 3;
constexpr int takesPerField = (int) strengthLayers.size() * alternatesPerLayer;

/** Within a field, partial k of the three principal ones rings k^-partialDecayLaw as long as the
    fundamental: far gentler than the 1/k of a constant Q, so the octave and the fifth stay in the
    tail. */
constexpr double partialDecayLaw = 0.42;

/** Above the fifth, a mode at f rings (f / fifth)^-upperDecayLaw as long as the fifth: the
    upper modes lose more to the air and the steel the higher they lie. */
constexpr double upperDecayLaw = 1.3;

/** Untuned modes stay above this: every field's three principal partials lie below it, so no
    take carries a line that could pass for another field's. */
constexpr double untunedFloorHz = 1900.0;

/** Peak level of the loudest take of each field, in dBFS. */
constexpr double loudestTakeDb = -2.0;

/** How far below its peak every take ends. */
constexpr double endBelowPeakDb = 71.0;

/** One rendered strike and the strength it was struck with. */
struct Take
{
    juce::AudioBuffer<float> audio;
    double strength = 0.0;
};

/** Renders every take of one field (stereo, two virtual microphones), softest layer first,
    scaled together so that the field's loudest take peaks at loudestTakeDb. Deterministic: the
    same pad always gives the same samples. */
std::vector<Take> renderField (int pad);
} // namespace handpan::soundset
