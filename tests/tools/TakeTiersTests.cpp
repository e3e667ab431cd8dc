// The sound-set tool's tiers: where a take changes to a slower rate, and what each tier holds.

#include "TakeTiers.h"
#include "tools/SyntheticTake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using namespace handpan::soundset;
using handpan::test::syntheticTake;

constexpr double rate = 44100.0;
using handpan::test::twoPi;

float attackPeak (const juce::AudioBuffer<float>& take)
{
    // A quarter of a second is 11025 frames. The minimum keeps the range inside shorter takes,
    // such as the 0.1 s case with its 4410 frames.
    const auto frames = std::min (take.getNumSamples(), (int) std::ceil (0.25 * rate));
    return std::max (take.getMagnitude (0, 0, frames), take.getMagnitude (1, 0, frames));
}

/** When a partial of the given amplitude and time constant falls under the tiers' floor. */
double quietAfter (double amplitude, double tau, float peak)
{
    // Solves amplitude * exp(-t / tau) = floor for t, with the floor tierFloorDb relative to the
    // attack peak. The result is negative for a partial that starts below the floor, so callers
    // clamp it.
    return tau * std::log (amplitude / (peak * std::pow (10.0, tierFloorDb / 20.0)));
}

TEST (TakeTiers, HalvingFilterKeepsThePassbandAndRemovesWhatWouldFoldBack)
{
    const auto& h = halvingFilter();
    ASSERT_EQ (h.size() % 2, 1u) << "an odd, centred filter has no fractional delay";
    for (size_t k = 0; k < h.size(); ++k)
        EXPECT_DOUBLE_EQ (h[k], h[h.size() - 1 - k]) << "linear phase needs symmetric taps";

    // worstPass collects the largest deviation from 0 dB in either direction, worstStop the
    // highest level. The latter starts far below its limit so that the first stopband point
    // replaces it.
    double worstPass = 0.0, worstStop = -400.0;
    for (int step = 0; step <= 2000; ++step)
    {
        // Frequency in cycles per sample, from 0 to 0.5 in steps of 0.00025. Halving the rate puts
        // the new Nyquist limit at 0.25, so whatever remains above that would alias. Between
        // 0.1125 (4961 Hz at 44.1 kHz) and 0.25 the response may fall freely, and neither check
        // looks at it.
        const double f = 0.5 * step / 2000.0;
        std::complex<double> response;
        for (size_t k = 0; k < h.size(); ++k)
            response += h[k] * std::polar (1.0, -twoPi * f * (double) k);
        const double db = 20.0 * std::log10 (std::abs (response));
        if (f <= 0.1125)
            worstPass = std::max (worstPass, std::abs (db));
        if (f >= 0.25)
            worstStop = std::max (worstStop, db);
    }
    EXPECT_LT (worstPass, 0.001) << "passband to 0.1125 of the rate";
    EXPECT_LT (worstStop, -100.0) << "stopband from 0.25 of the rate";
}

struct SplitCase
{
    const char* what;
    double seconds, midTau, highTau;
    // A shift of n means one stored frame for every 2^n frames of the take, so 0, 1 and 2 are
    // full, half and quarter rate.
    std::vector<int> shifts; ///< the tiers expected
    double halfFrom;         ///< seconds where the half-rate tier starts (if any); < 0: the rule's own
    double quarterFrom;
};

TEST (TakeTiers, EachTierStartsWhereTheContentItCannotHoldHasDiedAway)
{
    const double never = -1.0;
    const std::vector<SplitCase> cases {
        { "both partials decay", 3.0, 0.2, 0.1, { 0, 1, 2 }, never, never },
        { "the high partial is gone before the attack ends", 3.0, 0.2, 0.01, { 0, 1, 2 }, 0.15, never },
        { "the mid partial dies first: no half-rate tier", 3.0, 0.05, 0.1, { 0, 2 }, never, never },
        { "a take shorter than the attack", 0.1, 0.2, 0.01, { 0 }, never, never },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto audio = syntheticTake (c.seconds, c.midTau, c.highTau);
        const auto peak = attackPeak (audio);
        const auto tiered = splitIntoTiers (audio);

        ASSERT_EQ (tiered.tiers.size(), c.shifts.size());
        EXPECT_EQ (tiered.length, audio.getNumSamples());
        EXPECT_FLOAT_EQ (tiered.scale, peak / 32767.0f);
        for (size_t k = 0; k < tiered.tiers.size(); ++k)
        {
            const auto& tier = tiered.tiers[k];
            EXPECT_EQ (tier.shift, c.shifts[k]);
            // The tiers must cover the take without gap or overlap: each begins where the previous
            // one ends, and the last ends at the take's length.
            EXPECT_EQ (tier.from, k == 0 ? 0 : tiered.tiers[k - 1].until);
            // A multiple of 4 lies on the grid of every rate used here, so shifting it right by up
            // to 2 loses nothing.
            EXPECT_EQ (tier.from % 4, 0);
            EXPECT_GT (tier.until, tier.from);
            EXPECT_EQ ((int) tier.frames.size(), 2 * tier.storedFrames());
        }
        EXPECT_EQ (tiered.tiers.back().until, tiered.length);
        if (tiered.tiers.size() == 1)
            continue;

        // Where the partial that the next tier could not hold falls under the floor, within a
        // quarter of a decibel of its decay.
        const auto tolerance = [] (double tau) { return std::max (10.0 / rate, tau * 0.25 / 8.686); };
        // When the half rate is skipped, tiers[1] and back() are the same tier, and both checks
        // below apply to its start. The tolerance follows from an exponential losing 8.686 dB per
        // time constant: for 0.2 s, a quarter of a decibel is about 5.8 ms. Ten frames are the
        // least allowed.
        const auto second = tiered.tiers[1].from / rate;
        const auto quarter = tiered.tiers.back().from / rate;
        // No slower tier is expected before 0.15 s, even if the high partial is quiet sooner.
        const auto highGone = std::max (0.15, quietAfter (0.2, c.highTau, peak));
        EXPECT_NEAR (second, c.halfFrom > 0.0 ? c.halfFrom : highGone, tolerance (c.highTau))
            << "the full rate ends";
        // The quarter rate can hold neither partial, so the later of the two to die away decides.
        EXPECT_NEAR (quarter, std::max (highGone, quietAfter (0.2, c.midTau, peak)),
                     tolerance (std::max (c.highTau, c.midTau)))
            << "the quarter rate starts";
    }
}

TEST (TakeTiers, HighContentThatRingsToTheEndKeepsTheFullRateUntilTheFade)
{
    // With a time constant of 100 s the high partial loses only about 1% in this one second. Only
    // the closing 50 ms fade can bring it under the floor.
    const auto audio = syntheticTake (1.0, 0.2, 100.0);
    const auto tiered = splitIntoTiers (audio);
    EXPECT_GT (tiered.tiers.front().until, audio.getNumSamples() - (int) (0.05 * rate));
}

TEST (TakeTiers, TierFramesAreTheTakeAtTheirPlaceAndSilentBeyondItsEnd)
{
    const auto audio = syntheticTake (3.0, 0.2, 0.1);
    const auto tiered = splitIntoTiers (audio);
    ASSERT_EQ (tiered.tiers.size(), 3u);
    const auto peak = attackPeak (audio);
    const double floor = peak * std::pow (10.0, -90.0 / 20.0);

    for (const auto& tier : tiered.tiers)
    {
        SCOPED_TRACE ("shift " + std::to_string (tier.shift));
        double worst = 0.0;
        // Stored frames begin tierFramesBefore ahead of the tier's start, counted at the tier's
        // own rate. For the first tier, which starts at 0, this index is negative if there are any
        // such frames.
        const int first = (tier.from >> tier.shift) - tierFramesBefore;
        for (int j = 0; j < tier.storedFrames(); ++j)
        {
            // Back to a position in the full-rate take. With shift 2 and from 8000, the start is
            // tier frame 2000, which maps to 2000 * 4 = 8000.
            const int frame = (first + j) * (1 << tier.shift);
            for (int c = 0; c < 2; ++c)
            {
                const float value = tiered.scale * tier.frames[(size_t) (2 * j + c)];
                // Padding outside the take must be exactly zero, while frames inside it may differ
                // from the unfiltered audio by less than the floor.
                if (frame < 0 || frame >= tiered.length)
                    ASSERT_EQ (value, 0.0f) << "beyond the take's ends, at frame " << frame;
                else
                    worst = std::max (worst, (double) std::abs (value - audio.getSample (c, frame)));
            }
        }
        EXPECT_LT (worst, floor) << "a tier frame is the band-limited take at its own frame, with no delay";
    }
}
} // namespace
