#pragma once

#include <string>

namespace kelvo
{
/** Strict, locale-independent reading of a preset value: digits, one sign, a point and an
    exponent only; no leading "+", no spaces, nothing left over, finite, no underflow to zero.
    [any thread] */
bool readPresetNumber (const std::string& text, float& value);
} // namespace kelvo
