#pragma once

#include <juce_graphics/juce_graphics.h>

namespace handpan::panart
{
/** Width and height of the pan picture in pixels. */
constexpr int pictureSize = 1254;

/** Renders the bronze pan seen from above: a height field of the shell (dome, rim, the eight
    tone fields with their dimples, the domed Ding, hammer marks) lit by a key light and a fill
    light, with patina. Deterministic: the same build always gives the same pixels. Transparent
    outside the shell. */
juce::Image renderPanPicture();

/** The picture encoded as PNG. Empty when encoding fails. */
juce::MemoryBlock encodePanPicture (const juce::Image& picture);
} // namespace handpan::panart
