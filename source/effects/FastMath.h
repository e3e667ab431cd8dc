#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(HANDPAN_SCALAR_MATH)
#include <emmintrin.h>
#define HANDPAN_SSE_MATH 1
#else
#define HANDPAN_SSE_MATH 0
#endif

namespace handpan::detail
{
/** Transcendental functions for the per-sample paths of the effects, accurate to a few units in
    the last place of a float over the ranges the stages use (the error bounds are measured by the
    FastMath tests) and several times cheaper than the library's, which handle every corner of
    the domain and set errno. [any thread] */

/** 2^x for |x| < 126. */
inline float fastExp2 (float x) noexcept
{
    // 2^x = 2^n * e^(f ln 2) with n = floor(x), f in [0, 1): a Taylor series of degree 9 is exact
    // to about 7e-9, and to the last bit at whole x.
    const auto floorOfX = (float) (int) x - (x < (float) (int) x ? 1.0f : 0.0f);
    const auto t = (x - floorOfX) * 0.6931471805599453f;
    auto p = 1.0f / 362880.0f;
    p = p * t + 1.0f / 40320.0f;
    p = p * t + 1.0f / 5040.0f;
    p = p * t + 1.0f / 720.0f;
    p = p * t + 1.0f / 120.0f;
    p = p * t + 1.0f / 24.0f;
    p = p * t + 1.0f / 6.0f;
    p = p * t + 0.5f;
    p = p * t + 1.0f;
    p = p * t + 1.0f;

    const auto bits = (std::uint32_t) ((int) floorOfX + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

/** tanh(x) for any finite x: a rational minimax approximation of degree 13 over 6, without
    branches (a branch on the magnitude of an audio signal would be mispredicted half the time).
    Exactly odd, 0 at 0; beyond |x| = 7.9 it holds the value there, 1 - 2.7e-7. */
inline float fastTanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    const auto v = x > limit ? limit : (x < -limit ? -limit : x);
    const auto v2 = v * v;

    auto p = -2.76076847742355e-16f;
    p = p * v2 + 2.00018790482477e-13f;
    p = p * v2 - 8.60467152213735e-11f;
    p = p * v2 + 5.12229709037114e-08f;
    p = p * v2 + 1.48572235717979e-05f;
    p = p * v2 + 6.37261928875436e-04f;
    p = p * v2 + 4.89352455891786e-03f;

    auto q = 1.19825839466702e-06f;
    q = q * v2 + 1.18534705686654e-04f;
    q = q * v2 + 2.26843463243900e-03f;
    q = q * v2 + 4.89352518554385e-03f;

    return v * p / q;
}

/** fastTanh over n floats in place, four at a time where SSE2 is there (the same arithmetic, so
    the same results). [any thread] */
inline void fastTanhInPlace (float* samples, int n) noexcept
{
    auto i = 0;
#if HANDPAN_SSE_MATH
    const auto limit = _mm_set1_ps (7.90531110763549805f);
    const auto polynomial = [] (__m128 v2, std::initializer_list<float> coefficients)
    {
        auto result = _mm_set1_ps (*coefficients.begin());
        for (auto c = coefficients.begin() + 1; c != coefficients.end(); ++c)
            result = _mm_add_ps (_mm_mul_ps (result, v2), _mm_set1_ps (*c));
        return result;
    };
    for (; i + 4 <= n; i += 4)
    {
        const auto v =
            _mm_max_ps (_mm_min_ps (_mm_loadu_ps (samples + i), limit), _mm_sub_ps (_mm_setzero_ps(), limit));
        const auto v2 = _mm_mul_ps (v, v);
        const auto p = polynomial (v2, { -2.76076847742355e-16f, 2.00018790482477e-13f,
                                         -8.60467152213735e-11f, 5.12229709037114e-08f, 1.48572235717979e-05f,
                                         6.37261928875436e-04f, 4.89352455891786e-03f });
        const auto q = polynomial (v2, { 1.19825839466702e-06f, 1.18534705686654e-04f, 2.26843463243900e-03f,
                                         4.89352518554385e-03f });
        _mm_storeu_ps (samples + i, _mm_div_ps (_mm_mul_ps (v, p), q));
    }
#endif
    for (; i < n; ++i)
        samples[i] = fastTanh (samples[i]);
}

/** atan(x) for any finite x, without branches. */
inline float fastAtan (float x) noexcept
{
    constexpr float halfPi = 1.5707963267948966f, sixthPi = 0.5235987755982988f;
    constexpr float sqrt3 = 1.7320508075688772f, tanTwelfthPi = 0.2679491924311227f;

    const auto magnitude = x < 0.0f ? -x : x;
    // atan(a) = pi / 2 - atan(1 / a) brings a below 1; atan(a) = pi / 6 + atan((a sqrt 3 - 1) /
    // (a + sqrt 3)) then below tan(pi / 12), where the odd series to the 11th power is exact to
    // about 3e-9. Both quotients are always computed, so the selections need no branch.
    const auto inverted = magnitude > 1.0f;
    const auto reciprocal = 1.0f / (magnitude > 1.0e-30f ? magnitude : 1.0e-30f);
    auto a = inverted ? reciprocal : magnitude;
    const auto shifted = a > tanTwelfthPi;
    const auto rotated = (a * sqrt3 - 1.0f) / (a + sqrt3);
    a = shifted ? rotated : a;

    const auto a2 = a * a;
    auto p = -1.0f / 11.0f;
    p = p * a2 + 1.0f / 9.0f;
    p = p * a2 - 1.0f / 7.0f;
    p = p * a2 + 1.0f / 5.0f;
    p = p * a2 - 1.0f / 3.0f;
    p = p * a2 + 1.0f;
    auto result = a * p + (shifted ? sixthPi : 0.0f);
    result = inverted ? halfPi - result : result;
    return x < 0.0f ? -result : result;
}

/** sin(x) for |x| <= pi / 2. */
inline float fastSinHalfTurn (float x) noexcept
{
    const auto x2 = x * x;
    auto p = -1.0f / 39916800.0f;
    p = p * x2 + 1.0f / 362880.0f;
    p = p * x2 - 1.0f / 5040.0f;
    p = p * x2 + 1.0f / 120.0f;
    p = p * x2 - 1.0f / 6.0f;
    p = p * x2 + 1.0f;
    return x * p;
}

/** sin(x) for |x| < 2^20, reduced in double so that a phase of several turns keeps its fraction. */
inline float fastSin (double x) noexcept
{
    constexpr double pi = 3.141592653589793, twoPi = 6.283185307179586;
    auto turns = x * (1.0 / twoPi);
    turns -= (double) (std::int64_t) (turns + (turns < 0.0 ? -0.5 : 0.5)); // nearest whole turn
    auto r = turns * twoPi;                                                // -pi..pi
    if (r > 0.5 * pi)
        r = pi - r;
    else if (r < -0.5 * pi)
        r = -pi - r;
    return fastSinHalfTurn ((float) r);
}
} // namespace handpan::detail
