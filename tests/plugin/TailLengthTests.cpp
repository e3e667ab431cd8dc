#include "support/HostedPlugin.h"

#include <cmath>
#include <iostream>

// The tail the host is told against the tail the instrument really plays: every field struck as
// hard as it goes, rendered until the output stays below -90 dBFS.

namespace
{
using handpan::test::TestProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const float silence = std::pow (10.0f, -90.0f / 20.0f);

/** Seconds from the strikes to the last sample above -90 dBFS, rendering at most limitSeconds. */
double measuredTail (handpan::HandpanProcessor& processor, double limitSeconds)
{
    processor.setParameter ("strike", 127.0f);
    processor.prepareToPlay (rate, blockSize);
    for (int pad = 0; pad < handpan::padCount; ++pad)
        processor.enqueue ({ handpan::Command::padStrike, pad, -1, 1.0f, -1 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t rendered = 0, lastHeard = -1;
    const auto limit = (std::int64_t) (limitSeconds * rate);
    while (rendered < limit)
    {
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (buffer.getSample (channel, i)) > silence)
                    lastHeard = std::max (lastHeard, rendered + i);
        rendered += blockSize;
    }
    processor.releaseResources();
    return (double) (lastHeard + 1) / rate;
}

struct TailCase
{
    const char* sound;
    const char* tuning;
};
} // namespace

TEST (TailLength, ReportedTailCoversTheMeasuredTailAndNoMore)
{
    // A plain sound, a long hall and a dotted delay with reverb; the recorded tuning, one a fifth
    // lower and one higher.
    const TailCase cases[] = {
        { "Natural bronze", "Recorded D minor" },
        { "Natural bronze", "D Kurd 9" },
        { "Natural bronze", "G Akebono 9" },
        { "Moonlit hall", "Recorded D minor" },
        { "Moonlit hall", "D Kurd 9" },
        { "Moonlit hall", "G Akebono 9" },
        { "Dotted reflections", "Recorded D minor" },
        { "Dotted reflections", "D Kurd 9" },
        { "Dotted reflections", "G Akebono 9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sound) + " in " + c.tuning);
        TestProcessor test;
        auto& processor = test.processor;
        const auto sound = handpan::HandpanProcessor::presetNames().indexOf (c.sound);
        ASSERT_GE (sound, 0);
        processor.loadPreset (sound);
        int tuning = -1;
        const auto& tunings = processor.tuningLibrary().presets();
        for (size_t i = 0; i < tunings.size(); ++i)
            if (tunings[i].name == c.tuning)
                tuning = (int) i;
        ASSERT_GE (tuning, 0);
        processor.loadTuning (tuning);

        const auto reported = processor.getTailLengthSeconds();
        const auto measured = measuredTail (processor, reported + 1.0);
        std::cout << "tail of " << c.sound << " in " << c.tuning << ": reported " << reported
                  << " s, measured " << measured << " s\n";
        EXPECT_GT (measured, 1.0);
        EXPECT_GE (reported, measured);
        EXPECT_LE (reported, 2.0 * measured + 1.0);
    }
}

TEST (TailLength, EffectsOffGiveTheLongestTakeAtItsPitch)
{
    TestProcessor test;
    auto& processor = test.processor;
    for (auto id : { "reverbOn", "delayOn" })
        processor.setParameter (id, 0.0f);
    const auto& bank = processor.sampleBank();
    const auto margin = std::pow (2.0, 2.5 / 12.0);
    EXPECT_NEAR (processor.getTailLengthSeconds(), bank.longestSeconds * margin + 0.1, 1.0e-3);

    // The Ding an octave lower plays its takes twice as long; transposing everything down a
    // semitone stretches the longest take.
    double longestDing = 0.0;
    for (const auto& take : bank.recordings[0])
        longestDing = std::max (longestDing, take.length / take.sampleRate);
    processor.setParameter ("tuneDing", 45.0f);
    EXPECT_NEAR (processor.getTailLengthSeconds(), longestDing * 2.0 * margin + 0.1, 1.0e-3);
    processor.setParameter ("tuneDing", 57.0f);
    processor.setParameter ("transpose", -1.0f);
    EXPECT_NEAR (processor.getTailLengthSeconds(),
                 bank.longestSeconds * margin * std::pow (2.0, 1.0 / 12.0) + 0.1, 1.0e-3);
}

TEST (TailLength, TheVst3HostIsToldTheSameTail)
{
    handpan::test::HostedVst3 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    hosted.instance->enableAllBuses();
    hosted.instance->prepareToPlay (rate, blockSize);
    TestProcessor local;
    EXPECT_NEAR (hosted.instance->getTailLengthSeconds(), local.processor.getTailLengthSeconds(), 1.0 / rate);
    EXPECT_LT (hosted.instance->getTailLengthSeconds(), 20.0);

    // A Ding tuned an octave lower, set by the host, lengthens the tail the host reads.
    auto* ding = hosted.parameterNamed ("Ding tuning");
    ASSERT_NE (ding, nullptr);
    auto* localDing = local.processor.state().getParameter ("tuneDing");
    ding->setValueNotifyingHost (localDing->convertTo0to1 (45.0f));
    local.processor.setParameter ("tuneDing", 45.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    hosted.instance->processBlock (buffer, midi);
    EXPECT_NEAR (hosted.instance->getTailLengthSeconds(), local.processor.getTailLengthSeconds(), 1.0 / rate);
    EXPECT_GT (hosted.instance->getTailLengthSeconds(), 20.0);
    hosted.instance->releaseResources();
}
