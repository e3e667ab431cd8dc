/*
 * Holds the fast approximations of tanh, atan, exp2 and sine to tight error bounds against the
 * standard library. A table pairs each fast function with its exact counterpart, a range and a
 * bound, and measure sweeps the range for the worst error. Further tests demand exact equality
 * where bits must agree: odd symmetry, values at fixed points, and block against single-sample
 * tanh.
 */
#include "effects/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace handpan::test
{
namespace
{
struct Accuracy
{
    double worstError = 0.0, worstAt = 0.0;
};

/** Largest absolute error against the double-precision function over a dense grid. */
Accuracy measure (const std::function<float (double)>& fast, double (*exact) (double), double from, double to)
{
    Accuracy result;
    constexpr int steps = 400000;
    for (int i = 0; i <= steps; ++i)
    {
        const auto x = from + (to - from) * i / steps;
        // The exact function gets x rounded to float, as the fast one does. Near 20 that rounding
        // moves x by up to about 9.5e-7, which would by itself exceed the 3e-7 bound for the sine.
        const auto error = std::abs ((double) fast (x) - exact ((double) (float) x));
        if (error > result.worstError)
            result = { error, x };
    }
    return result;
}
} // namespace

TEST (FastMath, ErrorsStayNearFloatRoundingOverTheRangesTheStagesUse)
{
    // Bounds in absolute terms; 1e-6 is -120 dB below full scale and a few float steps near 1.
    struct Case
    {
        const char* name;
        std::function<float (double)> fast;
        double (*exact) (double);
        double from, to, bound;
    };
    // The exp2 row divides out the whole power of two, so its absolute bound acts as a relative
    // one: at x = -2.5 both sides are compared near 2^0.5, about 1.414.
    const Case cases[] = {
        { "tanh", [] (double x) { return detail::fastTanh ((float) x); }, std::tanh, -40.0, 40.0, 4.0e-7 },
        { "tanh near 0", [] (double x) { return detail::fastTanh ((float) x); }, std::tanh, -0.3, 0.3,
          1.0e-7 },
        { "atan", [] (double x) { return detail::fastAtan ((float) x); }, std::atan, -200.0, 200.0, 3.0e-7 },
        { "atan near 0", [] (double x) { return detail::fastAtan ((float) x); }, std::atan, -2.0, 2.0,
          3.0e-7 },
        { "exp2", [] (double x) { return detail::fastExp2 ((float) x) / (float) std::exp2 (std::floor (x)); },
          [] (double x) { return std::exp2 (x - std::floor (x)); }, -20.0, 20.0, 5.0e-7 },
        { "sin of a phase", [] (double x) { return detail::fastSin ((double) (float) x); }, std::sin, -20.0,
          20.0, 3.0e-7 },
        { "sin within a half turn", [] (double x) { return detail::fastSinHalfTurn ((float) x); }, std::sin,
          -1.5707963, 1.5707963, 3.0e-7 },
    };

    for (const auto& c : cases)
    {
        const auto accuracy = measure (c.fast, c.exact, c.from, c.to);
        EXPECT_LT (accuracy.worstError, c.bound) << c.name << " at " << accuracy.worstAt;
        std::printf ("%-24s worst error %.3g at %.6g\n", c.name, accuracy.worstError, accuracy.worstAt);
    }
}

TEST (FastMath, TanhAndAtanAreOddAndExactAtTheirFixedPoints)
{
    EXPECT_EQ (detail::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (detail::fastAtan (0.0f), 0.0f);
    EXPECT_NEAR (detail::fastTanh (1.0e6f), 1.0f, 3.0e-7f);
    EXPECT_NEAR (detail::fastTanh (-1.0e6f), -1.0f, 3.0e-7f);
    EXPECT_NEAR (detail::fastAtan (1.0e30f), 1.5707963f, 2.0e-7f);
    // Equality is exact here, so both signs must round alike, from tiny inputs up to those where
    // tanh is almost flat.
    for (const auto x : { 1.0e-30f, 1.0e-8f, 0.1f, 0.2499f, 0.25f, 0.7f, 1.0f, 3.0f, 7.9f, 10.5f })
    {
        EXPECT_EQ (detail::fastTanh (-x), -detail::fastTanh (x)) << x;
        EXPECT_EQ (detail::fastAtan (-x), -detail::fastAtan (x)) << x;
    }
    // Whole exponents must give exact powers of two, with no rounding error allowed.
    EXPECT_EQ (detail::fastExp2 (0.0f), 1.0f);
    EXPECT_EQ (detail::fastExp2 (3.0f), 8.0f);
}

TEST (FastMath, TanhOverABlockGivesTheSameBitsAsOneByOne)
{
    std::vector<float> samples;
    for (int i = 0; i < 103; ++i) // not a multiple of four: the tail takes the scalar path
        samples.push_back ((float) (i - 51) * 0.173f);
    auto block = samples;
    // 103 samples make 25 groups of four and a tail of three. The inputs run from about -8.8 to
    // 8.8 and include zero, and a single differing bit in a result fails the test.
    detail::fastTanhInPlace (block.data(), (int) block.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ (block[i], detail::fastTanh (samples[i])) << samples[i];
}
} // namespace handpan::test
