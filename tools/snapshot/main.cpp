/*
 * Starts JUCE for the length of the run and returns the snapshot command's result as the exit
 * code.
 */
#include "SnapshotCommandLine.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    return handpan::snapshot::runCommandLine (arguments, std::cout, std::cerr);
}
