#pragma once

#include <juce_core/juce_core.h>

namespace handpan
{
/** The files that every instance on the computer shares, so that saves to them take an
    inter-process lock. */
enum class SharedFile
{
    customTunings,
    presetFolder
};

/** How long a save waits for another instance to finish its own. */
constexpr int saveLockTimeoutMs = 2000;

/** The lock's name: the kind's prefix and a hash of the lower-cased full path, so that two
    spellings of one folder on a case-insensitive disk share the lock. [any thread] */
juce::String saveLockName (SharedFile kind, const juce::File& file);

/** What a save says when another instance held the lock for the whole time-out. [any thread] */
const char* busySaveMessage (SharedFile kind);

/** Runs save (a callable returning bool) while holding the shared file's lock. When the lock
    stays taken for saveLockTimeoutMs, error receives busySaveMessage and save does not run.
    [message thread] */
template <typename Save>
bool saveUnderLock (SharedFile kind, const juce::File& file, juce::String& error, Save&& save)
{
    juce::InterProcessLock lock (saveLockName (kind, file));
    if (!lock.enter (saveLockTimeoutMs))
    {
        error = busySaveMessage (kind);
        return false;
    }
    return save(); // the lock is released on leaving, whatever save returned
}
} // namespace handpan
