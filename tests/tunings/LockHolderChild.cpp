#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

using namespace handpan::test;

// Run as a child process by the lock tests: holds the named inter-process lock until the release
// file appears (at most ten seconds), signalling through the ready file once it holds it.
TEST (FileLockChild, DISABLED_HoldsNamedLock)
{
    const auto lockName = environmentValue (lockNameVariable);

    if (lockName.isEmpty())
        GTEST_SKIP() << "only run as a child process";

    juce::InterProcessLock lock (lockName);
    ASSERT_TRUE (lock.enter (5000));

    ASSERT_TRUE (juce::File (environmentValue (readyFileVariable)).create().wasOk());
    waitForFile (juce::File (environmentValue (releaseFileVariable)), 10000);
    lock.exit();
}
