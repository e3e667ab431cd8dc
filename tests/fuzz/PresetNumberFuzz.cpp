#include "plugin/PresetProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

// A preset number is accepted only when the whole text is a plain finite number, and reading it
// again after printing gives the same value.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    float value = 0.0f;
    if (!kelvo::readPresetNumber (text, value))
        return 0;

    if (!std::isfinite (value) || text.empty() || text.front() == '+' ||
        text.find_first_not_of ("0123456789-+.eE") != std::string::npos)
        __builtin_trap();

    char printed[64];
    std::snprintf (printed, sizeof (printed), "%.9g", (double) value);
    float again = 0.0f;
    if (value != 0.0f && std::isnormal (value) &&
        (!kelvo::readPresetNumber (printed, again) || again != value))
        __builtin_trap();
    return 0;
}
