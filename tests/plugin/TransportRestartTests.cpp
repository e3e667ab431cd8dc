#include "support/ProcessorFixture.h"

#include <vector>

// A transport run that starts in silence restarts the take rotation and the human variation; one
// started over sounding notes carries on with them.

using handpan::test::FakePlayHead;
using handpan::test::TestProcessor;

namespace
{
constexpr int blockSize = 512;

struct Transport : TestProcessor
{
    Transport()
    {
        processor.setParameter ("ring", 0.0f);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, blockSize);
    }

    ~Transport() { processor.releaseResources(); }

    void block (const juce::MidiMessage* message = nullptr)
    {
        juce::MidiBuffer midi;
        if (message != nullptr)
            midi.addEvent (*message, 0);
        processor.processBlock (buffer, midi);
    }

    /** The take that a strike of key (the first tone field) plays. */
    const handpan::Recording* strike (int key = 61)
    {
        const auto on = juce::MidiMessage::noteOn (1, key, 0.8f);
        const auto off = juce::MidiMessage::noteOff (1, key);
        block (&on);
        const handpan::Recording* take = nullptr;
        std::uint64_t latest = 0;
        const auto& engine = processor.voiceEngine();
        for (int v = 0; v < engine.slotsInUse(); ++v)
            if (engine.voice (v).recording != nullptr && engine.voice (v).serial >= latest)
            {
                latest = engine.voice (v).serial;
                take = engine.voice (v).recording;
            }
        block (&off);
        return take;
    }

    void stopUntilSilent()
    {
        playHead.playing = false;
        for (int b = 0; b < 2000 && processor.voiceEngine().slotsInUse() > 0; ++b)
            block();
        ASSERT_EQ (processor.voiceEngine().slotsInUse(), 0);
    }

    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};
} // namespace

TEST (TransportRestart, FromSilenceTheStrikesTakeTheFirstRunsTakesAgain)
{
    Transport t;
    auto run = [&t]
    {
        t.playHead.playing = true;
        std::vector<const handpan::Recording*> takes;
        for (int key : { 61, 61, 62, 61 })
            takes.push_back (t.strike (key));
        t.stopUntilSilent();
        return takes;
    };

    const auto first = run();
    EXPECT_NE (first[0], first[1]); // the rotation moves on within a run
    EXPECT_EQ (run(), first);
}

TEST (TransportRestart, OverASoundingNoteTheRotationCarriesOn)
{
    Transport t;
    t.playHead.playing = true;
    const auto* first = t.strike();
    ASSERT_NE (first, nullptr);
    t.playHead.playing = false;
    t.block();
    ASSERT_GT (t.processor.voiceEngine().slotsInUse(), 0);

    t.playHead.playing = true;
    EXPECT_NE (t.strike(), first); // never the previous take of the field
}
