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
}

void ProgramRelay::change (int index)
{
    if (index < 0)
        return;

    if (juce::Thread::getCurrentThreadId() == messageThread.load())
    {
        waiting.store (-1);
        apply (index);
    }
    else
    {
        waiting.store (index);
    }
}

void ProgramRelay::timerCallback()
{
    messageThread.store (juce::Thread::getCurrentThreadId());
    const auto index = waiting.exchange (-1);
    if (index >= 0)
        apply (index);
}
} // namespace handpan
