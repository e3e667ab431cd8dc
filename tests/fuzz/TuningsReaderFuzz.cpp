#include "tunings/Tunings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

// Any custom tunings file must give either a complete, valid custom list or no custom tunings
// with a message, and must never be modified by reading. A list that was read must survive a
// save and a fresh read with every entry intact.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("handpan-tunings-fuzz-" + juce::String (getpid()));
    static const bool created = folder.createDirectory().wasOk();
    const auto file = folder.getChildFile ("tunings.json");

    if (!created || !file.replaceWithData (data, size))
        return 0;

    handpan::TuningLibrary library (file);
    const auto factoryCount = library.factoryCount();
    const auto& presets = library.presets();

    if (factoryCount != 17 || (int) presets.size() < factoryCount)
        __builtin_trap();

    if (library.lastError().isNotEmpty() && (int) presets.size() != factoryCount)
        __builtin_trap();

    for (size_t i = (size_t) factoryCount; i < presets.size(); ++i)
    {
        const auto& name = presets[i].name;

        if (name.isEmpty() || name.length() > 48 || name != name.trim() ||
            !handpan::TuningLibrary::valid (presets[i].notes))
            __builtin_trap();
    }

    juce::MemoryBlock after;
    file.loadFileAsData (after);

    if (after.getSize() != size || (size > 0 && std::memcmp (after.getData(), data, size) != 0))
        __builtin_trap();

    if (library.lastError().isNotEmpty())
        return 0;

    // Only a file that already holds the most tunings allowed may refuse a new name.
    if (!library.save ("Fuzz entry", handpan::originalNotes))
    {
        if ((int) presets.size() - factoryCount < handpan::TuningLibrary::maxCustomTunings)
            __builtin_trap();
        return 0;
    }

    handpan::TuningLibrary reread (file);

    if (reread.lastError().isNotEmpty() || reread.presets().size() != library.presets().size())
        __builtin_trap();

    for (size_t i = 0; i < reread.presets().size(); ++i)
        if (reread.presets()[i].name != library.presets()[i].name ||
            reread.presets()[i].notes != library.presets()[i].notes)
            __builtin_trap();

    return 0;
}
