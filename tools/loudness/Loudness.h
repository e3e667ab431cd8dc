#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace handpan::loudness
{
/** What ITU-R BS.1770 says of a stereo signal. */
struct Figures
{
    double integratedLufs = -70.0; ///< gated integrated loudness; -70 or lower for silence
    double truePeakDb = -100.0;    ///< the higher channel's true peak, dBTP
};

/** Measures the first two channels of a buffer at its sample rate. */
Figures measure (const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace handpan::loudness
