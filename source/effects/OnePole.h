#pragma once

#include <algorithm>
#include <cmath>

namespace handpan::detail
{
/** Coefficient c of the chain's one-pole low-pass y = c * y_previous + (1 - c) * x for a corner
    frequency at a rate. Frequencies are held between 5 Hz and 0.45 times the rate, so the filter
    stays well-behaved at both ends. [any thread] */
inline float onePoleCoefficient (double frequency, double rate) noexcept
{
    const auto limited = std::min (std::max (frequency, 5.0), 0.45 * rate);
    return (float) std::exp (-2.0 * 3.141592653589793 * limited / rate);
}

/** State of one one-pole low-pass; the matching high-pass is the input minus its output. */
struct OnePoleLowPass
{
    float state = 0.0f;

    float process (float input, float coefficient) noexcept
    {
        state = coefficient * state + (1.0f - coefficient) * input;
        return state;
    }

    void reset() noexcept { state = 0.0f; }
};
} // namespace handpan::detail
