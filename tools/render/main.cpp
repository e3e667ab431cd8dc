/*
 * Starts the command-line renderer: prepares JUCE, interrupt handling and sample decoding, then
 * returns the result of runCommandLine as the exit code.
 */
#include "CommandLine.h"
#include "InterruptCleanup.h"
#include "engine/SampleBank.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    // Lives until main returns, so JUCE outlasts the whole run.
    juce::ScopedJuceInitialiser_GUI framework;
    handpan::render::installInterruptCleanup();
    // A render waits for what it plays and decodes nothing else.
    handpan::SampleBank::setDecoding (handpan::SampleBank::Decoding::onlyWhatPlays);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    return handpan::render::runCommandLine (arguments, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
