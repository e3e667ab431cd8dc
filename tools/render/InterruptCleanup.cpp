#include "InterruptCleanup.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace handpan::render
{
namespace
{
// The handler may only use what is safe in a signal handler: a fixed buffer and unlink.
char pendingPath[4096] = {};
volatile std::sig_atomic_t pathIsSet = 0;

extern "C" void removePendingAndEnd (int signalNumber)
{
    if (pathIsSet != 0)
        ::unlink (pendingPath);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void installInterruptCleanup()
{
    std::signal (SIGINT, removePendingAndEnd);
    std::signal (SIGTERM, removePendingAndEnd);
}

void removeOnInterrupt (const juce::File& file)
{
    pathIsSet = 0;
    const auto path = file.getFullPathName().toStdString();
    if (path.empty() || path.size() >= sizeof (pendingPath))
        return;
    std::memcpy (pendingPath, path.c_str(), path.size() + 1);
    pathIsSet = 1;
}
} // namespace handpan::render
