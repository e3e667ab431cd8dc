#include "harmony/ChordLibrary.h"

#include <cstddef>
#include <cstdint>

// Typed chord symbols come straight from the harmony panel's search field: any text must give a
// clean true or false, and a true must name a real chord.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::SharedResourcePointer<handpan::ChordLibrary> library;

    const auto* bytes = reinterpret_cast<const char*> (data);
    const int length = static_cast<int> (size > 4096 ? 4096 : size);
    const auto text =
        juce::CharPointer_UTF8::isValidString (bytes, length)
            ? juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + length))
            : juce::String::createStringFromData (bytes, length);

    int root = -1, quality = -1, bass = -2;
    if (library->search (text, root, quality, bass))
    {
        if (root < 0 || root > 11 || quality < 0 || quality >= library->qualityCount() || bass < -1 ||
            bass > 11)
            __builtin_trap();
        if (library->symbol (root, quality, bass).isEmpty())
            __builtin_trap();
    }
    return 0;
}
