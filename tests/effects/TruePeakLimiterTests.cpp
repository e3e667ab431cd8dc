#include "effects/EffectsTestSupport.h"
#include "effects/TruePeakLimiter.h"
#include "support/RealtimeCheck.h"

#include "Loudness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

double gainOf (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

/** Runs a copy of the input through a fresh limiter at a fixed ceiling and release, in host blocks
    of 512; `delayed` receives the input delayed by the latency. */
juce::AudioBuffer<float> limit (const juce::AudioBuffer<float>& input, float ceilingDb,
                                float releaseMs = 90.0f, juce::AudioBuffer<float>* delayed = nullptr,
                                double sampleRate = rate)
{
    detail::TruePeakLimiter limiter;
    limiter.prepare (sampleRate);
    auto output = input;
    juce::AudioBuffer<float> dry (2, input.getNumSamples());
    constexpr int block = 512;
    const std::vector<float> ceilingLane (block, ceilingDb), releaseLane (block, releaseMs);
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        const auto count = std::min (block, output.getNumSamples() - start);
        float* const channels[2] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        float* const late[2] = { dry.getWritePointer (0, start), dry.getWritePointer (1, start) };
        limiter.process (channels, late, count, ceilingLane.data(), releaseLane.data());
    }
    if (delayed != nullptr)
        *delayed = dry;
    return output;
}

/** A signal made by a function of the sample index, the same on both channels unless `right`. */
juce::AudioBuffer<float> signal (int numSamples, const std::function<double (int)>& left,
                                 const std::function<double (int)>& right = {})
{
    auto buffer = silence (numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        buffer.setSample (0, i, (float) left (i));
        buffer.setSample (1, i, (float) (right ? right (i) : left (i)));
    }
    return buffer;
}
} // namespace

TEST (TruePeakLimiter, LooksAheadAtMostOneAndAHalfMilliseconds)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        detail::TruePeakLimiter limiter;
        limiter.prepare (sampleRate);
        EXPECT_LE (limiter.latencySamples(), detail::TruePeakLimiter::lookAheadSeconds * sampleRate)
            << sampleRate;
        EXPECT_GE (limiter.latencySamples(), 0.0014 * sampleRate) << sampleRate;
    }
}

TEST (TruePeakLimiter, TruePeakStaysUnderTheCeilingForAnyInput)
{
    // Signals whose samples hide their peaks between them, loud bursts from silence, noise and
    // clipped waves, up to 12 dB over the ceiling (18 for the burst). The true peak is read by a
    // far finer interpolation than the limiter's and by a BS.1770 meter (whose own interpolator
    // reads up to 0.3 dB high near the top of the band, hence its wider margin). Full-band white
    // noise and a square wave that starts at once carry their full energy up to half the rate.
    constexpr int length = 12000;
    std::mt19937 generator (11);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> fullBand (length), bandLimited (length);
    for (auto& value : fullBand)
        value = uniform (generator);
    for (int i = 0; i < length; ++i) // a windowed-sinc low-pass at 0.45 of the rate
    {
        double sum = 0.0;
        for (int k = -40; k <= 40; ++k)
            if (i + k >= 0 && i + k < length)
                sum += fullBand[(size_t) (i + k)] * (k == 0 ? 0.9 : std::sin (0.9 * pi * k) / (pi * k)) *
                       (0.5 + 0.5 * std::cos (pi * k / 41.0));
        bandLimited[(size_t) i] = sum;
    }

    struct Case
    {
        const char* name;
        std::function<double (int)> shape; ///< peak about 1
        double overDb;
    };
    const Case cases[] = {
        { "1 kHz sine", [] (int i) { return std::sin (2.0 * pi * 1000.0 * i / rate); }, 12.0 },
        { "quarter-rate sine between its samples",
          [] (int i) { return std::sin (2.0 * pi * 0.25 * i + pi / 4.0); }, 12.0 },
        { "15 kHz sine", [] (int i) { return std::sin (2.0 * pi * 15000.0 * i / rate + 0.3); }, 12.0 },
        { "19 kHz sine", [] (int i) { return std::sin (2.0 * pi * 19000.0 * i / rate + 1.1); }, 6.0 },
        { "noise below 0.45 of the rate", [&] (int i) { return bandLimited[(size_t) i]; }, 12.0 },
        { "5 kHz burst after silence",
          [] (int i) { return i < 4000 || i > 4600 ? 0.0 : std::sin (2.0 * pi * 5000.0 * i / rate + 0.7); },
          18.0 },
        { "full-band white noise", [&] (int i) { return fullBand[(size_t) i]; }, 12.0 },
        { "square wave at a sixth of the rate from silence",
          [] (int i) { return i < 3000           ? 0.0
                              : (i / 3) % 2 == 0 ? 1.0
                                                 : -1.0; }, 12.0 },
        { "sine at 0.47 of the rate from silence",
          [] (int i) { return i < 3000 ? 0.0 : std::sin (2.0 * pi * 0.47 * i + 0.4); }, 12.0 },
        { "clipped 100 Hz wave",
          [] (int i) { return std::tanh (20.0 * std::sin (2.0 * pi * 100.0 * i / rate)); }, 12.0 },
        { "single sample", [] (int i) { return i == 3000 ? 1.0 : 0.0; }, 12.0 },
        { "pair of opposite samples", [] (int i) { return i == 3000   ? 1.0
                                                          : i == 3001 ? -1.0
                                                                      : 0.0; }, 12.0 },
    };

    for (const auto ceiling : { -0.7f, -6.0f })
        for (const auto& c : cases)
        {
            auto input = signal (length, c.shape);
            input.applyGain ((float) (gainOf (ceiling + c.overDb) / referenceTruePeak (input)));
            const auto output = limit (input, ceiling);
            const auto meter = loudness::measure (output, rate).truePeakDb - ceiling;
            EXPECT_LE (meter, 0.4) << c.name << " at " << ceiling << " dB";
            // Not the last samples: there the buffer's end cuts the signal off.
            const auto fine = toDecibels (referenceTruePeak (output, 0, length - 200)) - ceiling;
            EXPECT_LE (fine, 0.3) << c.name << " at " << ceiling << " dB";
            EXPECT_GT (fine, -1.5) << c.name << ": limited, not silenced";
            EXPECT_LE (peak (output, 0, 0, length), gainOf (ceiling)) << c.name << ": every sample under it";
            EXPECT_TRUE (allFinite (output)) << c.name;
        }
}

TEST (TruePeakLimiter, HoldsTheCeilingAtOtherRates)
{
    // Other rates give other look-ahead and hold lengths. Sines fade in over 200 samples or start
    // at full level on one sample; 20 kHz at 44.1 kHz lies at 0.45 of the rate, and an abrupt start
    // spreads energy further up.
    struct Case
    {
        double sampleRate, frequency;
        bool abrupt;
    };
    const Case cases[] = {
        { 44100.0, 1000.0, false }, { 44100.0, 9000.0, false },  { 44100.0, 20000.0, false },
        { 44100.0, 20000.0, true }, { 44100.0, 21000.0, true },  { 48000.0, 22000.0, true },
        { 96000.0, 1000.0, false }, { 96000.0, 20000.0, false }, { 96000.0, 45000.0, true },
    };
    for (const auto& c : cases)
        for (const auto phase : { 0.0, 0.4, 1.1 })
        {
            constexpr int length = 9000, start = 1000;
            const auto input =
                signal (length,
                        [&] (int i)
                        {
                            if (i < start)
                                return 0.0;
                            const auto fadeIn = c.abrupt ? 1.0 : std::min (1.0, (i - start) / 200.0);
                            return fadeIn * gainOf (11.0) *
                                   std::sin (2.0 * pi * c.frequency * i / c.sampleRate + phase);
                        });
            const auto output = limit (input, -1.0f, 90.0f, nullptr, c.sampleRate);
            EXPECT_LE (toDecibels (referenceTruePeak (output, 0, length - 200)), -0.7)
                << c.frequency << " Hz at " << c.sampleRate << (c.abrupt ? ", abrupt" : "") << ", phase "
                << phase;
        }
}

TEST (TruePeakLimiter, BelowTheCeilingTheOutputIsTheDelayedInputExactly)
{
    // Noise whose true peak sits 0.3 dB under the ceiling: no gain change at all, not even a tiny
    // one, and no make-up gain.
    auto input = noise (1.0f, 9600);
    const auto ceiling = -3.0f;
    input.applyGain ((float) (gainOf (ceiling - 0.3) / referenceTruePeak (input)));

    juce::AudioBuffer<float> delayed;
    const auto output = limit (input, ceiling, 90.0f, &delayed);
    detail::TruePeakLimiter limiter;
    limiter.prepare (rate);
    const auto latency = limiter.latencySamples();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto expected = i < latency ? 0.0f : input.getSample (ch, i - latency);
            ASSERT_EQ (output.getSample (ch, i), expected) << "channel " << ch << " sample " << i;
            ASSERT_EQ (delayed.getSample (ch, i), expected) << "channel " << ch << " sample " << i;
        }
}

TEST (TruePeakLimiter, GainGlidesIntoAPeakAndReleasesWithTheReleaseTime)
{
    // A steady level that jumps 12 dB over the ceiling for 10 ms: the gain (output over delayed
    // input) must be down on the first loud sample, reach it along a smooth curve without a step,
    // and come back with the release time constant.
    constexpr float ceiling = -6.0f, releaseMs = 50.0f;
    constexpr int jumpAt = 2000, jumpEnd = 2480, length = 12000;
    const auto quiet = gainOf (ceiling - 6.0), loud = gainOf (ceiling + 12.0);
    const auto input = signal (length, [&] (int i) { return i >= jumpAt && i < jumpEnd ? loud : quiet; });

    juce::AudioBuffer<float> delayed;
    const auto output = limit (input, ceiling, releaseMs, &delayed);
    detail::TruePeakLimiter limiter;
    limiter.prepare (rate);
    const auto latency = limiter.latencySamples();

    std::vector<double> gain ((size_t) length, 1.0);
    for (int i = latency; i < length; ++i)
        gain[(size_t) i] = output.getSample (0, i) / delayed.getSample (0, i);

    const auto first = jumpAt + latency;
    EXPECT_EQ (gain[(size_t) first - 200], 1.0) << "unity long before the jump";
    EXPECT_LE (gain[(size_t) first] * loud, gainOf (ceiling) * 1.0001);
    double largestStep = 0.0;
    for (int i = first - latency; i < first; ++i)
    {
        largestStep = std::max (largestStep, gain[(size_t) i - 1] - gain[(size_t) i]);
        EXPECT_LE (gain[(size_t) i], gain[(size_t) i - 1] + 1.0e-9) << "falls steadily, sample " << i;
    }
    const auto drop = 1.0 - gainOf (ceiling) / loud;
    EXPECT_LT (largestStep, drop / 20.0) << "spread over the look-ahead, not a step";

    // The quiet level needs no reduction: after the loud stretch and the hold, the gain recovers
    // by 1 - 1/e of the way in one release time.
    const auto held = gainOf (ceiling) / loud;
    const auto releaseStart = jumpEnd + latency + latency;
    const auto after = gain[(size_t) releaseStart + (size_t) (releaseMs * 0.001 * rate)];
    const auto recovered = (after - held) / (1.0 - held);
    EXPECT_NEAR (recovered, 1.0 - std::exp (-1.0), 0.06);
    EXPECT_GT (gain.back(), 0.98);
}

TEST (TruePeakLimiter, NonFiniteInputLeavesAsSilenceAndDoesNotStick)
{
    constexpr int length = 4800;
    auto input = sine (440.0, 0.25f, length);
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 1001, std::numeric_limits<float>::infinity());
    input.setSample (0, 1002, -std::numeric_limits<float>::infinity());

    detail::TruePeakLimiter limiter;
    limiter.prepare (rate);
    const auto latency = limiter.latencySamples();
    auto output = input;
    juce::AudioBuffer<float> delayed (2, length);
    const std::vector<float> ceilingLane ((size_t) length, -0.7f), releaseLane ((size_t) length, 90.0f);
    float* const channels[2] = { output.getWritePointer (0), output.getWritePointer (1) };
    float* const late[2] = { delayed.getWritePointer (0), delayed.getWritePointer (1) };
    {
        RealtimeCheck check;
        limiter.process (channels, late, length, ceilingLane.data(), releaseLane.data());
        EXPECT_EQ (check.allocations(), 0);
    }

    EXPECT_TRUE (allFinite (output));
    EXPECT_TRUE (allFinite (delayed));
    EXPECT_TRUE (limiter.takeNonFiniteInput());
    EXPECT_FALSE (limiter.takeNonFiniteInput()) << "reported once";
    EXPECT_EQ (output.getSample (0, 1000 + latency), 0.0f);
    EXPECT_EQ (output.getSample (1, 1001 + latency), 0.0f);
    for (int i = 1100; i < length - latency; ++i)
        ASSERT_EQ (output.getSample (0, i + latency), input.getSample (0, i)) << "unity again, sample " << i;
}

TEST (StudioEffectsLimiter, LatencyIsTheSameWithTheOutputPageOnOrOff)
{
    // An impulse under the ceiling comes out at the reported latency both ways, unchanged in level.
    auto on = allStagesOff();
    on.enabled[(size_t) FxPage::output] = true;
    const auto off = allStagesOff();

    StudioEffects a, b;
    a.prepare (rate, 512, on);
    b.prepare (rate, 512, off);
    ASSERT_EQ (a.latencySamples(), b.latencySamples());
    detail::TruePeakLimiter limiter;
    limiter.prepare (rate);
    EXPECT_GE (a.latencySamples(), limiter.latencySamples());

    auto input = silence (2048);
    input.setSample (0, 100, 0.5f);
    auto outA = input, outB = input;
    a.process (outA);
    b.process (outB);
    EXPECT_EQ (indexOfPeak (outA, 0), 100 + a.latencySamples());
    EXPECT_EQ (indexOfPeak (outB, 0), 100 + b.latencySamples());
    EXPECT_NEAR (outA.getSample (0, 100 + a.latencySamples()), outB.getSample (0, 100 + b.latencySamples()),
                 1.0e-6f);
}

TEST (StudioEffectsLimiter, NonFiniteInputNeverLeavesTheChain)
{
    for (const bool limiterOn : { true, false })
    {
        auto settings = allStagesOff();
        settings.enabled[(size_t) FxPage::output] = limiterOn;
        StudioEffects effects;
        effects.prepare (rate, 512, settings);

        auto block = sine (220.0, 0.5f, 512);
        block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        block.setSample (1, 20, std::numeric_limits<float>::infinity());
        effects.process (block);
        EXPECT_TRUE (allFinite (block)) << limiterOn;
        EXPECT_TRUE (effects.takeNonFiniteInput()) << limiterOn;
        EXPECT_FALSE (effects.takeNonFiniteInput()) << limiterOn;
    }
}
} // namespace handpan::test
