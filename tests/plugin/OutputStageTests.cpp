#include "plugin/BuiltInPresets.h"
#include "support/ProcessorFixture.h"

#include "Loudness.h"
#include "PhraseLoudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;

/** A MIDI note-on for the block that starts at `start`, or none. */
using Strikes = std::vector<std::pair<int, int>>; ///< (sample, key)

/** Renders the processor for `length` samples with the strikes (velocity `velocity`), after a
    discarded first block, and returns the output without the latency. */
juce::AudioBuffer<float> play (HandpanProcessor& processor, const Strikes& strikes, int length,
                               float velocity)
{
    processor.setPlayConfigDetails (0, 2, rate, hostBlock);
    processor.prepareToPlay (rate, hostBlock);
    juce::AudioBuffer<float> block (2, hostBlock);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    const auto latency = processor.getLatencySamples();
    juce::AudioBuffer<float> output (2, length);
    output.clear();
    for (int start = 0; start < length + latency; start += hostBlock)
    {
        midi.clear();
        for (const auto& [sample, key] : strikes)
            if (sample >= start && sample < start + hostBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, velocity), sample - start);
        processor.processBlock (block, midi);
        for (int i = 0; i < hostBlock; ++i)
            if (const auto at = start + i - latency; at >= 0 && at < length)
                for (int ch = 0; ch < 2; ++ch)
                    output.setSample (ch, at, block.getSample (ch, i));
    }
    return output;
}

/** A strike every 40 ms on a random pad for the whole length: the instrument at its densest. */
Strikes dense (int length)
{
    std::mt19937 generator (5);
    std::uniform_int_distribution<int> key (60, 68);
    Strikes strikes;
    for (int sample = 0; sample < length; sample += (int) (0.04 * rate))
        strikes.emplace_back (sample, key (generator));
    return strikes;
}

int samplesAtTheClamp (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            count += std::abs (buffer.getSample (ch, i)) >= 0.999999f ? 1 : 0;
    return count;
}
} // namespace

TEST (OutputStage, EveryCeilingHoldsOnADenseRenderAndNothingReachesTheClamp)
{
    // Full strikes every 40 ms, 12 dB louder than the sound: the limiter has to work hard at
    // every ceiling, and the true peak still stays within 0.3 dB of it.
    constexpr int length = (int) (2.0 * rate);
    for (const auto ceiling : { -0.7f, -3.0f, -6.0f, -12.0f })
    {
        TestProcessor fixture;
        auto& processor = fixture.processor;
        processor.setParameter ("output", 12.0f);
        processor.setParameter ("ceiling", ceiling);
        const auto output = play (processor, dense (length), length, 1.0f);

        const auto figures = loudness::measure (output, rate);
        EXPECT_LE (figures.truePeakDb, ceiling + 0.3) << ceiling;
        EXPECT_GT (figures.truePeakDb, ceiling - 1.0) << ceiling << ": the render reaches the ceiling";
        EXPECT_EQ (samplesAtTheClamp (output), 0) << ceiling;
        EXPECT_GT (processor.limiterReduction(), 3.0f) << ceiling << ": the meter shows the limiter working";
        EXPECT_TRUE (allFinite (output));
    }
}

TEST (OutputStage, UnderTheCeilingTheLimiterChangesNothing)
{
    // A soft single strike, limiter on against off, sample-aligned: no make-up gain, no
    // compression below the ceiling, and the latency is the same both ways.
    constexpr int length = (int) (1.5 * rate);
    juce::AudioBuffer<float> renders[2];
    int latencies[2] = {};
    for (const bool on : { true, false })
    {
        TestProcessor fixture;
        auto& processor = fixture.processor;
        processor.setParameter ("limiterOn", on ? 1.0f : 0.0f);
        renders[on ? 0 : 1] = play (processor, { { 100, 61 } }, length, 0.3f);
        latencies[on ? 0 : 1] = processor.getLatencySamples();
        if (on)
        {
            EXPECT_EQ (processor.limiterReduction(), 0.0f);
        }
    }
    EXPECT_EQ (latencies[0], latencies[1]);

    double signal = 0.0, residual = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double a = renders[0].getSample (ch, i), b = renders[1].getSample (ch, i);
            signal += b * b;
            residual += (a - b) * (a - b);
        }
    ASSERT_GT (signal, 1.0e-3);
    EXPECT_LT (10.0 * std::log10 (std::max (residual, 1.0e-30) / signal), -60.0);
}

TEST (OutputStage, TheLatencyStaysWhenTheOutputPageIsSwitchedWhilePlaying)
{
    TestProcessor fixture;
    auto& processor = fixture.processor;
    processor.setParameter ("limiterOn", 0.0f);
    processor.setPlayConfigDetails (0, 2, rate, hostBlock);
    processor.prepareToPlay (rate, hostBlock);
    const auto latencyOff = processor.getLatencySamples();
    processor.setParameter ("limiterOn", 1.0f);
    juce::AudioBuffer<float> block (2, hostBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
        processor.processBlock (block, midi);
    EXPECT_EQ (processor.getLatencySamples(), latencyOff);
    processor.prepareToPlay (rate, hostBlock);
    EXPECT_EQ (processor.getLatencySamples(), latencyOff) << "prepared with the page on";
    EXPECT_GE (latencyOff, (int) std::floor (0.0014 * rate)) << "the look-ahead is part of it";
}

TEST (OutputStage, PagesOnAtDryWetZeroGiveTheSameBitsAsPagesOff)
{
    // The first factory sound has Drive, Mod and Delay on at Dry / Wet 0: turning them off must
    // not change a single bit (those stages are not computed at all).
    constexpr int length = (int) (1.0 * rate);
    const Strikes strikes { { 100, 60 }, { 9000, 63 }, { 20000, 66 } };
    juce::AudioBuffer<float> renders[2];
    for (const bool off : { false, true })
    {
        TestProcessor fixture;
        auto& processor = fixture.processor;
        ASSERT_EQ (processor.value ("driveMix"), 0.0f);
        if (off)
            for (const auto* id : { "driveOn", "modOn", "delayOn" })
                processor.setParameter (id, 0.0f);
        renders[off ? 1 : 0] = play (processor, strikes, length, 0.8f);
    }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (renders[0].getReadPointer (ch), renders[1].getReadPointer (ch),
                                sizeof (float) * (size_t) length),
                   0)
            << "channel " << ch;
    EXPECT_GT (renders[0].getMagnitude (0, length), 0.01f);
}

TEST (FactoryLoudness, EverySoundPlaysItsPhraseAtOneLoudnessUnderTheCeiling)
{
    // Measured as tools/loudness measures it (ITU-R BS.1770 by libebur128). After changing a
    // sound or the recordings: cmake --build build --target calibrate-loudness.
    TestProcessor fixture;
    auto& processor = fixture.processor;
    const auto names = HandpanProcessor::presetNames();
    ASSERT_EQ ((int) factorySoundLevels().size(), names.size()) << "one level per factory sound";
    for (int index = 0; index < names.size(); ++index)
    {
        const auto row = std::find_if (factorySoundLevels().begin(), factorySoundLevels().end(),
                                       [&] (const SoundLevel& level) { return names[index] == level.sound; });
        ASSERT_NE (row, factorySoundLevels().end()) << names[index] << " has no level";

        processor.loadPreset (index);
        EXPECT_NEAR (processor.value ("output"), row->output, 1.0e-3f) << names[index];
        const auto ceiling = processor.value ("ceiling");
        const auto figures = loudness::measure (loudness::renderPhrase (processor, rate), rate);
        EXPECT_NEAR (figures.integratedLufs, factorySoundLoudness, 1.0) << names[index];
        EXPECT_LT (figures.truePeakDb, ceiling) << names[index];
    }
}
} // namespace handpan::test
