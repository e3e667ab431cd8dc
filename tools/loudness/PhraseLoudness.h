#pragma once

#include "Loudness.h"

#include "plugin/Processor.h"

#include <vector>

namespace handpan::loudness
{
/** Sound after the phrase's last strike that the measurement includes. */
constexpr double phraseTailSeconds = 3.0;

/** The audition phrase at the "tempo" parameter as the processor plays it now, from its first
    strike to phraseTailSeconds after the last, without the effects' latency. Prepares the
    processor at the rate. [message thread, no audio running] */
juce::AudioBuffer<float> renderPhrase (HandpanProcessor& processor, double sampleRate);

/** One factory sound at a level. */
struct SoundLevel
{
    juce::String name;
    float output = 0.0f; ///< the "output" parameter, dB
    Figures figures;     ///< of its audition phrase at that level
};

/** Loads factory sound `index`, sets its "output" to the level and measures its phrase. */
SoundLevel measureSound (HandpanProcessor& processor, int index, float output, double sampleRate);

/** Finds, for every factory sound, the "output" level (in tenths of a decibel) at which its
    audition phrase measures targetLufs. Progress lines go to log when it is given. */
std::vector<SoundLevel> calibrate (HandpanProcessor& processor, double targetLufs, double sampleRate,
                                   std::function<void (const SoundLevel&)> log = {});

/** The source file that holds the levels (source/plugin/FactoryLoudness.cpp). */
juce::String levelSource (const std::vector<SoundLevel>& levels);
} // namespace handpan::loudness
