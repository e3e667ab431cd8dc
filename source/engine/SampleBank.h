#pragma once

#include "engine/Technique.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace handpan
{
/** One decoded take: two channels, followed by four zero samples so that interpolation may read
    a little past the end. */
struct Recording
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    float peak = 0.0f;
    int onset = 0;
    Technique technique = Technique::tone;
};

/** Every recorded strike of the pan, decoded once per process and shared by all processors
    through juce::SharedResourcePointer. Immutable after construction; the audio thread reads it
    without locks. */
struct SampleBank
{
    /** Decodes the embedded archive. [message thread] */
    SampleBank();

    /** Decodes the zip archive in the given bytes (not copied; must outlive the call). Problems end
        loading and are recorded in error; nothing throws. [message thread] */
    SampleBank (const void* archiveData, size_t archiveSize);

    /** Empty bank with no takes and no error, for tests that fill recordings themselves. */
    struct Empty
    {
    };
    explicit SampleBank (Empty) {}

    /** Threads the first decode uses: the computer's hardware threads (at most eight and at most
        one per take are started). [any thread] */
    static size_t decodeThreads();

    std::array<std::vector<Recording>, 9> recordings; ///< every technique's takes, per field
    std::vector<Recording> gu;                        ///< the bottom port's palm strikes
    double longestSeconds = 0.0;
    juce::String error;

private:
    void load (const void* archiveData, size_t archiveSize);
};
} // namespace handpan
