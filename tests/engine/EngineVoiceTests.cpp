/*
 * Plays synthetic takes through an Engine and checks voices, gains, fades, pitch and published
 * values against numbers worked out by hand. The tests follow one pattern: build a bank and
 * engine, strike fields, change a setting or release a key, then render and read samples or a
 * voice's fields. Many use a constant (DC) take, because its output is the gain envelope itself
 * and a fade can be read straight from the samples. Time moves only when samples are rendered, so
 * strikes without a render between them fall on the same moment. Expected sample counts hold for
 * the one engine rate used here.
 */
#include "engine/EngineTestSupport.h"
#include "harmony/ChordLibrary.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <set>

using namespace handpan;
using namespace handpan::test;

namespace
{
// Sample counts below are written out for this rate, at 48 samples per millisecond: 25 ms is 1200
// and the 2 ms bend is 96. Changing it means working them out again.
constexpr double rate = 48000.0;

/** Engine at 48 kHz on its own bank; the bank outlives the engine. */
struct Rig
{
    // Settings that should hold from the first strike go in through s. A setSettings after a
    // strike is a change under test: it may fade the sounding voices or make the impact glide.
    explicit Rig (const Recording& take, int takesPerPad = 1, PlayingSettings s = steadySettings())
        : bank (makeBank (take, takesPerPad)), engine (*bank)
    {
        engine.setSettings (s);
        engine.prepare (rate);
        voicesOnly (engine);
    }

    // Must stay declared before engine. Members are built in this order and destroyed in reverse,
    // and the engine is constructed from *bank.
    std::unique_ptr<SampleBank> bank;
    Engine engine;
};

// Finds the sounding voice with the highest serial, then compares its recording's address with
// each take of the pad; -1 means the voice plays another pad's take. The serial is needed because
// a stolen slot is reused, so slot order says nothing about age. At least one voice must be
// sounding, since newest is dereferenced.
int takeOfNewestVoice (const Engine& engine, const SampleBank& bank, int pad)
{
    const Engine::Voice* newest = nullptr;
    for (int i = 0; i < Engine::maxVoices; ++i)
        if (engine.voice (i).recording != nullptr &&
            (newest == nullptr || engine.voice (i).serial > newest->serial))
            newest = &engine.voice (i);
    const auto& takes = bank.recordings[(size_t) pad];
    for (size_t t = 0; t < takes.size(); ++t)
        if (&takes[t] == newest->recording)
            return (int) t;
    return -1;
}
} // namespace

// A pad with several takes must never play one twice in a row and must get round to each of them.
// Nothing is rendered, so no voice ends by itself and the later strikes all steal slots.
TEST (EngineStrike, TakesAlternateAndAllGetPlayed)
{
    for (int takeCount : { 1, 2, 3, 5, 7 })
    {
        SCOPED_TRACE (takeCount);
        Rig rig (makeTake (200.0, 0.05, rate, 0.5f), takeCount);
        std::set<int> used;
        int previous = -1, repeats = 0;
        for (int strike = 0; strike < 300; ++strike)
        {
            rig.engine.strikePad (3, 0.8f, 1, -1, -1, -1);
            const int take = takeOfNewestVoice (rig.engine, *rig.bank, 3);
            ASSERT_GE (take, 0);
            // previous starts at -1, which no take matches, so a pad with a single take counts 299
            // repeats in 300 strikes, not 300.
            repeats += (take == previous) ? 1 : 0;
            used.insert (take);
            previous = take;
        }
        EXPECT_EQ ((int) used.size(), takeCount);
        EXPECT_EQ (repeats, takeCount == 1 ? 299 : 0);
    }
}

// Zero, negative and NaN strengths and pads outside 0 to 8 must take no slot and publish no level.
// A strength above 1 still sounds and is published as 1.
TEST (EngineStrike, IgnoredStrikesAndPublishedLevels)
{
    struct Case
    {
        int pad;
        float strength;
        bool sounds;
        float level;
    };
    const Case cases[] = {
        { 0, 0.0f, false, 0.0f },  { 0, -0.5f, false, 0.0f },          { 9, 0.8f, false, 0.0f },
        { -1, 0.8f, false, 0.0f }, { 0, std::nanf (""), false, 0.0f }, { 4, 0.6f, true, 0.6f },
        { 8, 2.0f, true, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pad " << c.pad << " strength " << c.strength);
        Rig rig (makeTake (200.0, 0.1, rate, 0.5f));
        rig.engine.strikePad (c.pad, c.strength, 1, -1, -1, -1);
        EXPECT_EQ (rig.engine.slotsInUse(), c.sounds ? 1 : 0);
        // padLevel and padNote are asked only for pads that exist; the cases with pads 9 and -1
        // check the slot count alone.
        if (c.pad >= 0 && c.pad < padCount)
        {
            EXPECT_FLOAT_EQ (rig.engine.padLevel (c.pad), c.level);
            if (c.sounds)
            {
                EXPECT_EQ (rig.engine.padNote (c.pad), originalNotes[(size_t) c.pad]);
            }
        }
    }

    // A pad without takes stays silent while the others play.
    Rig rig (makeTake (200.0, 0.1, rate, 0.5f));
    // The takes go after the engine was built on the bank, so the strike has to look at the bank
    // as it now stands.
    rig.bank->recordings[2].clear();
    rig.engine.strikePad (2, 1.0f, 1, -1, -1, -1);
    EXPECT_EQ (rig.engine.slotsInUse(), 0);
}

// The expected gain is min (3, 0.55 / peak) times the clamped strength raised to the exponent. A
// peak of 0.05 would ask for 11 and gets 3; a peak of 1.1 gives 0.5. At strength 0.25 the exponent
// 0.65 leaves about 0.41 and 1.65 about 0.10, on either side of the linear 0.25.
TEST (EngineStrike, VelocityCurvesAndNormalisation)
{
    struct Case
    {
        float exponent, strength, peak, expectedGain;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 0.5f, 1.1f },                             // 0.55 / 0.5
        { 1.0f, 2.0f, 0.5f, 1.1f },                             // strength clamped to 1
        { 0.65f, 0.25f, 0.5f, 1.1f * std::pow (0.25f, 0.65f) }, // "Soft" lifts quiet strikes
        { 1.65f, 0.25f, 0.5f, 1.1f * std::pow (0.25f, 1.65f) }, // "Dynamic" lowers them
        { 1.0f, 1.0f, 0.05f, 3.0f },                            // quiet takes boosted at most 3 times
        { 1.0f, 1.0f, 1.1f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "exponent " << c.exponent << " strength " << c.strength);
        auto s = steadySettings();
        s.velocityExponent = c.exponent;
        // A DC take: the settled output is amplitude × gain.
        Rig rig (makeTake (0.0, 0.2, rate, c.peak), 1, s);
        rig.engine.strikePad (0, c.strength, 1, -1, -1, -1);
        const auto out = render (rig.engine, 1000);
        EXPECT_NEAR (out.back(), c.peak * c.expectedGain, 1e-4f * c.expectedGain);
    }
}

// Bounds the random gain from both sides: no strike may leave 0.85 to 1.15, and over 400 strikes
// some must fall below 0.9 and some rise above 1.1, so a variation that is too narrow fails as
// well.
TEST (EngineStrike, HumanVariationStaysWithinFifteenPercent)
{
    auto s = steadySettings();
    s.human = 1.0f;
    Rig rig (makeTake (0.0, 0.05, rate, 0.5f), 1, s);
    float lowest = 10.0f, highest = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        // Dividing by 1.1, the gain that a peak of 0.5 gets at full strength, leaves the random
        // factor alone.
        const float gain = rig.engine.voice (0).gain / 1.1f;
        lowest = std::min (lowest, gain);
        highest = std::max (highest, gain);
        // Frees the slot, so that the next strike lands in voice 0 again, where the gain is read.
        rig.engine.stop();
    }
    EXPECT_GE (lowest, 0.85f);
    EXPECT_LE (highest, 1.15f);
    EXPECT_LT (lowest, 0.9f);
    EXPECT_GT (highest, 1.1f);
}

// The increment is takeRate / rate × 2^((note + transpose - 57) / 12), as 57 is the note at which
// pad 0 plays at recorded speed. Note 64 with a 96 kHz take gives 2 × 1.498 = 2.997 frames per
// sample and 299.7 Hz.
TEST (EngineStrike, PitchFollowsTuningAndSampleRates)
{
    struct Case
    {
        int dingNote;
        int transpose;
        double takeRate;
        double expectedIncrement, expectedHz;
    };
    const Case cases[] = {
        { 57, 0, 48000.0, 1.0, 200.0 },               // recorded speed
        { 69, 0, 48000.0, 2.0, 400.0 },               // an octave up plays twice as fast
        { 57, -12, 48000.0, 0.5, 100.0 },             // transpose moves every pad
        { 57, 0, 44100.0, 44100.0 / 48000.0, 200.0 }, // file rate converted to the engine's
        { 64, 0, 96000.0, 2.0 * std::pow (2.0, 7.0 / 12.0), 200.0 * std::pow (2.0, 7.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.dingNote << " take rate " << c.takeRate);
        auto s = steadySettings();
        s.notes[0] = c.dingNote;
        s.transpose = c.transpose;
        Rig rig (makeTake (200.0, 2.0, c.takeRate, 0.5f), 1, s);
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        // Half a second of output. Even the fastest case reads only about 71,900 of its take's
        // 192,000 frames, so no voice ends before its position is read.
        const int n = 24000;
        const auto out = render (rig.engine, n);
        EXPECT_NEAR (rig.engine.voice (0).position, c.expectedIncrement * n, 1e-6 * n);
        EXPECT_NEAR (measureFrequency (out, rate), c.expectedHz, c.expectedHz * 1e-3);
        EXPECT_EQ (rig.engine.padNote (0), c.dingNote + c.transpose);
    }
}

TEST (EngineStealing, SixtyFifthStrikeFadesTheOldestVoiceOut)
{
    // Pad 0 sounds a loud low sine; pad 1 holds a silent take, so after the steal only the stolen
    // voice's faded remainder is heard.
    auto bank = std::make_unique<SampleBank> (SampleBank::Empty {});
    bank->recordings[0].push_back (makeTake (100.0, 1.0, rate, 0.5f));
    bank->recordings[1].push_back (makeTake (0.0, 1.0, rate, 0.0f));
    Engine engine (*bank);
    engine.setSettings (steadySettings());
    engine.prepare (rate);
    voicesOnly (engine);

    engine.strikePad (0, 1.0f, 1, -1, -1, -1);
    // Fills the remaining slots. The sine was struck first, so it is the oldest voice when the
    // next strike finds no free slot.
    for (int i = 0; i < Engine::maxVoices - 1; ++i)
        engine.strikePad (1, 1.0f, 1, -1, -1, -1);
    // A period lasts 480 samples, so after 1001 samples the sine is near half its amplitude and
    // rising. Stealing it there makes a hard cut show as a large step, which one at a zero
    // crossing would not.
    auto before = render (engine, 1001);
    float loudest = 0.0f;
    for (float x : before)
        loudest = std::max (loudest, std::abs (x));
    ASSERT_GT (loudest, 0.3f);

    engine.strikePad (1, 1.0f, 1, -1, -1, -1);
    EXPECT_EQ (engine.voice (0).pad, 1) << "the first voice struck is the one stolen";
    // Serials count strikes from 1, so the strike after maxVoices others carries maxVoices + 1.
    EXPECT_EQ (engine.voice (0).serial, (std::uint64_t) Engine::maxVoices + 1);

    const auto after = render (engine, 400);
    // Starts with the step across the steal itself, from the last sample before it to the first
    // after it, which the loop below does not reach. Allowed is 0.025 of the loudest sample,
    // against about 0.013 + 0.008 = 0.021 from the sine and the fade together.
    float largestStep = std::abs (after[0] - before.back());
    for (size_t i = 1; i < after.size(); ++i)
        largestStep = std::max (largestStep, std::abs (after[i] - after[i - 1]));
    // The sine itself moves by at most 1.3 % of its amplitude per sample; the fade adds 1/128.
    EXPECT_LT (largestStep, 0.025f * loudest);

    // The remainder must stay under a straight line from the loudest level to zero over tailLength
    // samples. From there on the output is compared with exact zero, which works because the other
    // voices play a silent take.
    for (int i = 0; i < Engine::tailLength; ++i)
        EXPECT_LE (std::abs (after[(size_t) i]), loudest * (1.0f - (float) i / Engine::tailLength) + 1e-6f)
            << i;
    for (size_t i = Engine::tailLength; i < after.size(); ++i)
        ASSERT_EQ (after[i], 0.0f) << i;
}

// The release time is the time to fall by 60 dB, a factor of 0.001: 250 ms is 12,000 samples.
// letRing has to be off, or the key-up would leave the voice sounding.
TEST (EngineRelease, ReleaseReachesMinus60dBInTheSetTime)
{
    struct Case
    {
        float releaseMs;
        double expectedSamples;
    };
    const Case cases[] = {
        { 3000.0f, 144000.0 }, { 250.0f, 12000.0 }, { 10.0f, 480.0 }, { 5.0f, 480.0 }, { 0.0f, 480.0 }
    }; // below 10 ms acts as 10 ms
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.releaseMs);
        auto s = steadySettings();
        s.letRing = false;
        s.releaseMs = c.releaseMs;
        Rig rig (makeTake (0.0, 3.5, rate, 0.5f), 1, s);
        rig.engine.strikePad (0, 1.0f, 1, 57, -1, -1);
        const float level = render (rig.engine, 2000).back();
        rig.engine.releaseNote (57, 1);
        // The longest case gets there after about 144,100 samples. With the 2000 rendered before
        // the key-up this stays inside the take's 168,000 frames, so the level is crossed by the
        // release and not by the take ending.
        const auto out = render (rig.engine, 160000);
        const int reached = firstBelow (out, level * 0.001f);
        // The decay bends into the release over 2 ms, which the fade's end lags by.
        EXPECT_NEAR (reached, c.expectedSamples + 96.0, 2.0 + c.expectedSamples * 0.005);
    }
}

// With letRing on a key-up clears held but leaves the level alone. The voice must still remember
// that its key is up, because switching letRing off later has to release it without another
// key-up.
TEST (EngineRelease, LetRingKeepsReleasedKeysSounding)
{
    Rig rig (makeTake (0.0, 1.0, rate, 0.5f)); // letRing on by default
    rig.engine.strikePad (0, 1.0f, 1, 57, -1, -1);
    const float level = render (rig.engine, 1000).back();
    rig.engine.releaseNote (57, 1);
    EXPECT_FALSE (rig.engine.voice (0).held);
    EXPECT_FLOAT_EQ (render (rig.engine, 20000).back(), level);

    // Turning letRing off releases the voices whose keys are already up.
    auto s = steadySettings();
    s.letRing = false;
    rig.engine.setSettings (s);
    EXPECT_TRUE (rig.engine.voice (0).releasing);
}

// A change of tuning or key layout must fade voices within 25 ms (1200 samples), whether or not
// their keys are held, and even with letRing on. The strike setting does neither, so sounding
// voices keep their level.
TEST (EngineRelease, RetuningFadesSoundingVoicesWithin25ms)
{
    struct Case
    {
        const char* change;
        void (*apply) (PlayingSettings&);
        int expectedSamples; // -1: keeps sounding
    };
    const Case cases[] = {
        { "transpose", [] (PlayingSettings& s) { s.transpose = 2; }, 1200 },
        { "pad note", [] (PlayingSettings& s) { s.notes[5] = 68; }, 1200 },
        { "mapping", [] (PlayingSettings& s) { s.mapping = 1; }, 1200 },
        { "first pad key", [] (PlayingSettings& s) { s.baseKey = 60; }, 1200 },
        // Turning letRing off at the same time must not stretch the quick fade to the release time.
        { "transpose and let ring",
          [] (PlayingSettings& s)
          {
              // Switching letRing off would by itself release the voice whose key is up, over 3000
              // ms or 144,000 samples. The expected 1200 shows that the quick fade wins.
              s.transpose = -3;
              s.letRing = false;
              s.releaseMs = 3000.0f;
          },
          1200 },
        { "strike strength", [] (PlayingSettings& s) { s.strike = 0.3f; }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        Rig rig (makeTake (0.0, 1.0, rate, 0.5f));
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        rig.engine.strikePad (4, 1.0f, 2, -1, -1, -1);
        rig.engine.releaseNote (57, 1); // one key up, one still held: both fade
        const float level = render (rig.engine, 1000).back();
        // Starts from the settings the rig was built with, so the case's own change is the only
        // difference the engine sees.
        auto s = steadySettings();
        c.apply (s);
        rig.engine.setSettings (s);
        const auto out = render (rig.engine, 6000);
        if (c.expectedSamples < 0)
            EXPECT_FLOAT_EQ (out.back(), level);
        else
            EXPECT_NEAR (firstBelow (out, level * 0.001f), c.expectedSamples + 96, 3); // + the 2 ms bend
    }
}

// Damping adds a decay of 9 × damping nepers per second and lowers the low-pass from 18,000 Hz by
// 15,500 Hz × damping. Two rigs with the same settings separate the effects: DC shows the decay,
// the sine shows the filter.
TEST (EngineRelease, HandDampingShortensAndDarkens)
{
    struct Case
    {
        float damping;
        double decayNepersPerSecond, cutoffHz;
    };
    for (const auto& c :
         { Case { 0.0f, 0.0, 18000.0 }, Case { 0.5f, 4.5, 10250.0 }, Case { 1.0f, 9.0, 2500.0 } })
    {
        SCOPED_TRACE (c.damping);
        auto s = steadySettings();
        s.damping = c.damping;
        // Decay measured on a DC take, whose level the low-pass leaves alone.
        Rig dc (makeTake (0.0, 1.5, rate, 0.5f), 1, s);
        dc.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        const auto out = render (dc.engine, 48001);
        // Compares samples 1000 and 48,000, hence 47,000 samples of decay. The first 1000 are left
        // out to let the output settle.
        const double measured = std::log (out[1000] / out[49000 - 1000]) / (47000.0 / rate);
        EXPECT_NEAR (measured, c.decayNepersPerSecond, 0.01);

        // Gain of the one-pole low-pass, measured on a sine against a DC take with the same
        // envelope, over a whole number of periods.
        const double frequency = std::min (c.cutoffHz, 10000.0);
        Rig tone (makeTake (frequency, 1.5, rate, 0.5f), 1, s);
        tone.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        const auto sine = render (tone.engine, 48001);
        double sineEnergy = 0.0, dcEnergy = 0.0;
        // The 960 samples hold 50 periods at 2500 Hz and 200 at 10,000 Hz, the two frequencies
        // used. A window that cut a period short would bias the sine's energy.
        for (size_t i = 2000; i < 2960; ++i)
        {
            sineEnergy += (double) sine[i] * sine[i];
            dcEnergy += (double) out[i] * out[i];
        }
        // Gain at frequency w of a filter y = (1 - a) x + a y', where y' is the previous output.
        // For full damping a is about 0.721, which gives about 0.71 at 2500 Hz.
        const double a = std::exp (-6.283185307179586 * c.cutoffHz / rate);
        const double w = 6.283185307179586 * frequency / rate;
        const double expectedGain = (1.0 - a) / std::sqrt (1.0 - 2.0 * a * std::cos (w) + a * a);
        // A sine's mean square is half that of a constant of the same peak, hence the factor 2.
        // Both takes have a peak of 0.5 and so get the same strike gain.
        EXPECT_NEAR (std::sqrt (2.0 * sineEnergy / dcEnergy), expectedGain, 0.01);
    }
}

TEST (EngineImpact, ShapesTheContactAroundTheOnset)
{
    // DC take with its onset at 20 ms; the output is compared with impact 0 at the same moments.
    constexpr int onset = 960;
    const int times[] = { 480, onset + 400, onset + 2160, onset + 4800 }; // before, at, +45 ms, +100 ms
    struct Case
    {
        float impact;
        float ratios[4];
    };
    // Comes to about 1.043, so full impact slightly more than doubles a constant signal while the
    // window is 1, and lifts it about 1.52 times where the window is 0.5.
    const float full = 2.98107f * 0.35f; // amount at +1 × the share the 700 Hz low-pass leaves of DC
    const Case cases[] = {
        { -1.0f, { 0.0f, 0.0f, 0.125f, 1.0f } }, // (1 - window)³: muted before the onset, faded in
        { 0.0f, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { 1.0f, { 1.0f + full, 1.0f + full * 0.9759f, 1.0f + full * 0.5f, 1.0f } }, // window 0.9759 at +400
    };
    // Runs differ only in the impact setting, so dividing one by the other cancels the strike gain
    // and the settling and leaves the impact's own factor.
    auto measure = [&] (float impactControl)
    {
        auto s = steadySettings();
        s.impact = impactControl;
        Rig rig (makeTake (0.0, 0.5, rate, 0.5f, onset), 1, s);
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        return render (rig.engine, 8000);
    };
    const auto plain = measure (0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.impact);
        const auto shaped = measure (c.impact);
        for (int t = 0; t < 4; ++t)
            EXPECT_NEAR (shaped[(size_t) times[t]] / plain[(size_t) times[t]], c.ratios[t], 0.01f)
                << "at " << times[t];
    }
}

TEST (EngineImpact, AmountTableAndWindow)
{
    // The positive values fit 10^(0.6 × control) - 1, a lift of 12 dB at 1 and 6 dB at 0.5.
    // Negative controls pass through unchanged, and both ends are clamped: 3 acts as 1, -7 as -1.
    EXPECT_FLOAT_EQ (Engine::impactAmount (0.0f), 0.0f);
    EXPECT_NEAR (Engine::impactAmount (1.0f), 2.98107f, 1e-4f);
    EXPECT_NEAR (Engine::impactAmount (0.5f), 0.99526f, 1e-4f);
    EXPECT_FLOAT_EQ (Engine::impactAmount (-0.4f), -0.4f);
    EXPECT_FLOAT_EQ (Engine::impactAmount (-7.0f), -1.0f);
    EXPECT_NEAR (Engine::impactAmount (3.0f), 2.98107f, 1e-4f);

    // The window is 1 up to the onset and falls to 0 over 4320 frames (90 ms at this take's rate),
    // passing 0.5 halfway. Positions count frames of the take, not output samples.
    const auto take = makeTake (0.0, 0.2, 48000.0, 0.5f, 1000);
    EXPECT_FLOAT_EQ (Engine::impactWindow (take, 0.0), 1.0f);
    EXPECT_FLOAT_EQ (Engine::impactWindow (take, 1000.0), 1.0f);
    EXPECT_FLOAT_EQ (Engine::impactWindow (take, 1000.0 + 2160.0), 0.5f);
    EXPECT_FLOAT_EQ (Engine::impactWindow (take, 1000.0 + 4320.0), 0.0f);
    EXPECT_FLOAT_EQ (Engine::impactWindow (take, 9000.0), 0.0f);
}

// A change of impact under a sounding voice must move the amount in a straight line to its new
// value. Each case carries the inverse of its gain law, so the amount can be recovered from the
// output and compared at every quarter of the ramp.
TEST (EngineImpact, ChangesGlideInsteadOfJumping)
{
    struct Case
    {
        float to;
        int rampSamples; // 8 ms upwards, 32 ms when the contact is turned down
        float (*amountFromGain) (float);
    };
    const Case cases[] = {
        { 1.0f, 384, [] (float gain) { return (gain - 1.0f) / 0.35f; } },     // DC: x + m × 0.35x
        { -1.0f, 1536, [] (float gain) { return std::cbrt (gain) - 1.0f; } }, // x × (1 + m)³
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to);
        // Onset far away: the window stays 1, so the output follows the impact amount alone.
        Rig rig (makeTake (0.0, 1.0, rate, 0.5f, 40000));
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        const float level = render (rig.engine, 1000).back();
        auto s = steadySettings();
        s.impact = c.to;
        rig.engine.setSettings (s);
        const auto out = render (rig.engine, 3000);
        const float target = Engine::impactAmount (c.to);
        for (int quarter = 1; quarter <= 4; ++quarter)
        {
            // For the 384-sample ramp the first quarter is read at index 95, where 96 steps have
            // been applied. Halfway down the other ramp the amount is -0.5 and the gain 0.5³ =
            // 0.125.
            const int k = c.rampSamples * quarter / 4 - 1; // the k-th tick applies step k + 1
            EXPECT_NEAR (c.amountFromGain (out[(size_t) k] / level), target * quarter / 4.0f, 0.01f)
                << quarter;
        }
        EXPECT_NEAR (c.amountFromGain (out.back() / level), target, 1e-3f);
    }
}

// Nothing ends between the strikes, so voice (i) is the i-th strike, counted from 0. Voices 0 to 2
// form the chord on channel 1; 3 and 4 are the ones that must be left alone.
TEST (EngineHarmony, ConnectCarriesCommonPitchesAndFadesTheRest)
{
    Rig rig (makeTake (0.0, 1.0, rate, 0.5f));
    auto& engine = rig.engine;
    engine.strikePad (1, 1.0f, 1, 62, 62, 62); // chord on key 62: D, F, A
    engine.strikePad (3, 1.0f, 1, 62, 65, 62);
    engine.strikePad (5, 1.0f, 1, 62, 69, 62);
    engine.strikePad (2, 1.0f, 1, -1, -1, -1); // an untagged single note
    engine.strikePad (3, 1.0f, 2, 62, 65, 62); // same chord on another channel
    render (engine, 500);

    ChordShape next; // F major: F, A, C
    next.count = 3;
    next.tones[0] = { 3, 65 };
    next.tones[1] = { 5, 69 };
    next.tones[2] = { 7, 72 };
    // Bit i of the mask enables tone i, and bit i of the result says that tone was carried. F and
    // A are already sounding, so 0b011 comes back; C has no voice to carry.
    const unsigned carried = engine.connectChord (next, 0b111u, 200, 1);
    EXPECT_EQ (carried, 0b011u);

    EXPECT_EQ (engine.voice (1).tag, 200);
    EXPECT_EQ (engine.voice (1).keyNote, 65) << "panel tags above 127 key on their own pitch";
    EXPECT_TRUE (engine.voice (1).held);
    EXPECT_EQ (engine.voice (2).tag, 200);
    EXPECT_TRUE (engine.voice (0).releasing) << "D is not in the new chord";
    EXPECT_FALSE (engine.voice (3).releasing) << "untagged voices are not the chord's";
    EXPECT_FALSE (engine.voice (4).releasing) << "other channels are left alone";

    // A disabled tone is not carried; a voice once claimed is not claimed twice.
    EXPECT_EQ (engine.connectChord (next, 0b001u, 60, 1), 0b001u);
    EXPECT_EQ (engine.voice (1).keyNote, 60);
    EXPECT_TRUE (engine.voice (2).releasing);

    // The key-up of the old chord does not stretch the quick fade of its damped voice.
    auto s = steadySettings();
    s.letRing = false;
    s.releaseMs = 3000.0f;
    engine.setSettings (s);
    engine.releaseNote (62, 1);
    const auto out = render (engine, 3000);
    // At the 3000 ms release voice 0 would still be sounding after these 3000 samples. An empty
    // slot shows that its quick fade ran to the end.
    EXPECT_EQ (engine.voice (0).recording, nullptr);
    EXPECT_TRUE (std::isfinite (out.back()));
}

// Tag and channel must both match. A pitch of -1 matches every pitch, and a negative time falls
// back on the release setting, here 250 ms or 12,000 samples. The voices differ in pitch or
// channel so that each argument is seen to select.
TEST (EngineHarmony, ReleaseHarmonyByTagChannelAndPitch)
{
    struct Case
    {
        int tag, channel, pitch;
        float releaseMs;
        bool releases[3];
        int fadeSamples; // of voice 0 when released
    };
    const Case cases[] = {
        { 7, 1, -1, 25.0f, { true, true, false }, 1200 },   { 7, 1, 64, 25.0f, { false, true, false }, -1 },
        { 7, 2, -1, 25.0f, { false, false, true }, -1 },    { 8, 1, -1, 25.0f, { false, false, false }, -1 },
        { 7, 1, 62, -1.0f, { true, false, false }, 12000 }, // the release setting, ignoring letRing
    };
    for (const auto& c : cases)
    {
        Rig rig (makeTake (0.0, 1.0, rate, 0.5f));
        rig.engine.strikePad (1, 1.0f, 1, 62, 62, 7);
        rig.engine.strikePad (2, 1.0f, 1, 64, 64, 7);
        rig.engine.strikePad (2, 1.0f, 2, 64, 64, 7);
        rig.engine.releaseHarmony (c.tag, c.channel, c.pitch, c.releaseMs);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ (rig.engine.voice (v).releasing, c.releases[v]) << "tag " << c.tag << " voice " << v;
        if (c.fadeSamples > 0)
        {
            const float coefficient = rig.engine.voice (0).releaseCoefficient;
            // The coefficient is the factor applied per sample, so ln 0.001 / ln coefficient is
            // the number of samples to -60 dB. A 1200-sample fade needs about 0.99426.
            EXPECT_NEAR (std::log (0.001) / std::log ((double) coefficient), c.fadeSamples, 1.0);
        }
    }
}

TEST (EngineRealtime, NoAllocationOrLockWhileStrikingAndRendering)
{
    Rig rig (makeTake (220.0, 0.5, 44100.0, 0.5f), 5);
    auto& engine = rig.engine;
    engine.setBody (Engine::Body::sounding); // the cavity and the sympathetic fields too
    // The order matters: controllers 101 and 100 choose a registered parameter before controller 6
    // sets its value. On channel 1 the values 0, 6 and 2 ask for an MPE zone with two member
    // channels.
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::noteOn (1, 57, 0.8f),
        juce::MidiMessage::pitchWheel (1, 12000),
        juce::MidiMessage::controllerEvent (1, 1, 90),
        juce::MidiMessage::channelPressureChange (2, 60),
        juce::MidiMessage::aftertouchChange (1, 57, 80),
        juce::MidiMessage::controllerEvent (1, 64, 127),
        juce::MidiMessage::noteOff (1, 57),
        juce::MidiMessage::controllerEvent (1, 64, 0),
        juce::MidiMessage::allSoundOff (2),
        juce::MidiMessage::allNotesOff (1),
        juce::MidiMessage::controllerEvent (1, 121, 0),
        // Gliding controllers, bend ranges and MPE zones with their members' expression.
        juce::MidiMessage::controllerEvent (1, 7, 30),
        juce::MidiMessage::controllerEvent (2, 11, 100),
        juce::MidiMessage::controllerEvent (1, 101, 0),
        juce::MidiMessage::controllerEvent (1, 100, 6),
        juce::MidiMessage::controllerEvent (1, 6, 2),
        juce::MidiMessage::pitchWheel (2, 3000),
        juce::MidiMessage::controllerEvent (3, 74, 110),
        juce::MidiMessage::channelPressureChange (3, 90),
        juce::MidiMessage::controllerEvent (2, 100, 0),
        juce::MidiMessage::controllerEvent (2, 6, 12),
        juce::MidiMessage::controllerEvent (2, 38, 50),
        juce::MidiMessage::controllerEvent (16, 101, 0),
        juce::MidiMessage::controllerEvent (16, 100, 6),
        juce::MidiMessage::controllerEvent (16, 6, 3),
        juce::MidiMessage::controllerEvent (1, 64, 127),
        juce::MidiMessage::controllerEvent (1, 64, 0),
    };
    // Strength layers on some fields, the plain rule on the others.
    for (int pad = 0; pad < padCount; pad += 2)
        for (size_t take = 0; take < rig.bank->recordings[(size_t) pad].size(); ++take)
            rig.bank->recordings[(size_t) pad][take].strength = take < 2 ? 0.3f : 0.8f;
    ChordShape shape;
    shape.count = 2;
    shape.tones[0] = { 1, 62 };
    shape.tones[1] = { 3, 65 };
    auto changed = steadySettings();
    changed.transpose = 1;
    changed.impact = -0.5f;
    changed.letRing = false;

    // Settings, shape and messages are built before the check starts. Inside the loop the results
    // go into peak and finite and are asserted afterwards, so that the test's own work does not
    // allocate while it is counting.
    RealtimeCheck check;
    float peak = 0.0f;
    bool finite = true;
    for (int i = 0; i < 200; ++i)
    {
        engine.strikePad (i % padCount, 0.7f, 1 + i % 3, -1, -1, i % 4 == 0 ? 62 : -1); // steals past 64
        engine.handle (messages[(size_t) i % std::size (messages)]);
        if (i == 120)
            engine.setSettings (changed);
        if (i % 10 == 0)
            engine.connectChord (shape, 0b11u, 62, 1);
        // Runs of every length the engine meets, one sample to more than its longest run.
        std::array<float, 100> left {}, right {};
        // 37 shares no factor with 100, so the 200 passes give each length from 1 to 100 exactly
        // twice. The arrays hold 100 samples, the longest of them.
        const int count = 1 + (i * 37) % 100;
        engine.render (left.data(), right.data(), count);
        for (int n = 0; n < count; ++n)
        {
            finite = finite && std::isfinite (left[(size_t) n]) && std::isfinite (right[(size_t) n]);
            peak = std::max (peak, std::abs (left[(size_t) n]));
        }
    }
    engine.releaseHarmony (62, 1, -1, 25.0f);
    EXPECT_EQ (check.allocations(), 0);
    // Locks are asserted only where they can be counted; elsewhere the test covers allocations
    // alone.
    if (lockCountingAvailable())
    {
        EXPECT_EQ (check.locks(), 0);
    }
    EXPECT_TRUE (finite);
    // Shows that the engine was really playing, since a silent run would pass the checks above too
    // easily.
    EXPECT_GT (peak, 0.01f);
}

TEST (EngineRobustness, ExtremeSettingsStayFinite)
{
    // Every corner of the settings at once, many voices, stealing, controllers and NaN where the
    // engine guards against it; the output must stay finite and bounded.
    Rig rig (makeTake (3000.0, 0.3, 44100.0, 1.0f), 3);
    auto& engine = rig.engine;
    const PlayingSettings corners[] = {
        []
        {
            auto s = steadySettings();
            s.damping = 1.0f;
            s.releaseMs = 0.0f;
            s.impact = 1.0f;
            s.letRing = false;
            return s;
        }(),
        []
        {
            auto s = steadySettings();
            s.damping = 1.0f;
            s.impact = -1.0f;
            s.velocityExponent = 1.65f;
            s.human = 1.0f;
            return s;
        }(),
        []
        {
            auto s = steadySettings();
            s.releaseMs = std::nanf ("");
            s.damping = std::nanf ("");
            s.impact = std::nanf ("");
            return s;
        }(),
        []
        {
            auto s = steadySettings();
            s.damping = 5.0f;
            s.releaseMs = 1e9f;
            s.transpose = 24;
            return s;
        }(),
    };
    float peak = 0.0f;
    for (int round = 0; round < 8; ++round)
    {
        // Eight rounds go through the four corners twice. The wheel is fully up in even rounds and
        // fully down in odd ones, so each corner meets the same bend both times.
        engine.setSettings (corners[(size_t) round % std::size (corners)]);
        engine.handle (juce::MidiMessage::pitchWheel (1, round % 2 == 0 ? 16383 : 0));
        engine.handle (juce::MidiMessage::controllerEvent (1, 1, 127));
        for (int i = 0; i < 80; ++i)
        {
            // Strikes come every 40 samples, while a take lasts about 14,400 at its recorded
            // speed, so voices pile up and get stolen. The strength of 2 also goes through the
            // clamp.
            engine.strikePad (i % padCount, 2.0f, 1, -1, -1, -1);
            for (float x : render (engine, 40))
                peak = std::max (peak, std::abs (x));
        }
    }
    // A loose bound that catches a runaway filter or gain, not a level the engine aims for. The
    // render helper has already checked that every sample is finite.
    EXPECT_LT (peak, 1000.0f);
}

// Puts the engine into a state that differs from rest in voices, bend, volume, pedal and published
// note, so that each check after stop can fail if that part is not reset.
TEST (EngineLifecycle, StopResetsVoicesControllersAndPublishedValues)
{
    Rig rig (makeTake (0.0, 1.0, rate, 0.5f));
    auto& engine = rig.engine;
    engine.strikePad (2, 1.0f, 1, -1, 70, -1);
    engine.handle (juce::MidiMessage::pitchWheel (1, 0));
    engine.handle (juce::MidiMessage::controllerEvent (1, 7, 10));
    engine.handle (juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_EQ (engine.padNote (2), 70);

    // The published level decays with a 0.14 s time constant.
    render (engine, 6720);
    EXPECT_NEAR (engine.padLevel (2), std::exp (-1.0f), 1e-3f);

    auto s = steadySettings();
    // Changing the tuning before stop shows which notes are published afterwards: the pads'
    // current ones, 3 semitones up, and neither the 70 struck on pad 2 nor the original notes.
    s.transpose = 3;
    engine.setSettings (s);
    engine.stop();
    EXPECT_EQ (engine.slotsInUse(), 0);
    EXPECT_EQ (engine.voice (0).recording, nullptr);
    EXPECT_FLOAT_EQ (engine.padLevel (2), 0.0f);
    for (int p = 0; p < padCount; ++p)
        EXPECT_EQ (engine.padNote (p), originalNotes[(size_t) p] + 3);
    EXPECT_FLOAT_EQ (engine.channelState (0).bend, 1.0f);
    EXPECT_FLOAT_EQ (engine.channelState (0).volume, 1.0f);
    EXPECT_FALSE (engine.channelState (0).sustain);
    // Both start at 1 so that the zeros prove tick writes its outputs even with no voice sounding.
    float l = 1.0f, r = 1.0f;
    engine.tick (l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}
