#pragma once

#include <juce_core/juce_core.h>

namespace handpan
{
/** What the look at the standalone's settings file found before the framework read it. */
struct SettingsFileCheck
{
    bool setAside = false; ///< the file was unsafe to read and is no longer in the way
    juce::File movedTo;    ///< where it went (empty when it could not be moved)
    juce::String message;  ///< for the user; empty when the file was fine or absent
};

/** The framework reads the settings file (and the XML values in it) with a reader that recurses
    once per nesting level and overruns text that is not valid UTF-8, so one damaged file would
    crash the application at every start. A file that nests deeper than maxXmlNesting, holds a
    value that does, is not valid text or is larger than maxBytes is renamed beside itself
    (".refused" added), kept for the user, and the application starts with its defaults.
    [message thread, before the settings are opened] */
SettingsFileCheck setAsideUnsafeSettings (const juce::File& settingsFile);

/** Settings files are a few kilobytes; anything near this is not one. */
constexpr juce::int64 maxSettingsFileBytes = 16 * 1024 * 1024;
} // namespace handpan
