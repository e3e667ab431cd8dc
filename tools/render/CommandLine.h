#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace handpan::render
{
enum ExitCode : int
{
    success = 0,
    failed = 1,  ///< bad input or a failed render
    badUsage = 2 ///< the command line itself is wrong
};

/** Runs one handpan-render command line (arguments without the program name). Listings and
    --stats go to out; errors go to err as one line each; the progress bar goes to err only when
    progressBar is true. Needs the framework initialised on the calling thread. */
int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                    bool progressBar);
} // namespace handpan::render
