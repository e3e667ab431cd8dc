// The pan's body after the voices: the shell's cavity at its own pitch whatever the tuning, the
// fields ringing in sympathy with the notes whose partials meet theirs, and the stereo picture.
// Measured on the signal: spectral lines, their levels and the balance of the two channels.

#include "editor/ToneFields.h"
#include "engine/EngineTestSupport.h"
#include "engine/FieldPlacement.h"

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
    auto take = makeTake (3000.0, 2.0, 44100.0, 0.5f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = (int) (0.005 * 44100.0); i < take.buffer.getNumSamples(); ++i)
            take.buffer.setSample (channel, i, 0.0f);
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
        const auto a = fitDecayingTone (left, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.5);
        EXPECT_NEAR (toDb (std::abs (a)), toDb (expected), 0.2) << "the recorded shell's level";
        const auto b = fitDecayingTone (right, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.5);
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
        level[(size_t) pad] =
            std::abs (fitDecayingTone (mono, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.45));
    }
    for (int pad = 1; pad < padCount; ++pad)
        EXPECT_NEAR (toDb (level[(size_t) pad] / level[0]), BodyResonance::fieldCouplingDb, 0.2) << pad;

    // Softer strikes drive it less, in proportion.
    Engine engine (*bank);
    engine.setSettings (tuned (originalNotes));
    engine.prepare (rate);
    engine.strikePad (0, 0.5f, 1, -1, -1, -1);
    const auto soft = render (engine, (int) (0.5 * rate));
    EXPECT_NEAR (std::abs (fitDecayingTone (soft, BodyResonance::cavityHz, BodyResonance::cavitySeconds, 0.01, 0.45)) /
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
