#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace handpan::test
{
// Shared by the tuning and preset file tests: temporary folders, child processes of this test
// binary, and a way to make writes fail that root cannot bypass.

/** Test cases that only run when this test binary re-invokes itself as a child process. They are
    disabled in normal runs and read their arguments from environment variables. */
inline constexpr const char* lockHolderCase = "FileLockChild.DISABLED_HoldsNamedLock";
inline constexpr const char* lockNameVariable = "HANDPAN_CHILD_LOCK_NAME";
inline constexpr const char* readyFileVariable = "HANDPAN_CHILD_READY_FILE";
inline constexpr const char* releaseFileVariable = "HANDPAN_CHILD_RELEASE_FILE";
inline constexpr const char* startFileVariable = "HANDPAN_CHILD_START_FILE";

inline juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

/** Starts this test binary running only the given (disabled) case, with the given environment
    variables added to the inherited environment. */
inline std::unique_ptr<juce::ChildProcess>
startChildCase (const char* testCase, const std::vector<std::pair<const char*, juce::String>>& environment)
{
    for (const auto& [name, value] : environment)
        ::setenv (name, value.toRawUTF8(), 1);

    auto child = std::make_unique<juce::ChildProcess>();
    const juce::StringArray arguments {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_also_run_disabled_tests", juce::String ("--gtest_filter=") + testCase
    };
    const bool started = child->start (arguments);

    for (const auto& entry : environment)
        ::unsetenv (entry.first);

    return started ? std::move (child) : nullptr;
}

/** Polls for a file that another process creates. */
inline bool waitForFile (const juce::File& file, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!file.existsAsFile())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (5);
    }

    return true;
}

/** Waits for a child to end and returns true when its test case passed; its output goes to
    output for the failure message. */
inline bool childSucceeded (juce::ChildProcess& child, juce::String& output)
{
    output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return !child.isRunning() && child.getExitCode() == 0;
}

/** Starts `count` children running one disabled case, lets them all go at once by creating
    startFile (its path is in startFileVariable), and expects every child to pass.
    environmentFor (p) gives the further variables of child p. */
template <typename EnvironmentFor>
void runChildrenTogether (const char* testCase, int count, const juce::File& startFile,
                          EnvironmentFor environmentFor)
{
    std::vector<std::unique_ptr<juce::ChildProcess>> children;

    for (int p = 0; p < count; ++p)
    {
        auto environment = environmentFor (p);
        environment.emplace_back (startFileVariable, startFile.getFullPathName());
        children.push_back (startChildCase (testCase, environment));
        ASSERT_NE (children.back(), nullptr);
    }

    ASSERT_TRUE (startFile.create().wasOk());

    for (auto& child : children)
    {
        juce::String output;
        EXPECT_TRUE (childSucceeded (*child, output)) << output;
    }
}

/** A fresh folder under the system temporary folder, removed with its contents afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // Test cases run in parallel processes: the name must be claimed atomically.
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        juce::Random random;

        do
            folder = base.getChildFile ("handpan-files-test-" + juce::String (::getpid()) + "-" +
                                        juce::String::toHexString (random.nextInt64()));
        while (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno == EEXIST);
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

private:
    juce::File folder;
};

/** Lowers this process's file-size limit so that writes beyond it come up short, the way a full
    disk does; root cannot write past it either. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Runs check as an ordinary user, who has no right to what the permissions refuse: in a forked
    child that gives up the administrator's rights when the tests run as root. True when check
    returned true; its failure text goes to stderr. */
template <typename Check>
bool asOrdinaryUser (Check&& check)
{
    if (::geteuid() != 0)
        return check();

    const auto child = ::fork();
    if (child == 0)
    {
        constexpr uid_t nobody = 65534;
        const bool dropped = ::setgid (nobody) == 0 && ::setuid (nobody) == 0;
        ::_exit (dropped && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) &&
           WEXITSTATUS (status) == 0;
}

/** Reads a whole file as bytes, for byte-for-byte comparisons. */
inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace handpan::test
