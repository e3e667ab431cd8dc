/*
 * Maps each kind of shared file to a lock-name prefix and a busy message, so that saveUnderLock
 * can name its lock and report a time-out.
 */
#include "core/LockedSave.h"

#include <array>

namespace handpan
{
namespace
{
struct SharedFileText
{
    const char* lockPrefix;
    const char* busyMessage;
};

// Indexed by the enum's value, so the rows must stay in SharedFile's order.
constexpr std::array<SharedFileText, 2> sharedFileTexts { {
    { "KelvoHandpanTunings-", "Another instance is saving tunings. Try again." },
    { "KelvoHandpanPresets-", "Another Handpan instance is saving presets. Try again." },
} };

const SharedFileText& textsOf (SharedFile kind)
{
    return sharedFileTexts[(size_t) kind];
}
} // namespace

juce::String saveLockName (SharedFile kind, const juce::File& file)
{
    return textsOf (kind).lockPrefix +
           juce::String::toHexString (file.getFullPathName().toLowerCase().hashCode64());
}

const char* busySaveMessage (SharedFile kind)
{
    return textsOf (kind).busyMessage;
}
} // namespace handpan
