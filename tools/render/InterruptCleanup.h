#pragma once

#include <juce_core/juce_core.h>

namespace handpan::render
{
/** Makes SIGINT and SIGTERM remove the file named by removeOnInterrupt before the program ends as
    the signal asks, so that an interrupted render leaves no temporary file (they reach gigabytes).
    Called once by the program's main, never by the tests, which share their process. */
void installInterruptCleanup();

/** The file to remove if the program is interrupted now; an empty file for none. */
void removeOnInterrupt (const juce::File& file);
} // namespace handpan::render
