#pragma once

#include "core/Pads.h"

#include <array>

namespace handpan
{
/** The host parameter IDs of the nine tuning parameters, pad order. */
constexpr std::array<const char*, padCount> tuningIds { "tuneDing",   "tuneField1", "tuneField2",
                                                        "tuneField3", "tuneField4", "tuneField5",
                                                        "tuneField6", "tuneField7", "tuneField8" };
} // namespace handpan
