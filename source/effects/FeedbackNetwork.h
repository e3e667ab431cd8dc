#pragma once

#include <array>
#include <cstddef>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(HANDPAN_SCALAR_REVERB)
#include <emmintrin.h>
#define HANDPAN_SSE_REVERB 1
#else
#define HANDPAN_SSE_REVERB 0
#endif

namespace handpan::detail
{
/** The arithmetic of the reverb's eight-line network for one sample: damping of the eight taps,
    the (2 / 8) * ones - identity feedback matrix with the loop gains, the injections and the two
    output sums. The matrix is orthogonal, so the loop loses energy only through the gains and the
    damping. The eight damping states live in two SSE registers for the length of a chunk (a
    local object, loaded before the sample loop and stored after it); define HANDPAN_SCALAR_REVERB
    or build for a processor without SSE2 for the plain version. [audio thread] */
class FeedbackNetwork
{
public:
    static constexpr int lineCount = 8;

    void load (const std::array<float, lineCount>& states) noexcept
    {
#if HANDPAN_SSE_REVERB
        low = _mm_loadu_ps (states.data());
        high = _mm_loadu_ps (states.data() + 4);
#else
        damped = states;
#endif
    }

    void store (std::array<float, lineCount>& states) const noexcept
    {
#if HANDPAN_SSE_REVERB
        _mm_storeu_ps (states.data(), low);
        _mm_storeu_ps (states.data() + 4, high);
#else
        states = damped;
#endif
    }

    /** taps, gains and feedback hold eight floats, 16-byte aligned. Even lines take the left
        injection, odd lines the right. */
    void step (const float* taps, float dampingCoefficient, float injectLeft, float injectRight,
               const float* gains, float* feedback, float& outLeft, float& outRight) noexcept
    {
#if HANDPAN_SSE_REVERB
        const auto c = _mm_set1_ps (dampingCoefficient);
        const auto input = _mm_set1_ps (1.0f - dampingCoefficient);
        low = _mm_add_ps (_mm_mul_ps (c, low), _mm_mul_ps (input, _mm_load_ps (taps)));
        high = _mm_add_ps (_mm_mul_ps (c, high), _mm_mul_ps (input, _mm_load_ps (taps + 4)));

        auto total = _mm_add_ps (low, high);
        total = _mm_add_ps (total, _mm_shuffle_ps (total, total, _MM_SHUFFLE (2, 3, 0, 1)));
        total = _mm_add_ps (total, _mm_shuffle_ps (total, total, _MM_SHUFFLE (1, 0, 3, 2)));
        const auto quarter = _mm_mul_ps (total, _mm_set1_ps (0.25f));

        const auto inject = _mm_setr_ps (injectLeft, injectRight, injectLeft, injectRight);
        _mm_store_ps (feedback,
                      _mm_add_ps (_mm_mul_ps (_mm_sub_ps (quarter, low), _mm_load_ps (gains)), inject));
        _mm_store_ps (feedback + 4,
                      _mm_add_ps (_mm_mul_ps (_mm_sub_ps (quarter, high), _mm_load_ps (gains + 4)), inject));

        // Left (s0 + s2 - s4 + s6) / 2 and right (s1 - s3 + s5 + s7) / 2 as one sum of signed lanes.
        const auto signedSum = _mm_add_ps (_mm_mul_ps (low, _mm_setr_ps (0.5f, 0.5f, 0.5f, -0.5f)),
                                           _mm_mul_ps (high, _mm_setr_ps (-0.5f, 0.5f, 0.5f, 0.5f)));
        const auto pairs = _mm_add_ps (signedSum, _mm_movehl_ps (signedSum, signedSum));
        outLeft = _mm_cvtss_f32 (pairs);
        outRight = _mm_cvtss_f32 (_mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1)));
#else
        auto sum = 0.0f;
        for (int n = 0; n < lineCount; ++n)
        {
            damped[(std::size_t) n] =
                dampingCoefficient * damped[(std::size_t) n] + (1.0f - dampingCoefficient) * taps[n];
            sum += damped[(std::size_t) n];
        }
        for (int n = 0; n < lineCount; ++n)
            feedback[n] = (sum * 0.25f - damped[(std::size_t) n]) * gains[n] +
                          ((n % 2 == 0) ? injectLeft : injectRight);

        const auto& s = damped;
        outLeft = (s[0] + s[2] - s[4] + s[6]) * 0.5f;
        outRight = (s[1] - s[3] + s[5] + s[7]) * 0.5f;
#endif
    }

private:
#if HANDPAN_SSE_REVERB
    __m128 low, high;
#else
    std::array<float, lineCount> damped {};
#endif
};
} // namespace handpan::detail
