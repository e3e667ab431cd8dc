/*
 * Drives the processor directly, without a host, and checks its buses, command queue, block
 * processing, tempo, tail length and behaviour over odd parameter values and rates. Tests that
 * only query it use a bare TestProcessor; tests that render mostly use PreparedProcessor, which
 * attaches a fake play head and prepares the processor first. Commands, parameters and MIDI go in
 * before a block is processed, and levels, settings and the buffer are read after it, because the
 * block is where queued commands and the host tempo are picked up.
 */
#include "support/ProcessorFixture.h"
#include "support/RealtimeCheck.h"

using handpan::Command;
using handpan::test::FakePlayHead;
using handpan::test::TestProcessor;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The play head is attached before prepareToPlay, so tests can change its fields between blocks
// and the next processBlock sees them.
struct PreparedProcessor : TestProcessor
{
    PreparedProcessor()
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, blockSize);
    }

    // The destructor body runs before members are destroyed, so the play head still exists while
    // resources are released.
    ~PreparedProcessor() { processor.releaseResources(); }

    // Passes the same buffer and MIDI to every block. A stereo block empties the MIDI it is given,
    // so events put in beforehand are played in the first block only.
    void render (int blocks, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        for (int b = 0; b < blocks; ++b)
            processor.processBlock (buffer, midi);
    }

    FakePlayHead playHead;
};
} // namespace

TEST (ProcessorCore, IdentityAndBuses)
{
    TestProcessor test;
    auto& processor = test.processor;
    EXPECT_EQ (processor.getName(), "Kelvo Handpan");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Stereo");

    juce::AudioProcessor::BusesLayout stereoOut;
    stereoOut.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (stereoOut));

    // Each refused layout is a copy of the accepted one with a single change, so a refusal can
    // only come from that change.
    auto monoOut = stereoOut;
    monoOut.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (monoOut));

    auto withInput = stereoOut;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (withInput));
}

TEST (ProcessorCore, QueueHoldsAtMost127CommandsAndPanicNeedsNoSlot)
{
    TestProcessor test;
    auto& processor = test.processor;
    // Nothing processes a block during this loop, so no command leaves the queue and the 128th
    // enqueue has to fail.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (processor.enqueue (Command { Command::keyRelease, 0, 60 })) << i;
    EXPECT_FALSE (processor.enqueue (Command { Command::keyRelease, 0, 60 }));
    // Accepted while the queue is full, which shows that panic travels outside the 127 slots and
    // cannot be crowded out by waiting commands.
    EXPECT_TRUE (processor.enqueue (Command { Command::panic }));

    // One block drains the queue (the panic drops every waiting command), and it accepts again.
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // Filling it to 127 again proves that every slot was freed, not just one.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (processor.enqueue (Command { Command::keyRelease, 0, 60 })) << i;
}

TEST (ProcessorCore, MonoBufferIsSilencedAndKeepsItsMidi)
{
    PreparedProcessor test;
    juce::AudioBuffer<float> mono (1, blockSize);
    mono.applyGain (0.0f);
    // The buffer starts out loud so that a zero magnitude afterwards shows the processor wrote
    // silence instead of leaving the buffer alone.
    for (int i = 0; i < blockSize; ++i)
        mono.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0);
    test.processor.processBlock (mono, midi);
    EXPECT_EQ (mono.getMagnitude (0, 0, blockSize), 0.0f);
    // Unlike a stereo block, which consumes its MIDI, a mono block leaves the event in place.
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (ProcessorCore, StereoBlockClearsItsMidiAndSkipsSystemExclusive)
{
    PreparedProcessor test;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    // MidiBuffer keeps events sorted by sample position, so this one, though added first, comes
    // between the two notes at 0 and 511. Those are the first and last positions a block of 512
    // can hold.
    midi.addEvent (juce::MidiMessage (sysex, (int) sizeof (sysex)), 3);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), blockSize - 1);
    test.processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (handpan::test::allFinite (buffer));
}

// 100 BPM is the fallback when there is no position or when the tempo is negative, zero or
// infinite. A finite positive tempo is used as given: 1000 is not clamped.
TEST (ProcessorCore, TempoComesFromTheHostWhenItGivesOne)
{
    struct Case
    {
        bool hasPosition;
        double hostBpm;
        double expected;
    };
    for (auto c : { Case { false, -1.0, 100.0 }, Case { true, -2.0, 100.0 }, Case { true, 0.0, 100.0 },
                    Case { true, 87.5, 87.5 }, Case { true, 1000.0, 1000.0 },
                    Case { true, std::numeric_limits<double>::infinity(), 100.0 } })
    {
        // A new processor for each case keeps a tempo from the previous one from passing as the
        // fallback.
        PreparedProcessor test;
        test.playHead.hasPosition = c.hasPosition;
        test.playHead.bpm = c.hostBpm;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        test.processor.processBlock (buffer, midi);
        EXPECT_DOUBLE_EQ (test.processor.tempoInUse(), c.expected) << c.hostBpm;
        EXPECT_DOUBLE_EQ (test.processor.effectSettings().tempo, c.expected);
    }
}

TEST (ProcessorCore, ProcessBlockNeitherAllocatesNorLocks)
{
    PreparedProcessor test;
    test.playHead.bpm = 120.0;
    test.playHead.playing = true;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Room for the events is reserved up front, so adding them later does not have to grow the
    // buffer.
    midi.ensureSize (4096);
    test.render (4, buffer, midi); // first blocks may settle lazily created framework state

    // These three wait in the queue until the first measured block, so handling commands is
    // covered by the allocation and lock counts too.
    test.processor.enqueue (Command { Command::phraseStart });
    test.processor.enqueue (Command { Command::padStrike, 3, -1, 0.9f, -1 });
    test.processor.enqueue (Command { Command::keyNoteOn, 0, 62, 0.8f, -1 });
    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.8f), block % blockSize);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 ? 127 : 0), 17);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 100 * block), 100);
        // Releases the key struck six blocks earlier: block 6 gives 60 + 12 % 12 = 60, the key of
        // block 0. In the first six blocks it names keys 66 to 71, which MIDI has not struck yet.
        midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block + 6) % 12), 300);
        // The transport stops at block 30, so the change from playing to stopped is measured as
        // well.
        test.playHead.playing = block < 30;

        // Created only after the MIDI has been written, so the test's own work on the buffer is
        // not counted.
        handpan::test::RealtimeCheck check;
        test.processor.processBlock (buffer, midi);
        EXPECT_EQ (check.allocations(), 0) << "block " << block;
        if (handpan::test::lockCountingAvailable())
        {
            EXPECT_EQ (check.locks(), 0) << "block " << block;
        }
        ASSERT_TRUE (handpan::test::allFinite (buffer));
    }
}

TEST (ProcessorCore, OutputLevelDecaysToZeroWithoutSound)
{
    PreparedProcessor test;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    test.render (2, buffer, midi);
    EXPECT_EQ (test.processor.outputLevel(), 0.0f);
}

TEST (ProcessorCore, TailWithEffectsOffIsTenTimesTheLongestRecording)
{
    TestProcessor test;
    auto& processor = test.processor;
    for (auto id : { "reverbOn", "delayOn" })
        processor.setParameter (id, 0.0f);
    const auto& bank = processor.sampleBank();
    // The 0.1 s is a fixed addition on top of the sounding time.
    auto expected = 10.0 * bank.longestSeconds + 0.1;
    EXPECT_NEAR (processor.getTailLengthSeconds(), expected, 1e-9);

    // Tuning the Ding an octave lower stretches its takes beyond that.
    processor.setParameter ("tuneDing", 33.0f);
    double longestDing = 0.0;
    for (const auto& take : bank.recordings[0])
        longestDing = std::max (longestDing, (take.length + 4) / take.sampleRate);
    // The fixed 0.1 s lies outside the maximum, so it is taken off before comparing and added back
    // afterwards. A shift of 57 - 33 + 2.5 = 26.5 semitones down lengthens a take by 2^(26.5 /
    // 12), about 4.62 times.
    expected = std::max (expected - 0.1, longestDing * std::pow (2.0, (57 - 33 + 2.5) / 12.0)) + 0.1;
    EXPECT_NEAR (processor.getTailLengthSeconds(), expected, 1e-9);
}

TEST (ProcessorCore, TailAddsReverbAndDelay)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setParameter ("delayOn", 0.0f);
    processor.setParameter ("reverbOn", 0.0f);
    // Measured with both effects off, so the differences below are what each effect adds by
    // itself.
    const auto base = processor.getTailLengthSeconds();

    processor.setParameter ("reverbOn", 1.0f);
    processor.setParameter ("reverb", 20.0f);
    processor.setParameter ("reverbDecay", 2.0f);
    processor.setParameter ("preDelay", 100.0f);
    // The pre-delay of 100 ms gives 0.1 s; the other 3 s come with the decay setting of 2.
    EXPECT_NEAR (processor.getTailLengthSeconds() - base, 3.1, 1e-4);

    processor.setParameter ("reverbOn", 0.0f);
    processor.setParameter ("delayOn", 1.0f);
    processor.setParameter ("delay", 30.0f);
    processor.setParameter ("delayTime", 400.0f);
    processor.setParameter ("feedback", 50.0f);
    // 0.4 s per repeat, ceil (ln 1e-4 / ln 0.5) = 14 repeats.
    EXPECT_NEAR (processor.getTailLengthSeconds() - base, 0.4 * 14, 1e-3);

    processor.setParameter ("delaySync", 4.0f); // a quarter note at the tempo in use, 100 BPM
    // A quarter note at 100 BPM lasts 60 / 100 = 0.6 s and replaces the 400 ms set above, while
    // the count of 14 repeats depends on feedback alone.
    EXPECT_NEAR (processor.getTailLengthSeconds() - base, 0.6 * 14, 1e-3);

    processor.setParameter ("feedback", 0.0f);
    // Without feedback there is one repeat, and the logarithm formula cannot be used because ln 0
    // is not finite.
    EXPECT_NEAR (processor.getTailLengthSeconds() - base, 0.6, 1e-3);
}

TEST (ProcessorCore, NonFiniteParameterValuesNeverReachTheOutput)
{
    // A host may write anything into a parameter; whatever it writes, the output stays finite.
    for (auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        PreparedProcessor test;
        // setValueNotifyingHost takes the normalised value as a host would send it, so the bad
        // number reaches the parameter without passing through a range conversion in the test.
        for (auto* parameter : test.processor.getParameters())
            parameter->setValueNotifyingHost (value);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Silence is finite too, so without this flag a processor that simply went mute would
        // pass.
        bool heard = false;
        for (int block = 0; block < 40; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 9, 0.9f), block % 7);
            midi.addEvent (juce::MidiMessage::noteOn (1, 24, 0.9f), 11); // the lowest tuning, where NaN snaps
            test.processor.processBlock (buffer, midi);
            ASSERT_TRUE (handpan::test::allFinite (buffer)) << "block " << block;
            heard = heard || buffer.getMagnitude (0, blockSize) > 0.0f ||
                    buffer.getMagnitude (1, 0, blockSize) > 0.0f;
        }
        EXPECT_TRUE (heard) << value; // the instrument still plays
    }
}

TEST (ProcessorCore, EveryCommonRateAndBlockSizePlaysCleanly)
{
    struct Case
    {
        double rate;
        int preparedBlock, hostBlock;
    };
    // Hosts may hand over more samples than they prepared for, or far fewer.
    for (auto c : { Case { 22050.0, 256, 256 }, Case { 44100.0, 64, 1 }, Case { 96000.0, 1024, 4096 },
                    Case { 192000.0, 512, 333 } })
    {
        handpan::test::TestProcessor test;
        auto& processor = test.processor;
        processor.loadPreset (7); // every effect page in use
        processor.prepareToPlay (c.rate, c.preparedBlock);
        juce::AudioBuffer<float> buffer (2, c.hostBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        float loudest = 0.0f;
        // Enough blocks for half a second: 22051 at 44100 Hz with one sample each, but only 12 at
        // 96000 Hz with 4096.
        const auto blocks = (int) (c.rate * 0.5 / c.hostBlock) + 1;
        for (int block = 0; block < blocks; ++block)
        {
            midi.clear();
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (block / 8) % 9, 0.9f), 0);
            handpan::test::RealtimeCheck check;
            processor.processBlock (buffer, midi);
            // The first three blocks may allocate while things settle; the output must be finite
            // from the very first.
            if (block > 2)
            {
                ASSERT_EQ (check.allocations(), 0) << c.rate << " block " << block;
            }
            ASSERT_TRUE (handpan::test::allFinite (buffer)) << c.rate;
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, c.hostBlock));
        }
        // The lower bound proves that notes sounded, and the upper one that the peak stays below
        // full scale.
        EXPECT_GT (loudest, 0.01f) << c.rate;
        EXPECT_LT (loudest, 1.0f) << c.rate;
        processor.releaseResources();
    }
}
