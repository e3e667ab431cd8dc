#include "core/FileReplacement.h"

namespace handpan::detail
{
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::Random random;
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".tmp-" +
                                                  juce::String::toHexString (random.nextInt64()));
    juce::TemporaryFile guard (target, temporary); // deletes the temporary on every path

    if (temporary.exists() && !temporary.deleteFile())
        return false;

    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temporary);

        if (!out.openedOk() || !out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;

        bytesWritten = out.getPosition();
    }

    // A short write (full disk, file-size limit) is not always reported by the stream.
    if (temporary.getSize() != bytesWritten)
        return false;

    return guard.overwriteTargetFileWithTemporary();
}
} // namespace handpan::detail
