#pragma once

#include "core/Pads.h"

#include <array>
#include <cstddef>

namespace handpan
{
/** Left and right gains of one field. They always sum to 2, so the mono sum of a placed field is
    exactly its unplaced level. */
struct StereoGains
{
    float left = 1.0f, right = 1.0f;
};

/** Where each field lies across the pan as the player sees it from behind the pan, 0 = far left,
    1 = far right, pad order; the same places the pan picture paints. */
inline constexpr std::array<float, padCount> fieldAcross { 0.494f, 0.330f, 0.660f, 0.182f, 0.820f,
                                                           0.190f, 0.800f, 0.375f, 0.632f };

/** Balance per unit of distance from the Ding across the pan: the outermost fields sit about
    6.5 dB towards their side, the Ding in the middle. */
inline constexpr float balancePerAcross = 1.1f;

/** The stereo gains that place a pad where the player hears it. [any thread] */
constexpr StereoGains fieldPlacement (int pad)
{
    if (pad < 0 || pad >= padCount)
        return {};
    const float balance = balancePerAcross * (fieldAcross[(std::size_t) pad] - fieldAcross[0]);
    return { 1.0f - balance, 1.0f + balance };
}
} // namespace handpan
