#pragma once

#include <juce_graphics/juce_graphics.h>

namespace handpan
{
/** The editor size the standalone window opens with on a screen area, given the room its frame
    (title bar and borders) takes: the remembered size when it still fits, else the largest
    proportional size that fits, never beyond the design size and never below the smallest size. */
juce::Rectangle<int> fittedEditorSize (juce::Rectangle<int> screen, juce::BorderSize<int> frame,
                                       int rememberedWidth, int rememberedHeight);
} // namespace handpan
