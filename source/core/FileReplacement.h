#pragma once

#include <juce_core/juce_core.h>

namespace handpan::detail
{
/** Where a save to a file lands: the file itself or, for a symbolic link (or a chain of them),
    the file at the end of the chain, so that a save keeps the user's link and updates what it
    points to. */
struct LinkEnd
{
    juce::File file;       ///< the file to write
    bool dangling = false; ///< a link whose chain ends at nothing (or goes round in a circle)
};

/** Follows the links from file to the file they end at. [any thread] */
LinkEnd followLinks (const juce::File& file);

/** Writes text with "\r\n" line ends and no byte-order mark to a temporary file beside the
    target (beside the file a link points to), then renames it over that file. A failed or short
    write never replaces it; a dangling link fails without writing. The temporary's name ends in
    ".tmp-" and a random number, so that listings of the target's extension never show it.
    [message thread] */
bool replaceFileWithText (const juce::File& target, const juce::String& text);
} // namespace handpan::detail
