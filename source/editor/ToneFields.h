#pragma once

#include "plugin/Processor.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace handpan
{
/** One tone field of the pan picture: centre and ellipse size as fractions of the picture's
    bounds, and the ellipse's clockwise rotation in radians about its centre. */
struct ToneField
{
    float x, y, width, height, rotation;
};

/** The nine fields in pad order (0 = Ding); the picture generator paints them exactly here. */
inline constexpr std::array<ToneField, padCount> toneFields { {
    { 0.494f, 0.491f, 0.270f, 0.274f, 0.0f },
    { 0.330f, 0.812f, 0.232f, 0.178f, 0.42f },
    { 0.660f, 0.810f, 0.232f, 0.178f, -0.42f },
    { 0.182f, 0.610f, 0.220f, 0.180f, 1.03f },
    { 0.820f, 0.607f, 0.220f, 0.180f, -1.03f },
    { 0.190f, 0.357f, 0.225f, 0.175f, -0.91f },
    { 0.800f, 0.355f, 0.225f, 0.175f, 0.91f },
    { 0.375f, 0.170f, 0.227f, 0.171f, -0.35f },
    { 0.632f, 0.170f, 0.227f, 0.171f, 0.35f },
} };

/** The computer keys that strike the nine fields, in pad order. */
inline constexpr const char* computerKeys = "asdfghjkl";
} // namespace handpan
