/*
 * Runs an audio thread that renders and requests program changes, while the test's own thread
 * dispatches messages and saves state. Once the audio thread has ended, the parameters must equal
 * those of a second processor that loaded the last requested program directly.
 */
#include "plugin/EndToEndFixture.h"

#include <atomic>
#include <thread>

// Host program changes made on the audio thread while the message thread applies them and saves
// the state, as a host automating "Program" does. Meant to run under ThreadSanitizer as well.

using handpan::test::RealtimeCheck;
using handpan::test::Rig;

TEST (Concurrency, HostProgramChangesFromTheAudioThreadAreAppliedOnTheMessageThread)
{
    Rig rig (64);
    auto& processor = rig.processor;
    rig.playHead.playing = true;

    constexpr int blocks = 3000;
    std::atomic<bool> playing { true };
    std::atomic<int> last { -1 };
    // Plain integers are enough, because they are read only after join, which orders the audio
    // thread's writes before the reads.
    std::int64_t allocations = 0, locks = 0;
    std::thread audio (
        [&]
        {
            for (int b = 0; b < blocks; ++b)
            {
                RealtimeCheck check;
                if (b % 40 == 0)
                {
                    // Steps of 5 modulo 12 visit all twelve programs before repeating; the last of
                    // the 75 requests is 74 * 5 % 12 = 10.
                    const auto index = (b / 40 * 5) % 12;
                    processor.setCurrentProgram (index);
                    last.store (index);
                }
                rig.block();
                allocations += b > 8 ? check.allocations() : 0;
                locks += b > 8 ? check.locks() : 0;
            }
            playing.store (false);
        });

    juce::MemoryBlock blob;
    while (playing.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
        processor.getStateInformation (blob);
    }
    audio.join();
    // Lets a change still pending when the audio thread ended be applied before the comparison.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (allocations, 0);
    if (handpan::test::lockCountingAvailable())
    {
        EXPECT_EQ (locks, 0);
    }
    EXPECT_TRUE (rig.finite);

    handpan::test::TestProcessor reference;
    reference.processor.loadPreset (last.load());
    EXPECT_EQ (processor.getCurrentProgram(), last.load());
    for (auto* parameter : reference.processor.getParameters())
    {
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        EXPECT_FLOAT_EQ (processor.value (own->getParameterID()),
                         reference.processor.value (own->getParameterID()))
            << own->getParameterID();
    }
}
