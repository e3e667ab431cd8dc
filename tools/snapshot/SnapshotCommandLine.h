#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace handpan::snapshot
{
/** Runs one handpan-snapshot command line (arguments without the program name): 0 on success,
    1 when the picture cannot be made, 2 for a wrong command line. Listings and help go to out,
    errors to err as one line. Needs the framework initialised on the calling thread. */
int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);
} // namespace handpan::snapshot
