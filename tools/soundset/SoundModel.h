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
    int takes;
    double seconds;  // typical take length; the field's decays are scaled to it
    double octaveDb; // initial level of the 2x partial against the fundamental
    double fifthDb;  // initial level of the 3x partial against the fundamental
};

/** Pad order (0 = Ding). Lower fields ring longer; the Ding is the longest of all. */
constexpr std::array<FieldVoice, 9> fieldVoices { {
    { 57, "A3", 5, 4.45, -10.5, -16.5 },
    { 62, "D4", 7, 3.55, -9.0, -15.0 },
    { 64, "E4", 6, 3.35, -9.0, -15.0 },
    { 65, "F4", 6, 3.20, -9.5, -15.5 },
    { 67, "G4", 6, 2.95, -10.0, -16.0 },
    { 69, "A4", 6, 2.70, -10.0, -15.5 },
    { 70, "Bb4", 5, 2.50, -10.5, -15.0 },
    { 72, "C5", 5, 2.20, -11.0, -14.5 },
    { 74, "D5", 5, 1.95, -11.0, -14.0 },
} };

/** Frequency of the pan's shell cavity (Helmholtz) tone, shared by every strike. */
constexpr double cavityHz = 89.0;

/** Peak level of the loudest take of each field, in dBFS. */
constexpr double loudestTakeDb = -2.0;

/** Renders every take of one field (stereo, two virtual microphones), scaled together so that
    the field's loudest take peaks at loudestTakeDb. Deterministic: the same pad always gives the
    same samples. */
std::vector<juce::AudioBuffer<float>> renderField (int pad);
} // namespace handpan::soundset
