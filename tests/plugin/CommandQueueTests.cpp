/*
 * Checks that a CommandQueue returns commands in the order pushed, refuses more when full and can
 * be emptied by drain() or discard(). The tests push commands told apart by their pad number, then
 * read them back through the callback given to drain(). Capacity is one less than
 * CommandQueue::slots.
 */
#include "plugin/CommandQueue.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <vector>

using handpan::Command;
using handpan::CommandQueue;

namespace
{
std::vector<int> drainPads (CommandQueue& queue)
{
    std::vector<int> pads;
    queue.drain ([&pads] (const Command& command) { pads.push_back (command.pad); });
    return pads;
}

Command strikeOf (int pad)
{
    Command command;
    command.pad = pad;
    return command;
}
} // namespace

TEST (CommandQueue, HoldsAHundredAndTwentySevenInOrderAcrossTheWrap)
{
    CommandQueue queue;
    for (int round = 0; round < 3; ++round) // the second and third rounds wrap around the slots
    {
        SCOPED_TRACE (round);
        int accepted = 0;
        // Pushes until the queue refuses; the pad number equals the count so far, so the drained
        // pads must read 0, 1, 2 and so on.
        while (queue.push (strikeOf (accepted)))
            ++accepted;
        EXPECT_EQ (accepted, CommandQueue::slots - 1);
        EXPECT_EQ (queue.pending(), CommandQueue::slots - 1);

        const auto pads = drainPads (queue);
        ASSERT_EQ ((int) pads.size(), accepted);
        for (int i = 0; i < accepted; ++i)
            EXPECT_EQ (pads[(size_t) i], i);
        EXPECT_EQ (queue.pending(), 0);

        ASSERT_TRUE (queue.push (strikeOf (7))); // a few more shift the start of the next round
        ASSERT_TRUE (queue.push (strikeOf (8)));
        EXPECT_EQ (drainPads (queue), (std::vector<int> { 7, 8 }));
    }
}

TEST (CommandQueue, DiscardDropsWhatWaitsAndFreesTheSlots)
{
    CommandQueue queue;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (queue.push (strikeOf (i)));
    queue.discard();
    EXPECT_EQ (queue.pending(), 0);
    EXPECT_TRUE (drainPads (queue).empty());
    // Only the new command may come out: finding any of the 40 earlier ones would mean discard()
    // had merely hidden them.
    ASSERT_TRUE (queue.push (strikeOf (3)));
    EXPECT_EQ (drainPads (queue), (std::vector<int> { 3 }));
}

TEST (CommandQueue, DrainAndDiscardNeitherAllocateNorLock)
{
    CommandQueue queue;
    for (int i = 0; i < 100; ++i)
        queue.push (strikeOf (i % 9));
    int seen = 0;
    // Created after the pushes, so they stay outside the count. The drain callback merely
    // increments a number, since collecting into a vector as drainPads() does would allocate and
    // spoil the measurement.
    handpan::test::RealtimeCheck check;
    queue.drain ([&seen] (const Command&) { ++seen; });
    queue.discard();
    EXPECT_EQ (check.allocations(), 0);
    EXPECT_EQ (check.locks(), 0);
    EXPECT_EQ (seen, 100);
}
