#pragma once

#include <juce_core/juce_core.h>

namespace handpan::lv2menus
{
/** The outcome of correcting an LV2 description: the corrected text, how many parameters had
    their menu rewritten, and a sentence when the text could not be understood. */
struct Correction
{
    juce::String text;
    int parametersRewritten = 0;
    juce::String error;
};

/** The framework's LV2 description gives each parameter's menu entries (lv2:scalePoint) on a 0 to
    1 scale, while the parameter's range and every value a host sends are in the parameter's own
    units. This rewrites the entry of index i of a menu with n entries over minimum to maximum as
    minimum + i x (maximum - minimum) / (n - 1), which for the instrument's menus (a step of one)
    is minimum + i. Menus that already hold their real values stay as they are; a menu whose
    values are neither fails with a message. */
Correction correctMenuValues (const juce::String& ttl);
} // namespace handpan::lv2menus
