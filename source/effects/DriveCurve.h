#pragma once

#include "effects/FastMath.h"

#include <algorithm>
#include <cmath>

namespace handpan
{
/** The drive's shaping curve for a smoothed character t: 0 warm saturation (tanh), 1 overdrive
    (arctangent), 2 fuzz (hard clip with soft shoulders). Between whole values the curve blends its
    two neighbours, so a change of character morphs instead of switching. [any thread] */
inline float driveCurve (float x, float character) noexcept
{
    const auto arc = [] (float v) { return 0.63661975f * detail::fastAtan (1.8f * v); };
    const auto fuzz = [] (float v)
    { return std::clamp (2.5f * v, -1.0f, 1.0f) / (1.0f + 0.15f * std::abs (v)); };

    // Whole characters skip the neighbour that a blend would weight by zero.
    if (character <= 0.0f)
        return detail::fastTanh (x);
    if (character == 1.0f)
        return arc (x);
    if (character >= 2.0f)
        return fuzz (x);

    if (character < 1.0f)
    {
        const auto warm = detail::fastTanh (x);
        return warm + (arc (x) - warm) * character;
    }

    const auto overdrive = arc (x);
    return overdrive + (fuzz (x) - overdrive) * (character - 1.0f);
}
/** driveCurve over n samples in place, for one character. [any thread] */
inline void applyCurve (float* samples, int n, float character) noexcept
{
    if (character <= 0.0f)
    {
        detail::fastTanhInPlace (samples, n);
        return;
    }
    for (int i = 0; i < n; ++i)
        samples[i] = driveCurve (samples[i], character);
}
} // namespace handpan
