// The sound check's instrument: each figure read off synthetic strikes whose answer is known, so
// that a broken measurement cannot pass the shipped takes by accident.

#include "engine/SoundFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
using handpan::Recording;
using handpan::test::measureStroke;
using handpan::test::measureTake;
using handpan::test::TakeFigures;

constexpr double rate = 44100.0;
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int note = 62; // D4
// MIDI 62 lies seven semitones below A4 (69, 440 Hz), which gives about 293.66 Hz.
const double d4 = 440.0 * std::pow (2.0, -7.0 / 12.0);

struct Line
{
    // The level is a linear amplitude in the left channel, and t60 is the time in seconds in which
    // the line falls by 60 dB, a factor of 1000.
    double hz, level, t60;
};

/** A D4 strike: fundamental, octave and fifth with known levels and T60s, starting 100 samples
    in, with a bloom of bloomSeconds. extra(t) adds anything else; fadeSeconds ends the take with
    a raised-cosine fade. */
struct Strike
{
    // Against the fundamental the octave starts at 20 log10 (0.2 / 0.5), about -8 dB, and the
    // fifth at about -14 dB. The tests' expected levels rest on these ratios.
    std::vector<Line> lines { { d4, 0.5, 6.0 }, { 2.0 * d4, 0.2, 4.5 }, { 3.0 * d4, 0.1, 3.5 } };
    double seconds = 7.0, bloomSeconds = 0.00025, fadeSeconds = 0.0;
    std::function<double (double)> extra;

    // Besides the audio, this fills in peak and onset itself, so a strike reaches the measurement
    // with both set from its own samples.
    Recording render() const
    {
        const auto length = (int) (seconds * rate);
        // The silence before the strike lasts about 2.3 ms, and t counts from its end.
        const auto start = 100;
        juce::AudioBuffer<float> audio (2, length);
        audio.clear();

        for (int i = start; i < length; ++i)
        {
            const auto t = (i - start) / rate;
            auto x = extra ? extra (t) : 0.0;

            // The bloom factor and the sine both start from zero, so a line enters without a step.
            // Since exp (-ln 1000) is 1/1000, the decay factor reaches -60 dB exactly at t = t60.
            for (const auto& line : lines)
                x += line.level * (1.0 - std::exp (-t / bloomSeconds)) *
                     std::exp (-t * std::log (1000.0) / line.t60) * std::sin (twoPi * line.hz * t);

            // The time left is at least one sample, so a fadeSeconds of 0 never enters the branch
            // and never divides by zero.
            const auto fadeLeft = (length - i) / rate;
            if (fadeLeft < fadeSeconds)
                x *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * fadeLeft / fadeSeconds);

            audio.setSample (0, i, (float) x);
            // The right channel is a scaled copy of the left, so the channel sum is 1.9 times the
            // left one. The pat test relies on that factor.
            audio.setSample (1, i, (float) (0.9 * x));
        }

        auto take = Recording::fromAudio (audio, rate);
        take.peak = audio.getMagnitude (0, length);
        take.onset = 0;
        // The onset is the first left sample above 2 % of the peak. The length is checked first,
        // so a silent take stops at its end instead of reading past it.
        while (take.onset < length && std::abs (audio.getSample (0, take.onset)) <= 0.02f * take.peak)
            ++take.onset;
        return take;
    }
};

/** A burst of deterministic noise over the first 2.5 ms, of the given RMS over 5 ms; smoothing
    (0 to 1) darkens it with a one-pole low-pass. */
std::function<double (double)> pat (double rmsOverFiveMs, double smoothing)
{
    // The returned function outlives this call and may be copied, so its copies share ownership of
    // the samples. The burst is 110 samples long.
    auto samples = std::make_shared<std::vector<double>> ((size_t) (0.0025 * rate));
    std::uint32_t state = 12345u;
    double low = 0.0, energy = 0.0;

    for (size_t i = 0; i < samples->size(); ++i)
    {
        // The unsigned state wraps at 32 bits, and the fixed seed gives the same burst on each
        // run. The top 24 bits are scaled to the range -0.5 to just under 0.5.
        state = state * 1664525u + 1013904223u;
        low = smoothing * low + (1.0 - smoothing) * ((state >> 8) * 0x1.0p-24 - 0.5);
        // The squared sine lets the burst start and end near zero, so no edge adds a click of its
        // own.
        const auto window =
            std::pow (std::sin (juce::MathConstants<double>::pi * (i + 0.5) / samples->size()), 2.0);
        (*samples)[i] = low * window;
        energy += (*samples)[i] * (*samples)[i];
    }

    // The energy is summed after the low-pass and the window, so the gain accounts for both. It is
    // spread over 5 ms (220.5 samples), of which the second half is silent.
    const auto gain = rmsOverFiveMs * std::sqrt (0.005 * rate / energy);
    return [samples, gain] (double t)
    {
        // Rounding recovers the sample index from t, which render() made by dividing by the same
        // rate. Truncation could land one sample early.
        const auto i = (size_t) std::lround (t * rate);
        return i < samples->size() ? gain * (*samples)[i] : 0.0;
    };
}

TEST (SoundFigures, DecaysLevelsAndTuningOfAPlainStrike)
{
    const auto f = measureTake (Strike().render(), note);

    EXPECT_NEAR (f.fundamentalCents, 0.0, 0.3);
    EXPECT_NEAR (f.octaveCents, 0.0, 0.3);
    EXPECT_NEAR (f.fundamentalT60, 6.0, 0.15);
    EXPECT_NEAR (f.octaveT60, 4.5, 0.15);
    EXPECT_NEAR (f.fifthT60, 3.5, 0.15);
    // The starting ratio is -8 dB. The further 0.7 dB is what a difference of 3.3 dB/s (60 / 4.5
    // against 60 / 6) takes away in about 0.2 s.
    EXPECT_NEAR (f.octaveDb, -8.0 - 0.7, 1.0) << "the octave falls 3.3 dB/s faster than the fundamental";
    EXPECT_NEAR (f.octaveAtOneSecondDb, -8.0 - 3.3 - 0.7, 1.0);
    EXPECT_LT (f.strayLineDb, -90.0);
    EXPECT_LT (f.beatDb, 0.5);
    EXPECT_LT (f.riseMs, 4.0) << "the crest of the first cycles";
    EXPECT_LT (f.peakMs, 4.0);
    EXPECT_LT (f.endBend, 0.3) << "a natural decay to the end";
}

TEST (SoundFigures, LinesBesideTheNoteAreFound)
{
    struct Case
    {
        const char* what;
        Line line;
        // The accepted range of strayLineDb. A lower bound of -200 leaves that side practically
        // open, for lines that must not be reported.
        double lowDb, highDb;
    };

    // A neighbour field ringing in sympathy at its own fixed pitch is a stray line; a harmonic is not.
    const Case cases[] {
        { "A3 neighbour 40 dB down", { 220.0, 0.005, 8.0 }, -42.0, -34.0 },
        { "E3 ghost 55 dB down", { 164.8, 0.5 * std::pow (10.0, -55.0 / 20.0), 8.0 }, -57.0, -49.0 },
        { "fourth harmonic", { 4.0 * d4, 0.05, 3.0 }, -200.0, -90.0 },
        { "ghost between the fifth and the fourth harmonic", { 1000.0, 0.0005, 6.0 }, -62.0, -58.0 },
        { "untuned upper mode above every field's partials", { 4700.0, 0.05, 0.8 }, -200.0, -90.0 },
    };

    // The A3 line starts at 0.005 / 0.5, or -40 dB, but falls 7.5 dB/s against the fundamental's
    // 10, so it gains with time and its range reaches further above -40 than below. The 4700 Hz
    // line is only 20 dB down and must still not count, because it lies above the searched range.
    for (const auto& c : cases)
    {
        Strike strike;
        strike.lines.push_back (c.line);
        const auto f = measureTake (strike.render(), note);
        EXPECT_GE (f.strayLineDb, c.lowDb) << c.what;
        EXPECT_LE (f.strayLineDb, c.highDb) << c.what;
    }
}

TEST (SoundFigures, CavityToneIsFoundUnderTheNote)
{
    Strike strike;
    // It starts at 0.05 / 0.5, or -20 dB, and falls 30 dB/s against the fundamental's 10. The 3 dB
    // expected below correspond to 0.15 s of that difference.
    strike.lines.push_back ({ 89.0, 0.05, 2.0 });
    const auto f = measureTake (strike.render(), note);
    EXPECT_NEAR (f.cavityHz, 89.0, 0.5);
    EXPECT_NEAR (f.cavityDb, -20.0 - 3.0, 2.0) << "it falls 20 dB/s faster than the fundamental";
    EXPECT_GT (f.strayLineDb, -32.0) << "a cavity baked into a take is a stray line";
}

TEST (SoundFigures, UpperModesAndTheAttacksReachAreReadAgainstTheStrongestLine)
{
    const auto plain = measureTake (Strike().render(), note);
    EXPECT_LT (plain.upperLineDb, -100.0);
    EXPECT_LT (plain.attackHighDb, -90.0);

    // 40 dB under the fundamental (0.5): a steady line reads its level; a decaying one its T60,
    // and its level falls with the window's mean.
    Strike steady;
    // With a T60 of 60 s these lines lose only 1 dB/s, so they hold their -40 dB through both
    // windows. One lies in each band: 5 kHz in 4-8 and 11 kHz in 8-16.
    steady.lines.push_back ({ 5000.0, 0.005, 60.0 });
    steady.lines.push_back ({ 11000.0, 0.005, 60.0 });
    const auto f = measureTake (steady.render(), note);
    EXPECT_NEAR (f.upperLineDb, -40.0 + 1.0, 1.5) << "the fundamental falls 1 dB in the window";
    EXPECT_NEAR (f.upperLineHz, 5000.0, 5.0);
    EXPECT_NEAR (f.attackHighDb, -40.0, 1.0);

    Strike decaying;
    decaying.lines.push_back ({ 6000.0, 0.005, 0.5 });
    const auto d = measureTake (decaying.render(), note);
    EXPECT_NEAR (d.upperT60, 0.5, 0.05);
    // A T60 of 0.5 s means 120 dB/s, about 32 dB between 0.03 and 0.3 s. The level read depends on
    // how the window averages that fall, so it is bounded rather than matched.
    EXPECT_LT (d.upperLineDb, -45.0);
    EXPECT_GT (d.upperLineDb, -60.0);
    EXPECT_LT (d.attackHighDb, -90.0) << "nothing above 8 kHz";
}

TEST (SoundFigures, EndingWithAShortFadeIsACliff)
{
    Strike strike;
    // The 90 ms fade falls within the last second, where endBend looks for a change of slope. The
    // same strike without a fade must stay under 0.3.
    strike.fadeSeconds = 0.09;
    EXPECT_GT (measureTake (strike.render(), note).endBend, 1.0);
}

TEST (SoundFigures, SlowBloomIsASoftAttack)
{
    Strike strike;
    // The bloom is twenty times slower than the default. After 12 ms it has reached 1 - exp (-12 /
    // 5), about 91 % of its full level.
    strike.bloomSeconds = 0.005;
    const auto f = measureTake (strike.render(), note);
    EXPECT_GT (f.riseMs, 6.0);
    EXPECT_GT (f.peakMs, 12.0);
}

TEST (SoundFigures, SplitFundamentalBeatsByItsPairRatio)
{
    Strike strike;
    // The pair keeps the sum of 0.5 in the ratio 1 to 0.2. It swings between 1.2 in phase and 0.8
    // opposed, about 3.5 dB, once in 1.67 s. Equal T60s keep that ratio, and so the swing,
    // constant through the take.
    strike.lines[0].level = 0.5 / 1.2;
    strike.lines.push_back ({ d4 + 0.6, 0.5 * 0.2 / 1.2, 6.0 });
    EXPECT_NEAR (measureTake (strike.render(), note).beatDb, 20.0 * std::log10 (1.2 / 0.8), 0.6);
}

TEST (SoundFigures, PatIsMeasuredAgainstTheToneWithItsBrightness)
{
    // RMS of the channel sum's tone (1.9 times one channel) over the first 5 ms.
    const auto toneRms = 1.9 * std::sqrt ((0.5 * 0.5 + 0.2 * 0.2 + 0.1 * 0.1) / 2.0);
    const auto patOf = [&] (double smoothing)
    {
        Strike strike;
        // The division by 1.9 turns the sum's RMS back into one channel's, since render() adds the
        // pat before it scales the right channel. Tone and pat then grow alike in the sum, and the
        // ratio stays at -20 dB.
        strike.extra = pat (toneRms / 1.9 * std::pow (10.0, -20.0 / 20.0), smoothing);
        return measureTake (strike.render(), note);
    };

    const auto bright = patOf (0.0), dark = patOf (0.8);
    EXPECT_NEAR (bright.patDb, -20.0, 1.5);
    EXPECT_GT (bright.patHz, 1.5 * dark.patHz);
    EXPECT_GT (bright.patLevelDb, dark.patLevelDb) << "the low-pass takes energy away";
    // White noise spreads its energy evenly, so the 8 kHz wide band holds 8000 / 22050 of it,
    // about -4.4 dB.
    EXPECT_NEAR (bright.patHighDb, 10.0 * std::log10 (8000.0 / 22050.0), 1.5) << "white up to Nyquist";
    EXPECT_LT (dark.patHighDb, bright.patHighDb - 3.0);
}
TEST (SoundFigures, StrokeFiguresReadShortDecaysLineBalanceAndTheEnd)
{
    struct Case
    {
        const char* what;
        std::vector<Line> lines;
        double t60, octaveDb, underStrongestDb, strongestHz, fortyDownSeconds;
    };

    // Both lines of a case share one T60, so their balance holds throughout and the level falls 40
    // dB in two thirds of it: 0.3 s gives 0.2 s, 2 s gives 1.33 s, 6 s gives 4 s. In the harmonic
    // case the octave is ten times the fundamental, hence 20 dB.
    const Case cases[] {
        { "a muted strike", { { d4, 0.5, 0.3 }, { 2.0 * d4, 0.2, 0.3 } }, 0.3, -8.0, 0.0, d4, 0.2 },
        { "a harmonic", { { d4, 0.05, 2.0 }, { 2.0 * d4, 0.5, 2.0 } }, 2.0, 20.0, 20.0, 2.0 * d4, 1.33 },
        { "a ringing tone", { { d4, 0.5, 6.0 }, { 2.0 * d4, 0.1, 6.0 } }, 6.0, -14.0, 0.0, d4, 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Strike strike;
        strike.lines = c.lines;
        // One and a half T60s let the tone fall 90 dB, well past the 30 dB of the fit and the 40
        // dB point.
        strike.seconds = 1.5 * c.t60 + 0.3;
        const auto f = measureStroke (strike.render(), note);
        EXPECT_NEAR (f.fundamentalT60, c.t60, 0.08 * c.t60);
        EXPECT_NEAR (f.octaveOverFundamentalDb, c.octaveDb, 1.0);
        EXPECT_NEAR (f.fundamentalUnderStrongestDb, c.underStrongestDb, 1.0);
        EXPECT_NEAR (f.strongestHz, c.strongestHz, 3.0);
        // The fixed 0.02 s equals one of the measurement's 20 ms windows. It matters most for the
        // muted strike, where 5 % is only 10 ms.
        EXPECT_NEAR (f.fortyDbDownSeconds, c.fortyDownSeconds, 0.05 * c.fortyDownSeconds + 0.02);
    }
}

TEST (SoundFigures, StrokeBrightnessIsTheCentroidAndTheEnergyAboveFourKilohertz)
{
    const auto withHigh = [] (double level)
    {
        Strike strike;
        // The fundamental lies far below 4 kHz, so the 6 kHz line alone sets the high attack
        // energy. A level of 0 leaves a lone fundamental.
        strike.lines = { { d4, 0.5, 1.0 }, { 6000.0, level, 1.0 } };
        strike.seconds = 1.0;
        return measureStroke (strike.render(), note);
    };

    const auto plain = withHigh (0.0), dull = withHigh (0.05), bright = withHigh (0.1);
    EXPECT_NEAR (plain.centroidHz, d4, 0.05 * d4) << "a lone line is its own centroid";
    EXPECT_NEAR (bright.highAttackDb - dull.highAttackDb, 6.0, 0.3)
        << "twice the level, four times the energy";
    EXPECT_LT (plain.highAttackDb, dull.highAttackDb - 40.0);
    // Magnitude-weighted: each line's share of the mean frequency follows its level.
    EXPECT_NEAR (bright.centroidHz, (0.5 * d4 + 0.1 * 6000.0) / 0.6, 0.1 * bright.centroidHz);
    // By the same weighting the dull strike's centroid is (0.5 * d4 + 0.05 * 6000) / 0.55, about
    // 812 Hz, against about 1245 Hz for the bright one.
    EXPECT_GT (bright.centroidHz, dull.centroidHz);
}
} // namespace
