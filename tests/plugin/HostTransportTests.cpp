#include "support/HostedPlugin.h"

// Exports of a song made one after another in one open host project: the same part played in two
// transport runs, with a stop in between, must give the same audio.

namespace
{
using handpan::test::FakePlayHead;
using handpan::test::HostedVst3;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int playBlocks = 120; // about 1.3 s of part
// Long enough for every voice to end and for the last filter states of the (switched off) effects
// to flush to exact zero, so that the second run starts from the very state the first did.
constexpr int stopBlocks = 1200;

struct TimedMessage
{
    int block, offset;
    juce::MidiMessage message;
};

/** Repeated strikes of the same fields (take rotation), varied velocities (human variation). */
std::vector<TimedMessage> notePart()
{
    std::vector<TimedMessage> part;
    const int keys[] = { 61, 61, 63, 61, 65, 63, 61, 60 };
    for (int i = 0; i < 8; ++i)
    {
        part.push_back (
            { 4 + i * 12, 37 * i % blockSize, juce::MidiMessage::noteOn (1, keys[i], 0.5f + 0.06f * i) });
        part.push_back ({ 10 + i * 12, 0, juce::MidiMessage::noteOff (1, keys[i]) });
    }
    return part;
}

/** Two chord keys struck down (strum jitter) and held into the stop. */
std::vector<TimedMessage> chordPart()
{
    return { { 3, 100, juce::MidiMessage::noteOn (1, 62, 0.8f) },
             { 40, 0, juce::MidiMessage::noteOff (1, 62) },
             { 45, 7, juce::MidiMessage::noteOn (1, 65, 0.7f) } };
}

/** One transport run from a stop: the part while playing, then silence while stopped. */
std::vector<float> playRun (juce::AudioPluginInstance& plugin, FakePlayHead& playHead,
                            const std::vector<TimedMessage>& part)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    for (int block = 0; block < playBlocks + stopBlocks; ++block)
    {
        playHead.playing = block < playBlocks;
        midi.clear();
        for (const auto& event : part)
            if (event.block == block)
                midi.addEvent (event.message, event.offset);
        plugin.processBlock (buffer, midi);
        EXPECT_TRUE (handpan::test::allFinite (buffer)) << block;
        for (int channel = 0; channel < 2; ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel),
                           buffer.getReadPointer (channel) + blockSize);
    }
    return output;
}

int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return (int) i;
    return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
}
} // namespace

TEST (HostTransport, ThePartPlayedAgainAfterAStopSoundsTheSame)
{
    struct Case
    {
        const char* name;
        float midiPlay; // normalised: 0 notes, 1 chord keys
        std::vector<TimedMessage> part;
    };
    for (const auto& c : { Case { "notes", 0.0f, notePart() }, Case { "chord keys", 1.0f, chordPart() } })
    {
        SCOPED_TRACE (c.name);
        HostedVst3 hosted;
        ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
        auto& plugin = *hosted.instance;
        // The effects keep tails and oscillators of their own across runs; the instrument is heard dry.
        struct Setting
        {
            const char* name;
            float normalised;
        };
        for (auto setting : { Setting { "Tone enabled", 0.0f }, Setting { "Comp enabled", 0.0f },
                              Setting { "Drive enabled", 0.0f }, Setting { "Mod enabled", 0.0f },
                              Setting { "Delay enabled", 0.0f }, Setting { "Reverb enabled", 0.0f },
                              Setting { "Output enabled", 0.0f }, Setting { "Let ring", 0.0f },
                              Setting { "MIDI play mode", c.midiPlay } })
        {
            auto* parameter = hosted.parameterNamed (setting.name);
            ASSERT_NE (parameter, nullptr) << setting.name;
            parameter->setValueNotifyingHost (setting.normalised);
        }

        FakePlayHead playHead;
        playHead.bpm = 100.0;
        plugin.setPlayHead (&playHead);
        plugin.enableAllBuses();
        // The runs are rendered far faster than they play: an offline export, which waits for
        // the takes still being decoded in the background instead of fading over them.
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (rate, blockSize);

        const auto first = playRun (plugin, playHead, c.part);
        const auto second = playRun (plugin, playHead, c.part);
        plugin.releaseResources();
        plugin.setPlayHead (nullptr);

        float loudest = 0.0f;
        for (auto sample : first)
            loudest = std::max (loudest, std::abs (sample));
        EXPECT_GT (loudest, 0.01f);
        const auto at = firstDifference (first, second);
        EXPECT_EQ (at, -1) << (at >= 0 ? juce::String (first[(size_t) at], 9) + " against " +
                                             juce::String (second[(size_t) at], 9)
                                       : juce::String());
    }
}
