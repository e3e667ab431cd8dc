#include "support/ProcessorFixture.h"
#include "support/RealtimeCheck.h"

#include <thread>

// Program changes that a host makes off the message thread wait for the message thread, which
// applies them once; the calling thread neither allocates nor locks.

using handpan::test::TestProcessor;

namespace
{
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Calls setCurrentProgram on a thread of its own, as an audio or host thread would, and reports
    what that thread allocated and locked. */
struct ForeignCall
{
    ForeignCall (handpan::HandpanProcessor& processor, int index)
    {
        std::thread caller (
            [&]
            {
                handpan::test::RealtimeCheck check;
                processor.setCurrentProgram (index);
                allocations = check.allocations();
                locks = check.locks();
            });
        caller.join();
    }

    std::int64_t allocations = -1, locks = -1;
};
} // namespace

TEST (HostProgramChange, FromAnotherThreadItWaitsForTheMessageThreadWithoutAllocatingOrLocking)
{
    TestProcessor test;
    auto& processor = test.processor;

    const ForeignCall call (processor, 7);
    EXPECT_EQ (call.allocations, 0);
    if (handpan::test::lockCountingAvailable())
    {
        EXPECT_EQ (call.locks, 0);
    }

    // Nothing is applied on the calling thread, yet the host already reads the chosen program.
    EXPECT_FLOAT_EQ (processor.value ("driveOn"), 1.0f);
    EXPECT_FLOAT_EQ (processor.value ("driveMix"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 7);

    runMessageLoop (100);
    EXPECT_GT (processor.value ("driveMix"), 0.0f); // "Electric orbit" drives
    EXPECT_EQ (processor.getCurrentProgram(), 7);

    // Applied once: an edit made afterwards stays.
    processor.setParameter ("driveMix", 0.0f);
    runMessageLoop (100);
    EXPECT_FLOAT_EQ (processor.value ("driveMix"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0); // -1 since the edit, reported as 0
}

TEST (HostProgramChange, TheLatestChangeWinsAndInvalidIndicesAreIgnored)
{
    TestProcessor test;
    auto& processor = test.processor;

    for (int index : { 7, 12, -1, 3, 40 })
        const ForeignCall call (processor, index);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    runMessageLoop (100);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (processor.value ("reverb"), 35.0f);  // "Moonlit hall"
    EXPECT_FLOAT_EQ (processor.value ("driveMix"), 0.0f); // never "Electric orbit"

    processor.setCurrentProgram (12); // on the message thread too
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST (HostProgramChange, AStateRestoredMeanwhileSupersedesAWaitingChange)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.loadPreset (1);
    processor.setParameter ("human", 40.0f);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const ForeignCall call (processor, 9);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    runMessageLoop (100);

    EXPECT_FLOAT_EQ (processor.value ("human"), 40.0f);
    EXPECT_FLOAT_EQ (processor.value ("midiPlay"), 0.0f); // "Alternating hands" plays chords
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (HostProgramChange, OnTheMessageThreadItAppliesAtOnce)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setCurrentProgram (7);
    EXPECT_GT (processor.value ("driveMix"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
}

TEST (HostProgramChange, AStateSavedMeanwhileHoldsWhatTheHostSeesAndChangesNothing)
{
    TestProcessor test;
    test.processor.setParameter ("human", 40.0f);
    const ForeignCall call (test.processor, 7);
    juce::MemoryBlock blob;
    test.processor.getStateInformation (blob); // before the message thread had a turn
    EXPECT_FLOAT_EQ (test.processor.value ("driveMix"), 0.0f);
    EXPECT_FLOAT_EQ (test.processor.value ("human"), 40.0f);

    TestProcessor restored;
    restored.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (restored.processor.value ("human"), 40.0f);
    EXPECT_FLOAT_EQ (restored.processor.value ("driveMix"), 0.0f);
    EXPECT_EQ (restored.processor.loadedFactorySound(), -1);

    runMessageLoop (100); // the change still arrives, once
    EXPECT_GT (test.processor.value ("driveMix"), 0.0f);
    EXPECT_EQ (test.processor.getCurrentProgram(), 7);
}
