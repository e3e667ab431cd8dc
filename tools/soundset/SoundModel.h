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

/** The ways a player strikes the pan: the plain tone and the other strokes, and the Gu, the
    bottom port's low tone struck with the palm. */
enum class Technique
{
    tone,
    slap,
    ghost,
    muted,
    harmonic,
    thumb,
    knock,
    gu
};

/** The name of a technique in the manifest and in take file names ("tone", "slap", ...). */
const char* techniqueName (Technique technique);

/** How many takes a technique gets on each field (the Gu: on the Ding's shell). The damped
    strokes are short, so they afford two strength layers; the long-ringing thumb and harmonic,
    and the ghost touch, which is light by nature, keep one layer to hold the bank small. */
struct TechniqueTakes
{
    Technique technique;
    int layers; // 1: the middle tone layer; 2: the softest and the hardest tone layers
    int alternates;
};

constexpr std::array<TechniqueTakes, 7> techniqueTakes { {
    { Technique::slap, 2, 2 },
    { Technique::ghost, 1, 3 },
    { Technique::muted, 2, 2 },
    { Technique::harmonic, 1, 2 },
    { Technique::thumb, 1, 2 },
    { Technique::knock, 2, 2 },
    { Technique::gu, 2, 2 },
} };

/** One rendered strike, the strength it was struck with and how it was struck. */
struct Take
{
    juce::AudioBuffer<float> audio;
    double strength = 0.0;
    Technique technique = Technique::tone;
};

/** Renders every take of one field (stereo, two virtual microphones): the tones, softest layer
    first, then the other techniques in the order of techniqueTakes (the Gu only with the Ding,
    pad 0, since it is struck on the Ding's shell). All
    share one gain, which makes the field's loudest tone take peak at loudestTakeDb, so that a
    technique's level against the tone is its own. Deterministic: the same pad always gives the
    same samples. */
std::vector<Take> renderField (int pad);

/** The shell's cavity tone that the Gu sounds (the engine's body resonance rings at it too). */
constexpr double cavityHz = 89.0;
} // namespace handpan::soundset
