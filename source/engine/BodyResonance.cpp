/*
 * Synthesises one decaying low tone per channel from a pair of rotating vectors, a main one and a
 * faster-fading bloom, whose difference is the output. A strike is turned into a level and a phase
 * lag, then either starts at once or waits in a list that render counts down. Strikes add to the
 * vectors already turning, so no voices are needed. Rate and damping only change the per-sample
 * rotation factors, while quieten and stop end the ringing.
 */
#include "engine/BodyResonance.h"

#include <algorithm>
#include <cmath>

namespace handpan
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double bloomSeconds = 0.001; // the air takes a millisecond to answer the strike
constexpr double secondMicLevel = 0.9; // the takes' second microphone hears the cavity this much quieter
constexpr double silentLevel = 1.0e-7; // -140 dB: below this the cavity stops ringing
constexpr int checkEvery = 256;
constexpr int quietenSamples = 128;

double gainFromDb (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

void BodyResonance::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    recompute();
    stop();
}

void BodyResonance::setDamping (float perSampleDecay)
{
    if (perSampleDecay == damping)
        return;
    // Anything outside (0, 1], NaN included, counts as no damping, because a factor above 1 would
    // make the tone grow.
    damping = perSampleDecay > 0.0f && perSampleDecay <= 1.0f ? perSampleDecay : 1.0f;
    recompute();
}

// Folds decay and rotation into one complex factor per sample. The bloom carries the main decay,
// damping included, plus its own: after 1 ms it has shrunk to 37% of the main vector, so 63% of
// the tone is heard.
void BodyResonance::recompute()
{
    const double angle = twoPi * cavityHz / rate;
    const double main = std::exp (-1.0 / (cavitySeconds * rate)) * damping;
    const double bloom = main * std::exp (-1.0 / (bloomSeconds * rate));
    mainCos = main * std::cos (angle);
    mainSin = main * std::sin (angle);
    bloomCos = bloom * std::cos (angle);
    bloomSin = bloom * std::sin (angle);
    // Applied 128 times, this multiplies to exp (-6.907755) = 0.001, or -60 dB.
    fadeFactor = std::exp (-6.907755 / quietenSamples);
}

void BodyResonance::strike (int pad, float peakLevel, double delaySamples)
{
    if (pad < 0 || pad >= padCount || !(peakLevel > 0.0f))
        return;

    Pending strike;
    // Pad 0 gets -17.9 dB, a factor of about 0.127; the others get -37 dB, about 0.014.
    strike.level = peakLevel * (float) gainFromDb (dingCavityDb + (pad == 0 ? 0.0f : fieldCouplingDb));
    // The second microphone stood about 0.42 rad of the field's fundamental further away.
    const double fieldHz = 440.0 * std::pow (2.0, (originalNotes[(size_t) pad] - 69) / 12.0);
    // The same distance is a smaller angle at the lower cavity pitch: for note 69, 0.42 * 89 / 440
    // = 0.085 rad.
    strike.rightLag = (float) (0.42 * cavityHz / fieldHz);
    strike.samplesLeft = delaySamples > 0.0 && delaySamples < 1.0e6 ? (int) std::lround (delaySamples) : 0;

    // With the list full, the strike sounds early rather than being lost.
    if (strike.samplesLeft == 0 || pendingCount == (int) pending.size())
        kick (strike);
    else
        pending[(size_t) pendingCount++] = strike;
}

void BodyResonance::kick (const Pending& strike)
{
    // The air's pressure leads the field's motion by a quarter cycle: the tone starts from its crest,
    // the bloom taking it smoothly from silence.
    mainLeft.im += strike.level;
    // Equal amounts go into main and bloom, so their difference starts at zero and the strike
    // makes no click.
    bloomLeft.im += strike.level;
    const double right = secondMicLevel * strike.level;
    const double re = right * std::sin ((double) strike.rightLag);
    const double im = right * std::cos ((double) strike.rightLag);
    mainRight.re += re;
    mainRight.im += im;
    bloomRight.re += re;
    bloomRight.im += im;
    ringing = true;
    samplesToCheck = checkEvery;
}

void BodyResonance::render (float& left, float& right)
{
    for (int i = 0; i < pendingCount;)
    {
        auto& strike = pending[(size_t) i];
        if (--strike.samplesLeft > 0)
        {
            ++i;
            continue;
        }
        kick (strike);
        // The last entry fills the gap and i stays put, so the moved strike is still counted down
        // in this sample.
        strike = pending[(size_t) --pendingCount];
    }
    if (!ringing)
        return;

    left += (float) (mainLeft.im - bloomLeft.im);
    right += (float) (mainRight.im - bloomRight.im);

    const auto turn = [] (Rotor& r, double c, double s)
    {
        // The old r.re is still needed for r.im, hence the temporary.
        const double re = r.re * c - r.im * s;
        r.im = r.re * s + r.im * c;
        r.re = re;
    };
    turn (mainLeft, mainCos, mainSin);
    turn (bloomLeft, bloomCos, bloomSin);
    turn (mainRight, mainCos, mainSin);
    turn (bloomRight, bloomCos, bloomSin);

    if (fadeSamplesLeft > 0)
    {
        const auto fade = [this] (Rotor& r)
        {
            r.re *= fadeFactor;
            r.im *= fadeFactor;
        };
        fade (mainLeft);
        fade (bloomLeft);
        fade (mainRight);
        fade (bloomRight);
        if (--fadeSamplesLeft == 0)
        {
            stop(); // 60 dB down: nothing is heard stopping
            return;
        }
    }

    if (--samplesToCheck <= 0)
    {
        samplesToCheck = checkEvery;
        const double level = std::abs (mainLeft.re) + std::abs (mainLeft.im) + std::abs (mainRight.re) +
                             std::abs (mainRight.im);
        if (level < silentLevel)
        {
            mainLeft = bloomLeft = mainRight = bloomRight = Rotor {};
            ringing = false;
        }
    }
}

float BodyResonance::level() const noexcept
{
    // A strike still waiting reports 1, so it isn't mistaken for silence.
    if (!ringing)
        return pendingCount > 0 ? 1.0f : 0.0f;
    return (float) std::max (std::hypot (mainLeft.re, mainLeft.im), std::hypot (mainRight.re, mainRight.im));
}

void BodyResonance::quieten()
{
    pendingCount = 0;
    if (ringing)
        fadeSamplesLeft = quietenSamples;
}

void BodyResonance::stop()
{
    fadeSamplesLeft = 0;
    mainLeft = bloomLeft = mainRight = bloomRight = Rotor {};
    pendingCount = 0;
    ringing = false;
    samplesToCheck = checkEvery;
}
} // namespace handpan
