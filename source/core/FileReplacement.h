#pragma once

#include <juce_core/juce_core.h>

namespace handpan::detail
{
/** Writes text with "\r\n" line ends and no byte-order mark to a temporary file beside the
    target, then renames it over the target. A failed or short write never replaces the target.
    The temporary's name ends in ".tmp-" and a random number, so that listings of the target's
    extension never show it. [message thread] */
bool replaceFileWithText (const juce::File& target, const juce::String& text);
} // namespace handpan::detail
