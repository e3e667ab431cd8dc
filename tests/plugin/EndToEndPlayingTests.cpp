/*
 * Feeds the complete processor MIDI, queued commands and transport changes, then checks the
 * rendered samples together with the strikes the rig reads out of the engine's voices. A call to
 * rig.block() processes what was added since the last block, clears the MIDI, advances the sample
 * count and collects new strikes. The dense stream test performs these steps by hand, so that its
 * allocation and lock counts cover processBlock alone. Strike times count from the rig's
 * preparation, so expected times are built from blockStart, which moves with each rig.block().
 */
#include "plugin/EndToEndFixture.h"

// The whole processor with its real recordings: MIDI, commands, the audition phrase, panic,
// transport and the output level, observed through the rendered output and the engine's voices.

using handpan::Command;
using handpan::Engine;
using handpan::test::RealtimeCheck;
using handpan::test::Rig;

namespace
{
// True when some voice holds a recording, has an envelope above 0.05 and has read past position
// 2000. The position advances by the voice's increment per sample, so at increment 1 that is about
// 42 ms at 48 kHz. Voices that have only just started therefore do not count as proof that the
// next block must be audible.
bool soundingVoices (const Engine& engine)
{
    for (int v = 0; v < Engine::maxVoices; ++v)
    {
        const auto& voice = engine.voice (v);
        if (voice.recording != nullptr && voice.envelope > 0.05f && voice.position > 2000.0)
            return true;
    }
    return false;
}

/** Random MIDI of every kind the engine handles, on four channels. */
void addRandomEvents (juce::MidiBuffer& midi, juce::Random& random, int length)
{
    // Gives 0 to 19 events, so some blocks carry no MIDI at all.
    const auto events = random.nextInt (20);
    for (int e = 0; e < events; ++e)
    {
        // Stays within 0 to length - 1, inside the block; length must be at least 1. Offsets are
        // drawn in no order, and addEvent sorts them by position.
        const auto at = random.nextInt (length);
        const auto channel = 1 + random.nextInt (4);
        const auto key = 58 + random.nextInt (13);
        // The limits below are cumulative over 0 to 99, so each step's width is its share in
        // percent: 45 for note-ons, 10 for note-offs, 3 for note-ons of velocity 0, down to 1 for
        // all notes off.
        const auto kind = random.nextInt (100);
        juce::MidiMessage message;
        if (kind < 45)
            message = juce::MidiMessage::noteOn (channel, key, 0.15f + 0.85f * random.nextFloat());
        else if (kind < 55)
            message = juce::MidiMessage::noteOff (channel, key);
        else if (kind < 58)
            message = juce::MidiMessage::noteOn (channel, key, (juce::uint8) 0);
        else if (kind < 64)
            message = juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128));
        else if (kind < 68)
            message = juce::MidiMessage::controllerEvent (channel, 7, 30 + random.nextInt (98));
        else if (kind < 72)
            message = juce::MidiMessage::controllerEvent (channel, 11, 30 + random.nextInt (98));
        else if (kind < 80)
            message = juce::MidiMessage::controllerEvent (channel, 64, random.nextBool() ? 127 : 0);
        else if (kind < 82)
            message = juce::MidiMessage::controllerEvent (channel, 121, 0);
        else if (kind < 90)
            message = juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
        else if (kind < 94)
            message = juce::MidiMessage::channelPressureChange (channel, random.nextInt (128));
        else if (kind < 99)
            message = juce::MidiMessage::aftertouchChange (channel, key, random.nextInt (128));
        else
            message = juce::MidiMessage::allNotesOff (channel);
        midi.addEvent (message, at);
    }
}
} // namespace

// Processes 1500 blocks of random MIDI with edits between them, and counts allocations, locks,
// steals and unexpected silence over the whole run. Failures of the counted kinds are judged after
// the loop; a sample that is not finite ends the test at its block.
TEST (EndToEnd, DenseMidiStreamStaysRealtimeSafeFiniteAndAudible)
{
    Rig rig (512);
    auto& processor = rig.processor;
    rig.playHead.bpm = 110.0;
    rig.playHead.playing = true;
    rig.blocks (4); // lets lazily created framework state settle before counting

    // The fixed seed repeats the same events, lengths and edits on each run, so a reported block
    // number can be reproduced.
    juce::Random random (20240611);
    const auto tuningCount = (int) processor.tuningLibrary().presets().size();
    int mostVoices = 0, blocksStealing = 0, silentWhileSounding = 0, allocations = 0, locks = 0;
    std::int64_t strikesBefore = 0;

    for (int b = 0; b < 1500; ++b)
    {
        // Message-thread edits between blocks: whole tunings, single notes, transpose, mapping.
        // Each of these fades every sounding voice, so they come seldom enough to fill all 64.
        if (b % 197 == 13)
            processor.loadTuning (random.nextInt (tuningCount));
        if (b % 149 == 7)
            processor.setParameter (handpan::tuningIds[(size_t) random.nextInt (9)],
                                    40.0f + random.nextInt (40));
        if (b % 163 == 29)
            processor.setParameter ("transpose", (float) (random.nextInt (25) - 12));
        // 211 is odd, so the blocks that get here alternate between even and odd (100, 311, 522,
        // ...) and the mapping really switches each time.
        if (b % 211 == 100)
            processor.setParameter ("mapping", b % 2 == 0 ? 0.0f : 1.0f);
        if (b % 331 == 200)
            processor.setParameter ("impact", random.nextFloat() * 200.0f - 100.0f);

        // Each fifth block has a random length from 1 to 512, so the processor also meets blocks
        // shorter than the prepared maximum.
        const auto length = b % 5 == 0 ? 1 + random.nextInt (512) : 512;
        addRandomEvents (rig.midi, random, length);

        // Both states are taken before processing, because processBlock starts, steals and ends
        // voices.
        const bool startsFull = rig.busyVoices() == Engine::maxVoices;
        const bool sounding = soundingVoices (processor.voiceEngine());
        {
            // The resize precedes the check's construction, so that only processBlock is measured.
            // Keep test code that may allocate, such as collectStrikes and its vectors, outside
            // this scope.
            rig.buffer.setSize (2, length, false, false, true);
            RealtimeCheck check;
            processor.processBlock (rig.buffer, rig.midi);
            allocations += (int) check.allocations();
            locks += (int) check.locks();
        }
        // Without this the next block would play the same events again.
        rig.midi.clear();
        ASSERT_TRUE (handpan::test::allFinite (rig.buffer)) << "block " << b;
        // The count must advance before collectStrikes, which subtracts each voice's running time
        // from it to find the start sample.
        rig.rendered += length;
        rig.collectStrikes();

        const auto struck = (std::int64_t) rig.strikes.size() > strikesBefore;
        strikesBefore = (std::int64_t) rig.strikes.size();
        mostVoices = std::max (mostVoices, rig.busyVoices());
        // Counts a steal when all voices were busy before the block and after it, yet a new strike
        // appeared in between.
        if (startsFull && struck && rig.busyVoices() == Engine::maxVoices)
            ++blocksStealing;

        // The louder channel decides, so a voice heard on one side only still counts as audible.
        // The limit of 1.0e-4 is -80 dB relative to full scale.
        const auto peak =
            std::max (rig.buffer.getMagnitude (0, 0, length), rig.buffer.getMagnitude (1, 0, length));
        if (sounding && peak < 1.0e-4f)
            ++silentWhileSounding;
    }

    EXPECT_EQ (allocations, 0);
    if (handpan::test::lockCountingAvailable())
    {
        EXPECT_EQ (locks, 0);
    }
    EXPECT_EQ (mostVoices, Engine::maxVoices);
    EXPECT_GT (blocksStealing, 20) << "the stream should keep every voice busy and steal";
    EXPECT_EQ (silentWhileSounding, 0);
}

// Covers both ends of a block: offsets 0 and 511 of 512 samples. After two blocks blockStart is
// 1024, so the strikes must start at 1024 and 1535, neither lost nor moved into the following
// block.
TEST (EndToEnd, NotesAtTheFirstAndLastSampleSoundInTheirBlockAtTheirPositions)
{
    Rig rig (512);
    rig.blocks (2);
    // "Consecutive pads" from key 60: key 61 strikes pad 1, key 65 pad 5.
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 61, 0.9f), 0);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 65, 0.9f), 511);
    rig.block();

    ASSERT_EQ (rig.strikes.size(), 2u);
    EXPECT_EQ (rig.strikes[0].sample, rig.blockStart);
    EXPECT_EQ (rig.strikes[0].pad, 1);
    EXPECT_EQ (rig.strikes[1].sample, rig.blockStart + 511);
    EXPECT_EQ (rig.strikes[1].pad, 5);
    // Pad 5 has run for a single sample when the block ends, so its level has hardly decayed from
    // the strike.
    EXPECT_GT (rig.processor.voiceEngine().padLevel (5), 0.5f);
    EXPECT_GT (rig.processor.outputLevel(), 0.0f);
    EXPECT_TRUE (rig.finite);
}

TEST (EndToEnd, AuditionPhraseStrikesEveryEighthNoteWithAccents)
{
    struct Case
    {
        double hostBpm; ///< -1: no tempo from the host, the "tempo" parameter (100) is used
        std::int64_t interval;
    };
    constexpr int pads[] = { 0, 1, 3, 5, 2, 4, 6, 5, 0, 1, 3, 7, 5, 4, 2, 8 };

    // An eighth note lasts 1440000 / BPM samples at 48 kHz: 12000 at 120 BPM and 14400 at 100. At
    // 1000 BPM that would be 1440, but 3600 is expected, the step of 400 BPM.
    for (auto c : { Case { 120.0, 12000 }, Case { 1000.0, 3600 }, Case { -1.0, 14400 } })
    {
        SCOPED_TRACE (c.hostBpm);
        Rig rig (4096); // blocks that do not divide the step, so strikes fall inside blocks
        rig.playHead.bpm = c.hostBpm;
        const auto strike = rig.processor.value ("strike") / 127.0f;
        rig.blocks (2);
        rig.processor.enqueue (Command { Command::phraseStart });
        rig.block();
        // The queued command is taken up by the block just rendered, so the first strike is due on
        // that block's first sample.
        const auto phraseStart = rig.blockStart;
        // The sixteenth strike falls at 15 intervals. Rendering to 17 would reveal a seventeenth,
        // so the count below also proves that the phrase ends.
        while (rig.rendered < phraseStart + 17 * c.interval)
            rig.block();

        ASSERT_EQ (rig.strikes.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
        {
            const auto& s = rig.strikes[i];
            EXPECT_EQ (s.sample, phraseStart + (std::int64_t) i * c.interval) << i;
            EXPECT_EQ (s.pad, pads[i]) << i;
            EXPECT_EQ (s.pitch, handpan::originalNotes[(size_t) pads[i]]) << i;
            // Strikes 0, 4, 8 and 12 are accented. Strength is reconstructed from the decayed pad
            // level, hence the tolerance. Two strikes can share a block at the 3600 step, but
            // neighbours in the pad list differ, so neither hides the other's level.
            EXPECT_NEAR (s.strength, (i % 4 == 0 ? 0.9f : 0.65f) * strike, 2.0e-3f) << i;
        }
        // The tempo is reported as the host gave it, 1000 included, although the step is longer
        // than that tempo implies.
        EXPECT_DOUBLE_EQ (rig.processor.tempoInUse(), c.hostBpm > 0.0 ? c.hostBpm : 100.0);
        EXPECT_TRUE (rig.finite);
    }
}

TEST (EndToEnd, PanicStopsVoicesPhraseAndTailsAndDropsWaitingCommands)
{
    Rig rig (512);
    auto& processor = rig.processor;
    // Long reverb and delay tails give panic something to cut; without them silence would follow
    // from the voices ending alone.
    processor.setParameter ("reverb", 60.0f);
    processor.setParameter ("reverbDecay", 8.0f);
    processor.setParameter ("delay", 40.0f);
    processor.enqueue (Command { Command::phraseStart });
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 10);
    rig.blocks (60);
    // Guards the silence checks below: voices must be busy and the output audible before panic.
    ASSERT_GT (rig.busyVoices(), 0);
    ASSERT_GT (rig.buffer.getMagnitude (0, 0, 512), 1.0e-3f);

    // All three commands wait for the same block. Panic comes last and must discard the two before
    // it, which the unchanged strike count shows.
    processor.enqueue (Command { Command::padStrike, 4, -1, 1.0f, -1 });
    processor.enqueue (Command { Command::strokeDown });
    processor.enqueue (Command { Command::panic });
    const auto strikesBefore = rig.strikes.size();

    // From the first sample of the next block on: no voice, no phrase, no reverb or delay tail.
    for (int b = 0; b < 40; ++b)
    {
        rig.block();
        // Demands exact zeros, not merely a low level, so the faintest remaining tail fails.
        ASSERT_EQ (rig.buffer.getMagnitude (0, 0, 512), 0.0f) << "block " << b;
        ASSERT_EQ (rig.buffer.getMagnitude (1, 0, 512), 0.0f) << "block " << b;
    }
    EXPECT_EQ (rig.busyVoices(), 0);
    EXPECT_EQ (rig.strikes.size(), strikesBefore);

    // The queue works again afterwards.
    processor.enqueue (Command { Command::padStrike, 4, -1, 1.0f, -1 });
    rig.block();
    ASSERT_EQ (rig.strikes.size(), strikesBefore + 1);
    EXPECT_EQ (rig.strikes.back().pad, 4);
    EXPECT_EQ (rig.strikes.back().sample, rig.blockStart);
}

TEST (EndToEnd, TransportStopEndsAHeldArpeggioOnceAndNeverInTheStandaloneApp)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        // JUCE hands this type to the next processor constructed, so it must be set before the rig
        // exists. It is reset right after, or processors created later would inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone
                                                          ? juce::AudioProcessor::wrapperType_Standalone
                                                          : juce::AudioProcessor::wrapperType_Undefined);
        Rig rig (512);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto& processor = rig.processor;
        processor.setParameter ("midiPlay", 1.0f);
        processor.setParameter ("stroke", 2.0f);
        processor.setParameter ("arp", 1.0f);
        rig.playHead.bpm = 120.0;
        rig.playHead.playing = true;

        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 0); // held throughout
        rig.blocks (60);
        ASSERT_TRUE (processor.performer().arpeggioRunning());
        const auto strikesWhilePlaying = rig.strikes.size();
        // 60 blocks are 30720 samples, more than two steps of 12000, so the arpeggio has
        // demonstrably repeated before the transport stops.
        ASSERT_GE (strikesWhilePlaying, 2u);

        rig.playHead.playing = false;
        rig.blocks (100); // 1.07 s: more than four steps of 1/8 at 120 BPM
        if (standalone)
        {
            EXPECT_TRUE (processor.performer().arpeggioRunning());
            EXPECT_GT (rig.strikes.size(), strikesWhilePlaying + 3);
            // The standalone case ends here, since the expectations below describe a plug-in that
            // follows its host's transport.
            continue;
        }

        EXPECT_FALSE (processor.performer().arpeggioRunning());
        // No note-off was sent for key 62, so the stop itself must have released the chord key.
        EXPECT_EQ (processor.performer().currentChordKey(), -1);
        EXPECT_EQ (rig.strikes.size(), strikesWhilePlaying);

        // Only the first stopped block calls it: a chord started while stopped keeps running.
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.9f), 0);
        rig.blocks (100);
        EXPECT_TRUE (processor.performer().arpeggioRunning());
        EXPECT_GT (rig.strikes.size(), strikesWhilePlaying + 3);
        EXPECT_TRUE (rig.finite);
    }
}

TEST (EndToEnd, OutputLevelHoldsTheBlockPeakAndDecaysWithATenthOfASecondTimeConstant)
{
    Rig rig (480);
    auto& processor = rig.processor;
    // Reads the rig's current buffer, so it gives the peak of the latest block only.
    auto blockPeak = [&rig]
    { return std::max (rig.buffer.getMagnitude (0, 0, 480), rig.buffer.getMagnitude (1, 0, 480)); };
    processor.enqueue (Command { Command::padStrike, 2, -1, 1.0f, -1 });
    rig.block();
    EXPECT_EQ (processor.outputLevel(), blockPeak()); // nothing held before: the peak itself
    rig.blocks (7);
    // The level is either this block's peak or a decayed earlier one that is still higher, so it
    // cannot lie below the peak.
    EXPECT_GE (processor.outputLevel(), blockPeak());
    EXPECT_GT (processor.outputLevel(), 0.01f);

    // Silence from here on: each 10 ms block multiplies the held level by exp (-0.01 / 0.12).
    processor.enqueue (Command { Command::panic });
    // Read before the panic block is rendered, so the first silent block already applies one
    // decay, a factor of about 0.92.
    auto expected = processor.outputLevel();
    for (int b = 0; b < 200; ++b)
    {
        rig.block();
        expected *= std::exp (-480.0f / (48000.0f * 0.12f));
        // Levels this small are expected to become exactly zero. From a level of 1.0 that takes
        // 139 blocks, well within the 200 allowed.
        if (expected <= 0.00001f)
        {
            EXPECT_EQ (processor.outputLevel(), 0.0f) << "block " << b;
            break;
        }
        // The tolerance is relative, because the level shrinks by several orders of magnitude
        // during the loop.
        ASSERT_NEAR (processor.outputLevel(), expected, expected * 1.0e-4f) << "block " << b;
    }
    EXPECT_EQ (processor.outputLevel(), 0.0f);
}
