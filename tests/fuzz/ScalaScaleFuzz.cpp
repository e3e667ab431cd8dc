/*
 * Feeds raw bytes through the Scala import, exports the tuning and imports it again, trapping as
 * soon as a rule is broken. A scale or tuning that is refused ends the run, while a refused
 * mapping is dropped and the scale goes on without one. All steps share `error`, so it is tested
 * right after the call that failed.
 */
#include "tunings/ScalaScale.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Any text read as a Scala scale and, split at a NUL byte, its keyboard mapping: either one
// sentence and no tuning, or nine fields within C1 to C7 with cents within half a semitone that
// come back unchanged through the exported files.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    size_t split = 0;
    // Without a NUL the split ends at `size`, so all bytes are scale text and the mapping stays
    // empty. Bytes "ab", NUL, "cd" give split 2 and a two-byte mapping.
    while (split < size && data[split] != 0)
        ++split;
    const auto scaleText = handpan::scalaFileText (text, split);
    const auto mappingText =
        split + 1 < size ? handpan::scalaFileText (text + split + 1, size - split - 1) : juce::String();

    handpan::ScalaScale scale;
    juce::String error;
    if (!handpan::readScalaScale (scaleText, scale, error))
    {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (scale.degrees.empty() || scale.degrees.size() > 1024)
        __builtin_trap();

    std::optional<handpan::KeyboardMapping> mapping;
    if (mappingText.isNotEmpty())
    {
        mapping.emplace();
        if (!handpan::readKeyboardMapping (mappingText, *mapping, error))
        {
            if (error.isEmpty())
                __builtin_trap();
            mapping.reset();
        }
        else if ((int) mapping->keys.size() != mapping->size)
            __builtin_trap();
    }

    handpan::TuningPreset tuning;
    if (!handpan::tuningFromScala (scale, mapping, { 57.0, 440.0 }, tuning, error))
    {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (!handpan::TuningLibrary::valid (tuning.notes) || !handpan::TuningLibrary::validCents (tuning.cents))
        __builtin_trap();

    handpan::ScalaScale exported;
    handpan::KeyboardMapping exportedMapping;
    handpan::TuningPreset back;
    if (!handpan::readScalaScale (handpan::scalaText (tuning), exported, error) ||
        !handpan::readKeyboardMapping (handpan::keyboardMappingText (tuning, 440.0), exportedMapping,
                                       error) ||
        !handpan::tuningFromScala (exported, exportedMapping, { 57.0, 440.0 }, back, error))
        __builtin_trap();
    for (int pad = 0; pad < handpan::padCount; ++pad)
    {
        const auto a = tuning.notes[(size_t) pad] + tuning.cents[(size_t) pad] / 100.0;
        const auto b = back.notes[(size_t) pad] + back.cents[(size_t) pad] / 100.0;
        // Note and cents are compared as one pitch, so 60 plus 50 cents equals 61 minus 50 cents.
        // The negated test also traps on NaN.
        if (!(std::abs (a - b) < 1e-4))
            __builtin_trap();
    }
    return 0;
}
