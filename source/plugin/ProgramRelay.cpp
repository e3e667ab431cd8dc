#include "plugin/ProgramRelay.h"

#include <utility>

namespace handpan
{
namespace
{
// Often enough that a host's program change shows at once; seldom enough to cost nothing idle.
constexpr int pollMilliseconds = 50;
} // namespace

ProgramRelay::ProgramRelay (std::function<void (int)> applyProgram) : apply (std::move (applyProgram))
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (juce::Thread::getCurrentThreadId());
    startTimer (pollMilliseconds);
}

ProgramRelay::~ProgramRelay()
{
    stopTimer();
    cancelPendingUpdate();
}

void ProgramRelay::change (int index)
{
    if (index < 0)
        return;

    const auto caller = juce::Thread::getCurrentThreadId();
    if (caller == messageThread.load())
    {
        waiting.store (-1);
        apply (index);
        return;
    }

    if (!hostThreadsWait.load() || caller == audioThread.load (std::memory_order_relaxed))
    {
        waiting.store (index);
        return;
    }

    // A host thread. Before the timer's first tick the message thread is not known yet: the
    // framework's own test (which locks) tells whether this is it.
    if (messageThread.load() == nullptr && juce::MessageManager::existsAndIsCurrentThread())
    {
        messageThread.store (caller);
        waiting.store (-1);
        apply (index);
        return;
    }

    applied.reset();
    waiting.store (index);
    triggerAsyncUpdate();
    applied.wait (maximumWaitMilliseconds);
}

void ProgramRelay::applyWaiting()
{
    messageThread.store (juce::Thread::getCurrentThreadId());
    const auto index = waiting.exchange (-1);
    if (index >= 0)
        apply (index);
    applied.signal();
}

void ProgramRelay::timerCallback()
{
    applyWaiting();
}

void ProgramRelay::handleAsyncUpdate()
{
    applyWaiting();
}
} // namespace handpan
