#include "plugin/EndToEndFixture.h"

#include <atomic>
#include <set>
#include <thread>

// The processor used from two threads at once, as a host does: one renders, the other changes
// parameters, loads tunings and sends commands. Meant to run under ThreadSanitizer as well
// (--gtest_filter='Concurrency*').

using handpan::Command;
using handpan::test::RealtimeCheck;
using handpan::test::Rig;

TEST (Concurrency, TuningLoadsAndParameterChangesNeverReachABlockHalfApplied)
{
    Rig rig (64); // short blocks: many chances to read in the middle of a load
    auto& processor = rig.processor;
    rig.playHead.bpm = 120.0;
    rig.playHead.playing = true;

    std::set<std::array<int, handpan::padCount>> library;
    for (const auto& preset : processor.tuningLibrary().presets())
        library.insert (preset.notes);
    const auto tuningCount = (int) processor.tuningLibrary().presets().size();

    // Every parameter but the nine tuning notes and their cents, which only ever change as a whole
    // set here.
    std::vector<juce::RangedAudioParameter*> others;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!ranged->getParameterID().startsWith ("tune") &&
                !ranged->getParameterID().startsWith ("cents"))
                others.push_back (ranged);
    ASSERT_EQ (others.size(), 97u);

    constexpr int loads = 3000;
    std::atomic<bool> editing { true };
    std::atomic<int> renderedBlocks { 0 };
    std::thread editor (
        [&]
        {
            juce::Random random (31);
            for (int i = 0; i < loads; ++i)
            {
                // Let at least one block run since the previous load, however the machine
                // schedules the two threads, so that the blocks meet many different tunings.
                const auto wanted = renderedBlocks.load() + 1;
                const auto giveUp = juce::Time::getMillisecondCounter() + 1000;
                while (renderedBlocks.load() < wanted && juce::Time::getMillisecondCounter() < giveUp)
                    std::this_thread::yield();

                processor.loadTuning (random.nextInt (tuningCount));
                for (int k = 0; k < 3; ++k)
                {
                    auto* parameter = others[(size_t) random.nextInt ((int) others.size())];
                    processor.setParameter (parameter->getParameterID(),
                                            parameter->convertFrom0to1 (random.nextFloat()));
                }
                if (i % 7 == 0)
                    processor.enqueue (Command { Command::padStrike, random.nextInt (9), -1, 0.8f, -1 });
                if (i % 11 == 0)
                    processor.enqueue (Command { Command::keyNoteOn, 0, 50 + random.nextInt (24), 0.8f, -1 });
                if (i % 13 == 0)
                    processor.enqueue (Command { Command::strokeArpeggio });
                if (i % 97 == 0)
                    processor.enqueue (Command { Command::panic });
                // The editor's questions, asked while the audio thread plays.
                (void) processor.tuningName();
                (void) processor.padNote (random.nextInt (9));
                (void) processor.selectedChord();
            }
            editing.store (false);
        });

    juce::Random random (5);
    std::set<std::array<int, handpan::padCount>> seen;
    int blocks = 0, mixed = 0, disagreeing = 0, allocations = 0, locks = 0;
    bool finite = true;
    while (editing.load())
    {
        for (int e = random.nextInt (4); e > 0; --e)
            rig.midi.addEvent (
                juce::MidiMessage::noteOn (1 + random.nextInt (2), 55 + random.nextInt (20), 0.7f),
                random.nextInt (64));
        {
            RealtimeCheck check;
            processor.processBlock (rig.buffer, rig.midi);
            allocations += (int) check.allocations();
            locks += (int) check.locks();
        }
        rig.midi.clear();
        finite = finite && handpan::test::allFinite (rig.buffer);
        ++blocks;
        renderedBlocks.store (blocks);

        const auto& notes = processor.voiceEngine().settings().notes;
        if (library.count (notes) == 0)
            ++mixed;
        if (processor.performer().currentSettings().tuning != notes)
            ++disagreeing;
        seen.insert (notes);
    }
    editor.join();

    EXPECT_EQ (mixed, 0) << "blocks that played a mixture of two tunings";
    EXPECT_EQ (disagreeing, 0) << "blocks whose engine and performer had different tunings";
    EXPECT_GT (blocks, 200) << "the audio thread should have run alongside the loads";
    EXPECT_GT (seen.size(), 5u);
    EXPECT_TRUE (finite);
    EXPECT_EQ (allocations, 0);
    if (handpan::test::lockCountingAvailable())
    {
        EXPECT_EQ (locks, 0);
    }
}
