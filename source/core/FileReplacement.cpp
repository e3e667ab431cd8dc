#include "core/FileReplacement.h"

namespace handpan::detail
{
LinkEnd followLinks (const juce::File& file)
{
    // As the system does: a chain of more than 40 links is taken for a circle.
    auto end = file;
    for (int hop = 0; hop < 40; ++hop)
    {
        if (!end.isSymbolicLink())
            return { end, hop > 0 && !end.exists() };
        end = end.getLinkedTarget();
    }
    return { end, true };
}

bool replaceFileWithText (const juce::File& file, const juce::String& text)
{
    const auto [target, dangling] = followLinks (file);
    if (dangling)
        return false;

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
