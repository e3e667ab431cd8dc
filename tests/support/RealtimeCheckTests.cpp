#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <thread>

// The allocation and lock counter must see what it is there to catch, and only on its thread.
TEST (RealtimeCheck, SeesAllocationsAndLocksOnItsOwnThreadOnly)
{
    handpan::test::RealtimeCheck check;
    EXPECT_EQ (check.allocations(), 0);

    auto block = std::make_unique<int[]> (64);
    EXPECT_GE (check.allocations(), 1);
    if (handpan::test::lockCountingAvailable()) // malloc itself is counted outside sanitizer builds
    {
        juce::HeapBlock<float> heap (32);
        EXPECT_GE (check.allocations(), 2);
    }

    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    if (handpan::test::lockCountingAvailable())
    {
        EXPECT_GE (check.locks(), 1);
    }

    const auto before = check.allocations();
    std::thread other ([] { auto elsewhere = std::make_unique<double[]> (16); });
    other.join();
    // Creating the thread may allocate here, but the other thread's own allocation is not counted.
    handpan::test::RealtimeCheck quiet;
    std::thread second ([] { auto elsewhere = std::make_unique<double[]> (16); });
    const auto afterStart = quiet.allocations();
    second.join();
    EXPECT_EQ (quiet.allocations(), afterStart);
    EXPECT_GE (check.allocations(), before);
}
