#pragma once

#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace handpan::test
{
/** A processor on temporary tuning and preset locations, so that tests never touch the user's
    files. Its sample bank is decoded whole before the test plays: tests render far faster than
    real time, and a live voice that outruns the background decoding fades over the frames it
    misses (tests/engine/BackgroundDecodingTests.cpp covers that time). */
struct TestProcessor
{
    TestProcessor()
        : folder (juce::File::createTempFile ("handpan-test")),
          processor (folder.getChildFile ("tunings.json"), folder.getChildFile ("Presets"))
    {
        folder.createDirectory();
        processor.sampleBank().waitUntilDecoded();
    }

    ~TestProcessor() { folder.deleteRecursively(); }

    juce::File folder;
    HandpanProcessor processor;
};

/** A play head that reports what the test sets. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        if (bpm > -1.0)
            info.setBpm (bpm);
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true;
    double bpm = -1.0; ///< below -1 means no tempo in the position
    bool playing = false;
};

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}
} // namespace handpan::test
