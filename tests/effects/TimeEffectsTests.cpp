/*
 * Checks the modulation, delay and reverb stages by rendering impulses, sines and noise through
 * the effects chain. Helper records hold modulation still or keep the delay simple, so that
 * arrival times and levels can be worked out by hand. Renders are compared with a chain whose
 * stages are off, between channels, or between early and late windows. The reverb tests also read
 * line lengths and gains straight from a prepared chain, since those values decide how it decays.
 */
#include "effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;

// Zero depth stops the sweep and zero feedback removes repeats, which leaves one fixed tap or
// notch set by the centre value.
FxSettings frozenModulation (int type, float centre)
{
    auto settings = onlyStage (FxPage::mod);
    settings.modType = type;
    settings.values[fx::modDepth] = 0.0f;
    settings.values[fx::modFeedback] = 0.0f;
    settings.values[fx::modCentre] = centre;
    return settings;
}

// A delay of 100 ms is 4800 samples, so echo n is due at n * 4800 plus the chain's latency. The
// filters sit at 20 Hz and 20 kHz to leave the repeats nearly unchanged.
FxSettings plainDelay (float crossfeed, float feedback)
{
    auto settings = onlyStage (FxPage::delay);
    settings.values[fx::delayTime] = 100.0f;
    settings.values[fx::crossfeed] = crossfeed;
    settings.values[fx::feedback] = feedback;
    settings.values[fx::delayLow] = 20.0f;
    settings.values[fx::delayHigh] = 20000.0f;
    return settings;
}

// Undoes the mean and the root of the RMS to get the sum of squares, which measures an echo even
// when it is spread over several samples.
double energy (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    const auto value = rms (buffer, channel, start, numSamples);
    return value * value * numSamples;
}
} // namespace

TEST (ModulationStage, ChorusAndFlangerTapsSitStillAtDepthZero)
{
    // For example, chorus at centre 50 gives 0.5 + 15 = 15.5 ms, or 744 samples, and flanger at
    // centre 18 gives 1 ms, or 48 samples.
    struct Case
    {
        int type;
        float centre;
        int delaySamples;
    };
    // Chorus 0.5 + 0.3 * centre ms, flanger 0.1 + 0.05 * centre ms, at 48 kHz.
    const Case cases[] = { { 0, 50.0f, 744 }, { 0, 0.0f, 24 }, { 1, 18.0f, 48 }, { 1, 58.0f, 144 } };

    const auto input = noise (0.5f, 6000);
    // The reference passes through the same chain with its stages off, so latency and DC blocking
    // are in both signals and only the tap's delay is left to compare.
    const auto reference = render (allStagesOff(), input);

    for (const auto& c : cases)
    {
        const auto output = render (frozenModulation (c.type, c.centre), input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = c.delaySamples; i < input.getNumSamples(); ++i)
                // The millisecond arithmetic in float leaves a fraction of about 1e-4 sample.
                ASSERT_NEAR (output.getSample (ch, i), reference.getSample (ch, i - c.delaySamples), 2.0e-4f)
                    << "type " << c.type << " centre " << c.centre << " sample " << i;
    }
}

TEST (ModulationStage, PhaserAtDepthZeroNotchesItsCentreFrequency)
{
    auto settings = frozenModulation (2, 40.0f);
    // The notch needs equal parts of dry and phase-shifted signal: they cancel where the shift
    // reaches half a turn. An allpass output alone has a flat level and would show no notch.
    settings.values[fx::chorus] = 50.0f;
    const auto centreHz = 100.0 * std::pow (50.0, 0.4); // 478 Hz

    EXPECT_LT (sineGainDb (settings, centreHz, 0.01f), -30.0);
    // A tone far below the centre must pass nearly untouched, which rules out a stage that is
    // simply quiet everywhere.
    EXPECT_GT (sineGainDb (settings, 40.0, 0.01f), -2.0);
}

TEST (ModulationStage, StereoPhaseZeroKeepsAMonoInputMono)
{
    auto settings = onlyStage (FxPage::mod);
    settings.values[fx::modDepth] = 80.0f;
    settings.values[fx::modRate] = 3.0f;
    settings.values[fx::modWidth] = 0.0f;
    const auto output = render (settings, sine (330.0, 0.5f, 12000));
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;

    // The counterpart: at full width the channels must differ, so the equality above cannot come
    // from a modulation that does nothing.
    settings.values[fx::modWidth] = 100.0f;
    const auto wide = render (settings, sine (330.0, 0.5f, 12000));
    auto difference = 0.0;
    for (int i = 0; i < wide.getNumSamples(); ++i)
        difference = std::max (difference, (double) std::abs (wide.getSample (0, i) - wide.getSample (1, i)));
    EXPECT_GT (difference, 0.01);
}

TEST (DelayStage, WithoutCrossfeedALeftInputNeverReachesTheRight)
{
    auto input = silence (24000);
    input.setSample (0, 0, 1.0f);
    const auto output = render (plainDelay (0.0f, 50.0f), input);

    EXPECT_EQ (peak (output, 1, 0, output.getNumSamples()), 0.0);
    // Repeats on the left at 100 ms and 200 ms.
    EXPECT_GT (peak (output, 0, 4700, 400), 0.3);
    // The window from 9500 to 9899 holds the second echo, due at 9600 plus latency. It has been
    // through the 50 percent feedback once more, hence half the level asked of the first.
    EXPECT_GT (peak (output, 0, 9500, 400), 0.15);
    EXPECT_TRUE (allFinite (output));
}

TEST (DelayStage, FullCrossfeedAlternatesTheEchoesBetweenSides)
{
    auto input = silence (30000);
    input.setSample (0, 0, 1.0f);
    const auto output = render (plainDelay (100.0f, 60.0f), input);

    for (int echo = 1; echo <= 5; ++echo)
    {
        // Windows open 200 samples early and last 1200, well short of the 4800 between echoes, so
        // neighbours never overlap. The fifth ends before sample 25000, inside the buffer.
        const auto start = echo * 4800 - 200;
        const auto left = energy (output, 0, start, 1200);
        const auto right = energy (output, 1, start, 1200);
        // Odd echoes belong on the left, where the impulse went in, and even ones on the right.
        // The quiet side must be at least 60 dB lower in energy.
        const auto [loud, quiet] = echo % 2 == 1 ? std::pair { left, right } : std::pair { right, left };
        EXPECT_GT (loud, 1.0e-4) << "echo " << echo;
        EXPECT_LT (quiet, loud * 1.0e-6) << "echo " << echo;
    }
}

TEST (DelayStage, MaximumFeedbackDecays)
{
    auto settings = plainDelay (100.0f, 85.0f);
    settings.values[fx::delayColour] = 100.0f;
    auto input = silence (48000 * 4);
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);
    const auto output = render (settings, input);
    // Compares the fourth second with the first. At 0.85 per repeat, the thirtieth echo would be
    // at about 0.009 of the first, well under the tenth allowed here.
    EXPECT_LT (peak (output, 0, 48000 * 3, 48000), peak (output, 0, 0, 48000) * 0.1);
    EXPECT_TRUE (allFinite (output));
}

TEST (ReverbStage, DefaultLineLengthsAndGains)
{
    StudioEffects effects;
    effects.prepare (rate, 512, FxSettings {});

    const double expectedMs[] = { 20.58, 25.71, 28.48, 30.28, 36.80, 41.09, 42.76, 49.41 };
    for (int n = 0; n < 8; ++n)
    {
        EXPECT_NEAR (effects.reverbLineLength (n) / rate * 1000.0, expectedMs[n], 0.006) << n;
        if (n > 0)
        {
            // Longer lines need lower gains, because a pass through them takes more time and all
            // lines should decay at the same rate.
            EXPECT_LT (effects.reverbLineGain (n), effects.reverbLineGain (n - 1));
        }
    }
    // Both values match a loss of 60 dB in 1.8 s: 10^(-3 * 0.02058 / 1.8) = 0.924 for the shortest
    // line and 10^(-3 * 0.04941 / 1.8) = 0.827 for the longest.
    EXPECT_NEAR (effects.reverbLineGain (0), 0.924, 0.001);
    EXPECT_NEAR (effects.reverbLineGain (7), 0.827, 0.001);
}

TEST (ReverbStage, CharacterChangeGlidesTheLineLengths)
{
    FxSettings settings;
    StudioEffects effects;
    effects.prepare (rate, 480, settings);
    const auto roomLength = effects.reverbLineLength (7);

    settings.reverbType = 1;
    effects.setSettings (settings);
    auto block = noise (0.1f, 1920); // 40 ms, half of the glide
    effects.process (block);
    const auto halfway = effects.reverbLineLength (7);
    // Another 40 ms completes the 80 ms glide. Only the number of samples matters here, so reusing
    // the processed block does no harm.
    effects.process (block);
    const auto hallLength = effects.reverbLineLength (7);

    EXPECT_NEAR (hallLength / roomLength, 1.25 / 0.7, 1.0e-4);
    // The midpoint shows that the glide is linear: from about 2372 to 4235 samples, half way is
    // about 3303.
    EXPECT_NEAR (halfway, (roomLength + hallLength) / 2.0f, 1.0f);
}

TEST (ReverbStage, LongestDecayAtFullSizeStaysStable)
{
    auto settings = onlyStage (FxPage::reverb);
    settings.values[fx::reverbDecay] = 12.0f;
    settings.values[fx::room] = 100.0f;
    settings.values[fx::damping] = 0.0f;

    // A line gain of 1 or more would keep the loop from dying away, so this is checked for the
    // three characters before the long render with one of them.
    for (const auto type : { 0, 1, 2 })
    {
        settings.reverbType = type;
        StudioEffects effects;
        effects.prepare (rate, 512, settings);
        for (int n = 0; n < 8; ++n)
            EXPECT_LT (effects.reverbLineGain (n), 1.0f) << type;
    }

    settings.reverbType = 1;
    auto input = silence (48000 * 14);
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);
    const auto output = render (settings, input);

    ASSERT_TRUE (allFinite (output));
    // The two windows start 11 s apart, where an ideal decay loses 55 dB; asking for 40 leaves 15
    // dB of margin.
    const auto early = rms (output, 0, 48000, 48000);
    const auto late = rms (output, 0, 48000 * 12, 48000);
    EXPECT_GT (early, 0.0);
    // 60 dB per 12 s: at least 40 dB gone after 11 s.
    EXPECT_LT (toDecibels (late / early), -40.0);
}

TEST (ReverbStage, WidthZeroGivesAMonoReverb)
{
    auto settings = onlyStage (FxPage::reverb);
    settings.values[fx::reverbWidth] = 0.0f;
    auto input = silence (24000);
    input.setSample (0, 0, 1.0f);
    const auto output = render (settings, input);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), output.getSample (1, i), 1.0e-6f) << i;
    // Two silent channels would also be equal, so the reverb has to be audible as well.
    EXPECT_GT (rms (output, 0, 2400, 12000), 1.0e-4);
}
} // namespace handpan::test
