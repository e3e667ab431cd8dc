#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace handpan
{
/** Takes the host's program changes to the message thread. Hosts choose a program on whatever
    thread suits them, the audio thread among them, but a factory sound sets dozens of parameters
    with host notifications, which only the message thread can do safely and audibly to the host.
    A change made elsewhere waits in one atomic slot until the message thread applies it.

    A host thread that is neither the message thread nor the audio thread may be asked to wait
    until the change is applied (waitOnHostThreads): a VST3 host takes a program as loaded when its
    call returns, and parameter changes that reach it later look to it like edits of that program.
    On Linux the framework's message thread inside a VST3 is a thread of its own until the host
    shows the editor, so the host's own thread is such a thread. */
class ProgramRelay : private juce::Timer, private juce::AsyncUpdater
{
public:
    /** apply runs on the message thread with a valid program index. [any thread] */
    explicit ProgramRelay (std::function<void (int)> apply);
    ~ProgramRelay() override;

    /** Applies at once on the message thread. On the audio thread (or any thread when host threads
        do not wait) leaves the index for the message thread and returns without allocating,
        locking or calling the system. On another thread, when host threads wait, returns once the
        message thread has applied the change or after maximumWaitMilliseconds. The latest change
        wins. [any thread] */
    void change (int index);

    /** The program waiting for the message thread, or -1. [any thread] */
    int pending() const noexcept { return waiting.load(); }

    /** Drops a waiting change, for a state restore that supersedes it. [message thread] */
    void cancel() noexcept { waiting.store (-1); }

    /** Whether host threads wait for their change to be applied (see the class). [message thread] */
    void waitOnHostThreads (bool shouldWait) noexcept { hostThreadsWait.store (shouldWait); }

    /** Remembers the thread that renders the audio, which never waits. [audio thread] */
    void noteAudioThread() noexcept
    {
        audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    }

    /** Longest wait of a host thread; past it the change stays for the message thread. */
    static constexpr int maximumWaitMilliseconds = 500;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void applyWaiting();

    std::function<void (int)> apply;
    std::atomic<int> waiting { -1 };
    /** The thread the timer last ran on: the framework's own test for the message thread takes a
        lock, which a call from the audio thread must not. */
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<bool> hostThreadsWait { false };
    juce::WaitableEvent applied { true };
};
} // namespace handpan
