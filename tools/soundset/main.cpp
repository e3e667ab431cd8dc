// Writes the instrument's sample archive: every take synthesised from the pan's modal model.
// Usage: soundset <output.zip>

#include "SoundArchive.h"

#include <juce_core/juce_core.h>

#include <iostream>

// Exits with 2 for a wrong argument count, 1 when encoding or writing fails, and 0 once the target
// is in place.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: soundset <output.zip>\n";
        return 2;
    }

    const auto archive = handpan::soundset::buildSoundSetArchive();

    if (archive.isEmpty())
    {
        std::cerr << "The sound set could not be encoded.\n";
        return 1;
    }

    // A relative argument resolves against the working directory; getChildFile takes an absolute
    // one as it is.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    juce::TemporaryFile temporary (target);

    // Short-circuiting keeps a failed write from reaching the target, so an existing archive there
    // survives.
    if (!temporary.getFile().replaceWithData (archive.getData(), archive.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "The archive could not be written to " << target.getFullPathName() << ".\n";
        return 1;
    }

    std::cout << "Wrote " << archive.getSize() << " bytes to " << target.getFullPathName() << "\n";
    return 0;
}
