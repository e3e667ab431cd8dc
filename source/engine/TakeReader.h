#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define HANDPAN_READER_SSE2 1
#else
#define HANDPAN_READER_SSE2 0
#endif

// Where the compiler can build single functions for newer processors, a second read uses AVX2
// and FMA on the processors that have them (chosen when the engine starts).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#define HANDPAN_READER_WIDE 1
#define HANDPAN_WIDE_TARGET __attribute__ ((target ("avx2,fma")))
#else
#define HANDPAN_READER_WIDE 0
#endif

namespace handpan
{
/** Reads a take between its samples: a polyphase Kaiser-windowed sinc of `taps` points whose
    coefficients are interpolated linearly between `phases` fractional positions. Chosen by
    measurement over linear interpolation: images of content up to 10 kHz stay 80 dB down at any
    transposition of an octave up or down, at 44.1, 48 and 96 kHz.

    The frames are 16-bit, two channels interleaved; a read at index + frac weighs the frames
    index - before to index - before + taps - 1, so a take keeps `before` zero frames ahead of its
    audio and `taps` after it. */
struct TakeReader
{
    static constexpr int taps = 12;
    static constexpr int before = taps / 2 - 1;
    static constexpr int phases = 64;

    struct Stereo
    {
        float left, right;
    };

    /** The two channels at index + frac (0 <= frac < 1), multiplied by scale. Inline: it runs for
        every voice and sample. [any thread] */
    static inline Stereo read (const std::int16_t* frames, std::int64_t index, float frac,
                               float scale) noexcept;

#if HANDPAN_READER_SSE2
    /** read() with the result in the first two lanes (left, right; the others hold no value), for
        callers that go on in vector registers. [any thread] */
    static inline __m128 readLanes (const std::int16_t* frames, std::int64_t index, float frac,
                                    float scale) noexcept;
#endif
#if HANDPAN_READER_WIDE
    HANDPAN_WIDE_TARGET static inline __m128 readWideLanes (const std::int16_t* frames, std::int64_t index,
                                                            float frac, float scale) noexcept;
    /** The same read in eight lanes with fused multiply-adds; only on processors for which
        wideAvailable() is true. [any thread] */
    HANDPAN_WIDE_TARGET static inline Stereo readWide (const std::int16_t* frames, std::int64_t index,
                                                       float frac, float scale) noexcept;
    /** The wide read's products before they are summed: eight lanes, the even ones adding up to
        the left channel and the odd ones to the right, in steps of the frames (not yet scaled).
        For a caller whose further processing is linear and who sums the lanes once for many
        reads. [any thread] */
    HANDPAN_WIDE_TARGET static inline __m256 readWideTerms (const std::int16_t* frames, std::int64_t index,
                                                            float frac) noexcept;
    /** The same at a phase (0 to phases - 1) and a fraction t (0 to 1) of the way to the next,
        for a caller who keeps its position in fixed point. [any thread] */
    HANDPAN_WIDE_TARGET static inline __m256 readWideTermsAt (const std::int16_t* frames, std::int64_t index,
                                                              int phase, float t) noexcept;
#endif
    /** True when this processor runs readWide(). [any thread] */
    static bool wideAvailable() noexcept;

    /** The kernel's weight of tap k (0 to taps - 1) at fractional position frac, from the table,
        for tests that look at the response. [any thread] */
    static float weight (int k, float frac) noexcept;
};

namespace detail
{
/** Per phase: the taps' weights, each twice (one for each channel of a frame), then the steps
    to the next phase's weights, laid out the same way. Filled once when the program starts. */
constexpr int readerRow = 4 * TakeReader::taps;
alignas (32) extern float readerTable[TakeReader::phases][readerRow];
} // namespace detail

#if HANDPAN_READER_SSE2
inline __m128 TakeReader::readLanes (const std::int16_t* frames, std::int64_t index, float frac,
                                     float scale) noexcept
{
    const float position = frac * (float) phases;
    const int phase = position < (float) phases ? (int) position : phases - 1; // frac may round to 1
    const __m128 t = _mm_set1_ps (position - (float) phase);
    const float* const row = detail::readerTable[phase];
    const std::int16_t* const window = frames + 2 * (index - before);
    static_assert (taps % 4 == 0, "loads of four frames");
    __m128 sum = _mm_setzero_ps();
    for (int block = 0; block < taps / 4; ++block)
    {
        const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (window + 8 * block));
        const __m128 low = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (x, x), 16));
        const __m128 high = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpackhi_epi16 (x, x), 16));
        const float* const w = row + 8 * block;
        const float* const dw = row + 2 * taps + 8 * block;
        const __m128 w0 = _mm_add_ps (_mm_load_ps (w), _mm_mul_ps (t, _mm_load_ps (dw)));
        const __m128 w1 = _mm_add_ps (_mm_load_ps (w + 4), _mm_mul_ps (t, _mm_load_ps (dw + 4)));
        sum = _mm_add_ps (sum, _mm_add_ps (_mm_mul_ps (low, w0), _mm_mul_ps (high, w1)));
    }
    return _mm_mul_ps (_mm_add_ps (sum, _mm_movehl_ps (sum, sum)), _mm_set1_ps (scale));
}
#endif

inline TakeReader::Stereo TakeReader::read (const std::int16_t* frames, std::int64_t index, float frac,
                                            float scale) noexcept
{
#if HANDPAN_READER_SSE2
    const __m128 lanes = readLanes (frames, index, frac, scale);
    return { _mm_cvtss_f32 (lanes), _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1))) };
#else
    const float position = frac * (float) phases;
    const int phase = position < (float) phases ? (int) position : phases - 1; // frac may round to 1
    const float t = position - (float) phase;
    const float* const row = detail::readerTable[phase];
    const std::int16_t* const window = frames + 2 * (index - before);
    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < taps; ++k)
    {
        const float w = row[2 * k] + t * row[2 * taps + 2 * k];
        left += w * (float) window[2 * k];
        right += w * (float) window[2 * k + 1];
    }
    return { left * scale, right * scale };
#endif
}

#if HANDPAN_READER_WIDE
HANDPAN_WIDE_TARGET inline __m128 TakeReader::readWideLanes (const std::int16_t* frames, std::int64_t index,
                                                             float frac, float scale) noexcept
{
    const float position = frac * (float) phases;
    const int phase = position < (float) phases ? (int) position : phases - 1;
    const __m256 t = _mm256_set1_ps (position - (float) phase);
    const float* const row = detail::readerTable[phase];
    const std::int16_t* const window = frames + 2 * (index - before);
    static_assert (taps == 12, "three products of four frames");
    __m256 products[3];
    for (int block = 0; block < 3; ++block)
    {
        // Four frames, both channels: L R L R L R L R.
        const __m256 x = _mm256_cvtepi32_ps (
            _mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (window + 8 * block))));
        const __m256 w = _mm256_fmadd_ps (t, _mm256_load_ps (row + 2 * taps + 8 * block),
                                          _mm256_load_ps (row + 8 * block));
        products[block] = _mm256_mul_ps (x, w); // side by side: a chain of sums would wait on each other
    }
    const __m256 sum = _mm256_add_ps (_mm256_add_ps (products[0], products[1]), products[2]);
    const __m128 pairs = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
    return _mm_mul_ps (_mm_add_ps (pairs, _mm_movehl_ps (pairs, pairs)), _mm_set1_ps (scale));
}

HANDPAN_WIDE_TARGET inline __m256 TakeReader::readWideTerms (const std::int16_t* frames, std::int64_t index,
                                                             float frac) noexcept
{
    const float position = frac * (float) phases;
    const int phase = position < (float) phases ? (int) position : phases - 1;
    return readWideTermsAt (frames, index, phase, position - (float) phase);
}

HANDPAN_WIDE_TARGET inline __m256 TakeReader::readWideTermsAt (const std::int16_t* frames, std::int64_t index,
                                                               int phase, float fraction) noexcept
{
    const __m256 t = _mm256_set1_ps (fraction);
    const float* const row = detail::readerTable[phase];
    const std::int16_t* const window = frames + 2 * (index - before);
    static_assert (taps == 12, "three products of four frames");
    __m256 sum = _mm256_setzero_ps();
    for (int block = 0; block < 3; ++block)
    {
        const __m256 x = _mm256_cvtepi32_ps (
            _mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (window + 8 * block))));
        const __m256 w = _mm256_fmadd_ps (t, _mm256_load_ps (row + 2 * taps + 8 * block),
                                          _mm256_load_ps (row + 8 * block));
        sum = _mm256_fmadd_ps (x, w, sum);
    }
    return sum;
}

HANDPAN_WIDE_TARGET inline TakeReader::Stereo
TakeReader::readWide (const std::int16_t* frames, std::int64_t index, float frac, float scale) noexcept
{
    const __m128 lanes = readWideLanes (frames, index, frac, scale);
    return { _mm_cvtss_f32 (lanes), _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1))) };
}
#endif
} // namespace handpan
