/*
 * Renders sines, noise and near-silence through the effects chain and checks what the tone,
 * compressor and drive stages do to them. Most tests start from settings with a single page
 * switched on and fully wet, change a few rows, and compare a measured gain or waveform extreme
 * with a window or a formula. The curve test calls the drive function directly, and the last test
 * compares two renders sample by sample. No state passes between tests, because the render helper
 * builds a new chain for each call.
 */
#include "effects/DriveCurve.h"
#include "effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <complex>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;

// The baseline for the tone tests: boosts at zero and both cuts at far ends of the spectrum. A
// test then moves one row, so a change in gain can be put down to that row alone.
FxSettings neutralTone()
{
    auto settings = onlyStage (FxPage::tone);
    settings.values[fx::body] = 0.0f;
    settings.values[fx::air] = 0.0f;
    settings.values[fx::lowCut] = 20.0f;
    settings.values[fx::tone] = 100.0f;
    return settings;
}

FxSettings hardDrive (int type, float asymmetry)
{
    auto settings = onlyStage (FxPage::drive);
    settings.driveType = type;
    settings.values[fx::driveGain] = 24.0f;
    settings.values[fx::driveBias] = asymmetry;
    settings.values[fx::cabinet] = 0.0f;
    settings.values[fx::driveTone] = 16000.0f;
    settings.values[fx::driveLevel] = 0.0f;
    return settings;
}
} // namespace

TEST (ToneStage, NeutralSettingsPassA1kHzSineUnchanged)
{
    EXPECT_NEAR (sineGainDb (neutralTone(), 1000.0, 0.9f), 0.0, 0.1);
}

// The first two windows fit a first-order slope. 50 Hz lies a decade below the 500 Hz corner,
// where such a filter gives about -20 dB; a second-order one would give about -40 dB and fail.
TEST (ToneStage, EachSectionShapesItsBand)
{
    struct Case
    {
        const char* name;
        int row;
        float value;
        double frequency, lowestDb, highestDb;
    };
    const Case cases[] = {
        { "high cut at 1.2 kHz dulls 8 kHz", fx::tone, 0.0f, 8000.0, -20.0, -12.0 },
        { "low cut at 500 Hz thins 50 Hz", fx::lowCut, 500.0f, 50.0, -22.0, -15.0 },
        { "bass +12 dB lifts 100 Hz", fx::body, 12.0f, 100.0, 8.0, 12.5 },
        { "bass -12 dB cuts 100 Hz", fx::body, -12.0f, 100.0, -12.5, -6.0 },
        { "air +12 dB lifts 12 kHz", fx::air, 12.0f, 12000.0, 6.0, 12.5 },
        { "air leaves 200 Hz alone", fx::air, 12.0f, 200.0, -0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        auto settings = neutralTone();
        settings.values[(size_t) c.row] = c.value;
        const auto gain = sineGainDb (settings, c.frequency);
        EXPECT_GE (gain, c.lowestDb) << c.name;
        EXPECT_LE (gain, c.highestDb) << c.name;
    }
}

TEST (ToneStage, HighCutIsHeldBelowNearlyHalfTheRateAt32kHz)
{
    auto settings = neutralTone();
    // At 32 kHz the 19.2 kHz corner is held at 14.4 kHz: a one-pole there loses about 1 dB at 4 kHz.
    constexpr int length = 16000;
    const auto output = render (settings, sine (4000.0, 0.25f, length, 32000.0), 512, 32000.0);
    // Only the second half is measured, after the filter has settled. Its 8000 samples hold 1000
    // whole periods of 4 kHz, so the RMS of the input there is exactly amplitude / sqrt(2).
    const auto gain = toDecibels (rms (output, 0, length / 2, length / 2) / (0.25 / std::sqrt (2.0)));
    // Gain of the one-pole with feedback c at angle w. 14400 / 32000 = 0.45 gives c of about
    // 0.059, and w is a quarter of pi, so the expected gain is about -0.17 dB. With 19200 in place
    // of 14400 the formula gives about -0.06 dB, so the 0.05 dB tolerance tells a held corner from
    // an unheld one.
    const auto c = std::exp (-2.0 * juce::MathConstants<double>::pi * 14400.0 / 32000.0);
    const auto w = 2.0 * juce::MathConstants<double>::pi * 4000.0 / 32000.0;
    const auto expected =
        toDecibels ((1.0 - c) / std::abs (std::complex<double> (1.0) - c * std::polar (1.0, -w)));
    EXPECT_NEAR (gain, expected, 0.05);
}

TEST (CompStage, RatioOneOnlyAddsTheWetMakeupGain)
{
    auto settings = onlyStage (FxPage::comp);
    settings.values[fx::compRatio] = 1.0f;
    settings.values[fx::compMakeup] = 6.0f;
    // Replaces the 100 % set by onlyStage. At half wet, g is about 1.995 and the sum about 1.498,
    // so roughly 3.5 dB is expected instead of the full 6 dB.
    settings.values[fx::compress] = 50.0f;
    // x + (x * g - x) * 0.5 with g = 10^(6/20)
    const auto expected = toDecibels (1.0 + (std::pow (10.0, 6.0 / 20.0) - 1.0) * 0.5);
    EXPECT_NEAR (sineGainDb (settings, 1000.0), expected, 0.05);
}

TEST (CompStage, CompressesLoudSignalsMoreThanQuietOnes)
{
    auto settings = onlyStage (FxPage::comp);
    settings.values[fx::compMakeup] = 0.0f;
    settings.values[fx::compThreshold] = -30.0f;
    settings.values[fx::compRatio] = 8.0f;
    const auto quiet = sineGainDb (settings, 1000.0, 0.005f); // -46 dBFS, below the threshold
    // Peaks at -6 dBFS, 24 dB over the threshold. An ideal 8:1 curve leaves 3 dB of that, a cut of
    // 21 dB, so the -10 dB limit leaves ample room for knee and detector behaviour.
    const auto loud = sineGainDb (settings, 1000.0, 0.5f);
    EXPECT_NEAR (quiet, 0.0, 0.5);
    EXPECT_LT (loud, -10.0);
}

TEST (DriveStage, SymmetricWithoutAsymmetryAndLopsidedWithIt)
{
    constexpr int length = 24000;
    const auto input = sine (200.0, 0.5f, length);

    for (const auto type : { 0, 1, 2 })
    {
        const auto even = render (hardDrive (type, 0.0f), input);
        const auto lopsided = render (hardDrive (type, 100.0f), input);

        // Scans the second half of the left channel only, so that start-up transients do not count
        // as asymmetry.
        const auto extremes = [] (const juce::AudioBuffer<float>& b)
        {
            float lowest = 0.0f, highest = 0.0f;
            for (int i = length / 2; i < length; ++i)
            {
                lowest = std::min (lowest, b.getSample (0, i));
                highest = std::max (highest, b.getSample (0, i));
            }
            return std::pair { lowest, highest };
        };

        const auto [evenLow, evenHigh] = extremes (even);
        // Keeps the symmetry check meaningful: its tolerance scales with evenHigh, so an all-zero
        // output would otherwise pass.
        EXPECT_GT (evenHigh, 0.3f) << type;
        EXPECT_NEAR (evenHigh, -evenLow, 0.002f * evenHigh) << type;

        const auto [lopLow, lopHigh] = extremes (lopsided);
        EXPECT_GT (std::abs (lopHigh + lopLow), 0.05f * lopHigh) << type;
        EXPECT_TRUE (allFinite (lopsided));
    }
}

// Any constant offset that the asymmetry left in the output would show here. The limit of 1e-9 is
// -180 dB, yet far above the 1e-30 input sample. Both channels are checked, although only the left
// one receives that sample.
TEST (DriveStage, SilenceStaysSilentAtFullAsymmetry)
{
    for (const auto type : { 0, 1, 2 })
    {
        auto settings = hardDrive (type, 100.0f);
        settings.values[fx::driveGain] = 36.0f;
        settings.values[fx::driveLevel] = 6.0f;

        // One tiny sample leaves the idle path; everything after it is true silence.
        auto input = silence (9600);
        input.setSample (0, 0, 1.0e-30f);
        const auto output = render (settings, input);
        EXPECT_LT (peak (output, 0, 0, output.getNumSamples()), 1.0e-9) << type;
        EXPECT_LT (peak (output, 1, 0, output.getNumSamples()), 1.0e-9) << type;
    }
}

TEST (DriveStage, CurvesAreOddAndMorphThroughOverdrive)
{
    for (const auto character : { 0.0f, 0.4f, 1.0f, 1.6f, 2.0f })
        for (const auto x : { 0.05f, 0.3f, 1.0f, 4.0f })
            EXPECT_FLOAT_EQ (driveCurve (-x, character), -driveCurve (x, character));

    // Halfway from "Warm saturation" to "Fuzz" the curve is exactly "Overdrive".
    EXPECT_FLOAT_EQ (driveCurve (0.7f, 1.0f), 0.63661975f * std::atan (1.8f * 0.7f));
    // The two ends of the character range: plain tanh at 0, and at 2 a level of 1 / 1.45, about
    // 0.69, for an input of 3.
    EXPECT_FLOAT_EQ (driveCurve (0.7f, 0.0f), std::tanh (0.7f));
    EXPECT_FLOAT_EQ (driveCurve (3.0f, 2.0f), 1.0f / 1.45f);
}

TEST (DriveStage, ZeroMixEqualsTheAlignedCompOutput)
{
    FxSettings bypassed;
    bypassed.values[fx::compress] = 60.0f;
    bypassed.enabled[(size_t) FxPage::drive] = false;

    // Differs from the first settings only in the drive page, whose rows are pushed hard so that
    // any leak past a zero mix would show.
    auto zeroMix = bypassed;
    zeroMix.enabled[(size_t) FxPage::drive] = true;
    zeroMix.values[fx::driveMix] = 0.0f;
    zeroMix.values[fx::driveGain] = 36.0f;
    zeroMix.values[fx::driveBias] = 100.0f;
    zeroMix.values[fx::cabinet] = 100.0f;
    zeroMix.driveType = 2;

    const auto input = noise (0.6f, 12000);
    const auto a = render (bypassed, input);
    const auto b = render (zeroMix, input);
    // Exact equality needs the drive stage to delay the signal equally whether it is off or on at
    // zero mix; a shift of one sample would fail on noise. ASSERT stops at the first mismatch
    // instead of reporting thousands.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
}
} // namespace handpan::test
