#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace handpan
{
/** Takes the host's program changes to the message thread. Hosts choose a program on whatever
    thread suits them, the audio thread among them, but a factory sound sets dozens of parameters
    with host notifications, which only the message thread can do safely and audibly to the host.
    A change made elsewhere waits in one atomic slot until the next timer tick applies it. */
class ProgramRelay : private juce::Timer
{
public:
    /** apply runs on the message thread with a valid program index. [any thread] */
    explicit ProgramRelay (std::function<void (int)> apply);
    ~ProgramRelay() override;

    /** Applies at once on the message thread; on any other thread leaves the index for the message
        thread and returns without allocating, locking or calling the system. The latest change wins.
        [any thread] */
    void change (int index);

    /** The program waiting for the message thread, or -1. [any thread] */
    int pending() const noexcept { return waiting.load(); }

    /** Drops a waiting change, for a state restore that supersedes it. [message thread] */
    void cancel() noexcept { waiting.store (-1); }

private:
    void timerCallback() override;

    std::function<void (int)> apply;
    std::atomic<int> waiting { -1 };
    /** The thread the timer last ran on: the framework's own test for the message thread takes a
        lock, which a call from the audio thread must not. */
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
};
} // namespace handpan
