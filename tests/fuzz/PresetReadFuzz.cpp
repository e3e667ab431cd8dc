#include "plugin/Processor.h"
#include "presets/PresetLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

// Any preset file gives either a state tree with a safe name or a cleared result with a message,
// is never modified by reading, and an accepted preset survives a save and a fresh read. A tree
// that also passes the processor's validation loads, and a loaded instrument stays valid.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("handpan-preset-fuzz-" + juce::String (getpid()));
    static const bool created = folder.createDirectory().wasOk();
    static handpan::PresetLibrary copies (folder.getChildFile ("Copies"));
    // Made once and never torn down: the process ends without the framework's shutdown order.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new handpan::HandpanProcessor (folder.getChildFile ("tunings.json"),
                                                             folder.getChildFile ("Presets"));
    juce::ignoreUnused (framework);
    const auto file = folder.getChildFile ("Fuzz input.khpan");

    if (!created || !file.replaceWithData (data, size))
        return 0;

    juce::ValueTree tree ("Leftover");
    juce::String name = "leftover", error = "leftover";
    const bool accepted = handpan::PresetLibrary::read (file, tree, name, error);

    if (accepted)
    {
        if (!tree.hasType ("KelvoHandpanState") || !handpan::PresetLibrary::validName (name) ||
            error.isNotEmpty())
            __builtin_trap();
    }
    else if (tree.isValid() || name.isNotEmpty() || error.isEmpty())
    {
        __builtin_trap();
    }

    juce::MemoryBlock after;
    file.loadFileAsData (after);

    if (after.getSize() != size || (size > 0 && std::memcmp (after.getData(), data, size) != 0))
        __builtin_trap();

    if (accepted && copies.save (name, tree, true))
    {
        juce::ValueTree copy;
        juce::String copyName, copyError;

        if (!handpan::PresetLibrary::read (copies.fileFor (name), copy, copyName, copyError) ||
            copyName != name || !copy.isEquivalentTo (tree))
            __builtin_trap();
    }

    if (accepted)
    {
        auto checked = tree.createCopy();
        juce::String validation;
        const bool valid = processor.validatePreset (checked, validation);
        if (valid != validation.isEmpty() || processor.loadUserPreset (file) != valid)
            __builtin_trap();

        auto snapshot = processor.presetSnapshot();
        if (!processor.validatePreset (snapshot, validation))
            __builtin_trap();
    }

    return 0;
}
