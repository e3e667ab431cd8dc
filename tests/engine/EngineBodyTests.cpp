// The pan's body after the voices: the shell's cavity at its own pitch whatever the tuning, the
// fields ringing in sympathy with the notes whose partials meet theirs, and the stereo picture.
// Measured on the signal: spectral lines, their levels and the balance of the two channels.

#include "editor/ToneFields.h"
#include "engine/EngineTestSupport.h"
#include "engine/FieldPlacement.h"
#include "engine/SympatheticResonance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace handpan;
using namespace handpan::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

double noteHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

double toDb (double x)
{
    return 20.0 * std::log10 (std::max (x, 1.0e-30));
}

/** Amplitude of the line at hz over a Hann window of the given span: what a spectrum analyser
    reads for a steady sine. */
double lineLevel (const std::vector<float>& x, double hz, double fromSeconds, double seconds)
{
    const auto first = (size_t) (fromSeconds * rate);
    const auto count = (size_t) (seconds * rate);
    const auto step = std::polar (1.0, -twoPi * hz / rate);
    auto phasor = std::polar (1.0, -twoPi * hz * (double) first / rate);
    std::complex<double> sum;
    double weights = 0.0;
    for (size_t i = 0; i < count && first + i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) count);
        sum += w * (double) x[first + i] * phasor;
        phasor *= step;
        weights += w;
    }
    return 2.0 * std::abs (sum) / weights;
}

/** The loudest line between low and high Hz: a 1 Hz search refined to 0.05 Hz. */
double strongestLineHz (const std::vector<float>& x, double low, double high, double from, double seconds)
{
    const auto search = [&] (double a, double b, double step)
    {
        double best = a, bestLevel = -1.0;
        for (double hz = a; hz <= b; hz += step)
            if (const double level = lineLevel (x, hz, from, seconds); level > bestLevel)
            {
                bestLevel = level;
                best = hz;
            }
        return best;
    };
    const double coarse = search (low, high, 1.0);
    return search (coarse - 1.0, coarse + 1.0, 0.05);
}

/** The complex amplitude a of a tone Re (a e^(i w t)) decaying with time constant tau, fitted by
    least squares over [from, from + seconds), t counted from sample 0. */
std::complex<double> fitDecayingTone (const std::vector<float>& x, double hz, double tau, double from,
                                      double seconds)
{
    double cc = 0, cs = 0, ss = 0, xc = 0, xs = 0;
    for (auto i = (size_t) (from * rate); i < (size_t) ((from + seconds) * rate) && i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        const double e = std::exp (-t / tau);
        const double c = e * std::cos (twoPi * hz * t), s = e * std::sin (twoPi * hz * t);
        cc += c * c;
        cs += c * s;
        ss += s * s;
        xc += c * x[i];
        xs += s * x[i];
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return { a, -b };
}

PlayingSettings tuned (const std::array<int, padCount>& notes, int transpose = 0, float sympathy = 0.0f)
{
    auto s = steadySettings();
    s.notes = notes;
    s.transpose = transpose;
    s.sympathy = sympathy;
    return s;
}

constexpr std::array<int, padCount> dKurd9 { 50, 57, 58, 60, 62, 64, 65, 67, 69 };
constexpr std::array<int, padCount> f2LowPygmy9 { 41, 53, 55, 56, 60, 63, 65, 67, 68 };
} // namespace

/** A bank whose every take is a 5 ms burst of a 3 kHz sine peaking at 0.5 (the engine plays it
    at 0.55) followed by silence: after the burst only the body sounds. */
std::unique_ptr<SampleBank> burstBank()
{
    auto audio = makeAudio (3000.0, 2.0, 44100.0, 0.5f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = (int) (0.005 * 44100.0); i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.0f);
    auto take = takeFrom (audio, 44100.0, 0);
    take.peak = 0.5f;
    return makeBank (take);
}

TEST (EngineBody, CavityStaysAtTheShellsPitchInEveryTuning)
{
    struct Case
    {
        const char* name;
        std::array<int, padCount> notes;
        int transpose;
    };
    const Case cases[] = {
        { "recorded", originalNotes, 0 },
        { "D Kurd 9", dKurd9, 0 },
        { "F2 Low Pygmy 9", f2LowPygmy9, 0 },
        { "recorded an octave up", originalNotes, 12 },
    };
    const auto bank = burstBank();
    const double expected = 0.55 * std::pow (10.0, BodyResonance::dingCavityDb / 20.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine engine (*bank);
        engine.setSettings (tuned (c.notes, c.transpose));
        engine.prepare (rate);
        engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        std::vector<float> right;
        const auto left = render (engine, (int) (0.6 * rate), &right);

        EXPECT_NEAR (strongestLineHz (left, 30.0, 200.0, 0.02, 0.5), BodyResonance::cavityHz, 0.3);
        const auto a =
            fitDecayingTone (left, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.5);
        EXPECT_NEAR (toDb (std::abs (a)), toDb (expected), 0.2) << "the recorded shell's level";
        const auto b =
            fitDecayingTone (right, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.5);
        EXPECT_NEAR (std::abs (b) / std::abs (a), 0.9, 0.01) << "the second microphone as recorded";
    }
}

TEST (EngineBody, CavityAnswersEveryFieldTheDingHardest)
{
    const auto bank = burstBank();
    std::array<double, padCount> level {};
    for (int pad = 0; pad < padCount; ++pad)
    {
        Engine engine (*bank);
        engine.setSettings (tuned (originalNotes));
        engine.prepare (rate);
        engine.strikePad (pad, 1.0f, 1, -1, -1, -1);
        std::vector<float> right;
        auto mono = render (engine, (int) (0.5 * rate), &right);
        level[(size_t) pad] = std::abs (
            fitDecayingTone (mono, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.45));
    }
    for (int pad = 1; pad < padCount; ++pad)
        EXPECT_NEAR (toDb (level[(size_t) pad] / level[0]), BodyResonance::fieldCouplingDb, 0.2) << pad;

    // Softer strikes drive it less, in proportion.
    Engine engine (*bank);
    engine.setSettings (tuned (originalNotes));
    engine.prepare (rate);
    engine.strikePad (0, 0.5f, 1, -1, -1, -1);
    const auto soft = render (engine, (int) (0.5 * rate));
    EXPECT_NEAR (
        std::abs (fitDecayingTone (soft, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.45)) /
            level[0],
        0.5, 0.01);
}

TEST (EngineBody, CavityFadesWithAllSoundOffAndStop)
{
    const auto bank = burstBank();
    Engine engine (*bank);
    engine.setSettings (tuned (originalNotes));
    engine.prepare (rate);
    engine.strikePad (0, 1.0f, 1, -1, -1, -1);
    const auto before = render (engine, 2000);
    engine.handle (juce::MidiMessage::allSoundOff (1));
    const auto after = render (engine, 400);
    float largestStep = std::abs (after[0] - before.back());
    for (size_t i = 1; i < after.size(); ++i)
        largestStep = std::max (largestStep, std::abs (after[i] - after[i - 1]));
    EXPECT_LT (largestStep, 0.02f) << "no click";
    EXPECT_EQ (after.back(), 0.0f);
    EXPECT_TRUE (engine.bodyResting());

    engine.strikePad (0, 1.0f, 1, -1, -1, -1);
    render (engine, 2000);
    engine.stop();
    EXPECT_EQ (renderOne (engine), 0.0f);
}

namespace
{
/** A Ding strike through the recorded takes: the mono sum of the first 1.2 s. */
std::vector<float> dingStrike (const PlayingSettings& settings)
{
    juce::SharedResourcePointer<SampleBank> bank;
    bank->waitUntilDecoded(); // rendered faster than the background decoder
    Engine engine (*bank);
    engine.setSettings (settings);
    engine.prepare (rate);
    engine.strikePad (0, 1.0f, 1, -1, -1, -1);
    return renderMono (engine, (int) (1.2 * rate));
}

/** A line against the struck Ding's fundamental, from 0.3 s to 0.8 s after the strike. */
double underDingDb (const std::vector<float>& x, int dingNote, double hz)
{
    return toDb (lineLevel (x, hz, 0.3, 0.5) / lineLevel (x, noteHz (dingNote), 0.3, 0.5));
}
} // namespace

TEST (EngineSympathy, FieldsRingWhereTheStruckNotesPartialsMeetTheirs)
{
    // In D Kurd 9 the Ding's compound fifth (440 Hz) is the A3 field's octave: the A3 field wakes
    // and its own fundamental sounds. Moved to G2 (98 Hz, its octave-and-fifth is the Ding's
    // octave) the same field wakes at its new pitch, and A3 falls silent; transposed, everything
    // moves together. Fields whose partials meet none of the Ding's (G4) stay still.
    auto moved = dKurd9;
    moved[1] = 43;
    struct Case
    {
        const char* name;
        std::array<int, padCount> notes;
        int transpose;
        int wokenNote, stillNote;
    };
    const Case cases[] = {
        { "D Kurd 9", dKurd9, 0, 57, 67 },
        { "A3 field moved to G2", moved, 0, 43, 57 },
        { "D Kurd 9 a tone up", dKurd9, 2, 59, 69 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = dingStrike (tuned (c.notes, c.transpose, 0.4f));
        const int ding = c.notes[0] + c.transpose;
        const double woken = underDingDb (x, ding, noteHz (c.wokenNote));
        EXPECT_GE (woken, -45.0);
        EXPECT_LE (woken, -30.0);
        EXPECT_LT (underDingDb (x, ding, noteHz (c.stillNote)), -90.0);
    }

    // At 0 nothing wakes.
    const auto still = dingStrike (tuned (dKurd9, 0, 0.0f));
    EXPECT_LT (underDingDb (still, 50, noteHz (57)), -90.0);
}

TEST (EngineSympathy, AmountScalesTheLinesAndZeroAddsNothing)
{
    const auto half = dingStrike (tuned (dKurd9, 0, 0.5f));
    const auto full = dingStrike (tuned (dKurd9, 0, 1.0f));
    EXPECT_NEAR (underDingDb (full, 50, noteHz (57)) - underDingDb (half, 50, noteHz (57)), 6.02, 0.3);

    // Sympathy 0 leaves the voices and the cavity exactly as they are without the sympathetic
    // fields: a struck D4 in D Kurd 9 wakes the Ding and A3 and A4 fields otherwise.
    juce::SharedResourcePointer<SampleBank> bank;
    Engine plain (*bank), withoutSympathy (*bank);
    auto settings = tuned (dKurd9, 0, 0.0f);
    withoutSympathy.setSettings (settings);
    withoutSympathy.prepare (rate);
    plain.setSettings (settings);
    plain.prepare (rate);
    settings.sympathy = 0.7f;
    plain.setSettings (settings); // sympathy up, then down again before the strike
    settings.sympathy = 0.0f;
    plain.setSettings (settings);
    plain.strikePad (4, 1.0f, 1, -1, -1, -1);
    withoutSympathy.strikePad (4, 1.0f, 1, -1, -1, -1);
    EXPECT_EQ (render (plain, 4800), render (withoutSympathy, 4800));
}

TEST (EngineSympathy, CouplingFollowsThePartialsThatMeet)
{
    struct Case
    {
        int pitch, field;
        float expected;
    };
    const Case cases[] = {
        { 50, 57, 0.19f * 0.99f }, // D3's compound fifth on A3's octave, 2 cents apart
        { 50, 62, 0.42f },         // D3's octave is D4
        { 50, 50, 1.0f + 0.42f + 0.19f },
        { 50, 51, 0.0f }, // a semitone apart nothing meets
        { 62, 50, 1.0f }, // D4 on the D3 field's octave
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SympatheticResonance::coupling (c.pitch, c.field), c.expected, 0.02f)
            << c.pitch << " on " << c.field;
}

TEST (EngineStereo, FieldsSitWhereThePlayerHearsThem)
{
    // The engine's places are the pan picture's.
    for (int pad = 0; pad < padCount; ++pad)
        EXPECT_FLOAT_EQ (fieldAcross[(size_t) pad], toneFields[(size_t) pad].x) << pad;

    // Identical channels in every take: the balance each field gets is its place.
    const auto bank = makeBank (makeTake (440.0, 1.0, 44100.0, 0.5f));
    std::array<double, padCount> balanceDb {}, monoDb {};
    for (int pad = 0; pad < padCount; ++pad)
    {
        Engine engine (*bank);
        engine.setSettings (tuned (originalNotes));
        engine.prepare (rate);
        voicesOnly (engine);
        engine.strikePad (pad, 1.0f, 1, -1, -1, -1); // at its recorded note: the take unchanged
        std::vector<float> right;
        const auto left = render (engine, 9600, &right);
        std::vector<float> mono (left.size());
        for (size_t i = 0; i < left.size(); ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
        balanceDb[(size_t) pad] =
            toDb (lineLevel (right, 440.0, 0.05, 0.1) / lineLevel (left, 440.0, 0.05, 0.1));
        monoDb[(size_t) pad] = toDb (lineLevel (mono, 440.0, 0.05, 0.1));
    }

    EXPECT_NEAR (balanceDb[0], 0.0, 0.01) << "the Ding in the middle";
    double leftmost = 0.0, rightmost = 0.0;
    for (int pad = 1; pad < padCount; ++pad)
    {
        SCOPED_TRACE (pad);
        const bool onTheLeft = toneFields[(size_t) pad].x < toneFields[0].x;
        EXPECT_EQ (balanceDb[(size_t) pad] < 0.0, onTheLeft);
        EXPECT_LE (std::abs (balanceDb[(size_t) pad]), 9.0) << "no field far to one side";
        EXPECT_NEAR (monoDb[(size_t) pad], monoDb[0], 0.01) << "the mono sum keeps its level";
        leftmost = std::min (leftmost, balanceDb[(size_t) pad]);
        rightmost = std::max (rightmost, balanceDb[(size_t) pad]);
    }
    EXPECT_GE (rightmost - leftmost, 6.0) << "the fields spread from left to right";
}
