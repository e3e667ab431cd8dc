#pragma once

#include "effects/FxModel.h"

#include <vector>

namespace handpan
{
/** One parameter set to a plain value. */
struct ParameterValue
{
    const char* id;
    float value;
};

/** A page's factory effect preset, by its index in fxPresets (page). */
struct EffectPresetChoice
{
    FxPage page;
    int preset;
};

/** One factory sound (one of the host's programs). It starts from factorySoundBase(); a chord
    sound then plays the performance preset in chord keys with chromatic resampling; then the
    effect presets are applied in order, then the values. */
struct FactorySound
{
    const char* name;
    int performancePreset; ///< -1: not a chord sound
    std::vector<EffectPresetChoice> effectPresets;
    std::vector<ParameterValue> values;
};

/** One way of playing chords: a chord-key arpeggio stroke with these settings. */
struct PerformancePreset
{
    const char* name;
    bool autoArpeggio;
    int pattern; ///< "arpPattern" choice
    int rate;    ///< "arpRate" choice
    float strength;
    float swing;
    float gate;
    bool damped; ///< turns "Let ring" off
};

/** The twelve factory sounds in program order; static storage. [any thread] */
const std::vector<FactorySound>& factorySounds();

/** What every factory sound sets after the effect defaults, before its own settings: everything
    any sound changes, so that a sound sounds the same whichever sound came before. [any thread] */
const std::vector<ParameterValue>& factorySoundBase();

/** The integrated loudness (LUFS, ITU-R BS.1770) at which every factory sound plays its audition
    phrase: each sound's "output" level is set for it. */
constexpr double factorySoundLoudness = -16.0;

/** A factory sound's "output" level, by the sound's name. */
struct SoundLevel
{
    const char* sound;
    float output; ///< dB
};

/** The levels that tools/loudness measured (FactoryLoudness.cpp); static storage. [any thread] */
const std::vector<SoundLevel>& factorySoundLevels();

/** The level of a factory sound; 0 dB for a name the table does not hold. [any thread] */
float factorySoundLevel (const char* name);

/** The six performance presets; static storage. [any thread] */
const std::vector<PerformancePreset>& performancePresetTable();
} // namespace handpan
