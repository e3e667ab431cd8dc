#pragma once

#include <cstdint>

namespace handpan::test
{
/** Counts heap allocations and mutex acquisitions made on the calling thread while it lives.
    Wrap the code that must be real-time safe (for example one processBlock call):

        RealtimeCheck check;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (check.allocations(), 0);
        EXPECT_EQ (check.locks(), 0);

    Allocations are counted through the global operator new/malloc replacements of the test
    binary; locks through pthread_mutex_lock / pthread_mutex_trylock / pthread_rwlock_*. Other
    threads are not counted. Checks may nest. */
class RealtimeCheck
{
public:
    RealtimeCheck();
    ~RealtimeCheck();

    std::int64_t allocations() const;
    std::int64_t locks() const;

    RealtimeCheck (const RealtimeCheck&) = delete;
    RealtimeCheck& operator= (const RealtimeCheck&) = delete;

private:
    std::int64_t allocationsAtStart, locksAtStart;
};

/** True when the interposed counters are active in this binary (false under sanitizers that
    replace the allocator themselves, where allocation counting falls back to operator new). */
bool lockCountingAvailable();
} // namespace handpan::test
