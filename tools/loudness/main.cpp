// handpan-loudness: the loudness and true peak of every factory sound's audition phrase, and the
// "output" levels that bring them all to one loudness.
//
//   handpan-loudness                 measures the sounds as they are
//   handpan-loudness --write FILE    calibrates them and writes the level table (FactoryLoudness.cpp)

#include "PhraseLoudness.h"

#include "plugin/BuiltInPresets.h"

#include <iostream>

namespace
{
constexpr double rate = 48000.0;

void print (const handpan::loudness::SoundLevel& level)
{
    std::cout << juce::String (level.name).paddedRight (' ', 22)
              << juce::String (level.output, 1).paddedLeft (' ', 6) << " dB"
              << juce::String (level.figures.integratedLufs, 2).paddedLeft (' ', 9) << " LUFS"
              << juce::String (level.figures.truePeakDb, 2).paddedLeft (' ', 8) << " dBTP" << std::endl;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    const auto write = arguments.size() == 2 && arguments[0] == "--write";
    if (!(arguments.isEmpty() || write))
    {
        std::cerr << "Usage: handpan-loudness [--write FILE]\n"
                     "Measures every factory sound's audition phrase (integrated loudness and true peak);\n"
                     "with --write, finds the \"output\" levels that bring each one to "
                  << handpan::factorySoundLoudness << " LUFS and writes them as FILE." << std::endl;
        return 2;
    }

    // User data in a temporary folder: the measurement never depends on the user's tunings.
    const auto folder = juce::File::createTempFile ("handpan-loudness");
    folder.createDirectory();
    int status = 0;
    {
        handpan::HandpanProcessor processor (folder.getChildFile ("tunings.json"),
                                             folder.getChildFile ("Presets"));
        std::cout << "Audition phrases at " << rate << " Hz, target " << handpan::factorySoundLoudness
                  << " LUFS" << std::endl;
        if (!write)
        {
            for (int index = 0; index < handpan::HandpanProcessor::presetNames().size(); ++index)
            {
                processor.loadPreset (index);
                print (handpan::loudness::measureSound (processor, index, processor.value ("output"), rate));
            }
        }
        else
        {
            const auto levels =
                handpan::loudness::calibrate (processor, handpan::factorySoundLoudness, rate, print);
            const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[1]));
            if (!target.replaceWithText (handpan::loudness::levelSource (levels), false, false, "\n"))
            {
                std::cerr << "Could not write " << target.getFullPathName() << std::endl;
                status = 1;
            }
            else
            {
                std::cout << "Wrote " << target.getFullPathName() << std::endl;
            }
        }
    }
    folder.deleteRecursively();
    return status;
}
