#include "engine/SympatheticResonance.h"

#include <algorithm>
#include <cmath>

namespace handpan
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float ln1000 = 6.907755f;

/** The levels of a field's fundamental, octave and compound fifth, as the takes carry them. */
constexpr std::array<float, 3> partialLevels { 1.0f, 0.42f, 0.19f };

/** 1200 log2 (i / j) for partial i of the note against mode j of the field, i and j 1 to 3. */
constexpr std::array<std::array<float, 3>, 3> partialCents { {
    { 0.0f, -1200.0f, -1901.955f },
    { 1200.0f, 0.0f, -701.955f },
    { 1901.955f, 701.955f, 0.0f },
} };

constexpr double sustainSeconds = 0.8; // a woken field rings about 5.5 s to -60 dB
constexpr double riseSeconds = 0.04;   // and takes a few tens of milliseconds to build up
constexpr float silentLevel = 1.0e-7f;
constexpr int checkEvery = 256;

float gainFromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** How well two partials meet: 1 when they coincide, a resonance a few cents wide, 0 beyond the
    reach. */
float meeting (float cents)
{
    const float distance = std::abs (cents);
    if (!(distance < SympatheticResonance::reachCents))
        return 0.0f;
    const auto response = [] (float d)
    {
        const float x = d / SympatheticResonance::halfWidthCents;
        return 1.0f / (1.0f + x * x);
    };
    const float atReach = response (SympatheticResonance::reachCents);
    return (response (distance) - atReach) / (1.0f - atReach);
}
} // namespace

float SympatheticResonance::coupling (float pitch, float fieldPitch)
{
    const float apart = 100.0f * (pitch - fieldPitch);
    float sum = 0.0f;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            sum += partialLevels[i] * meeting (apart + partialCents[i][j]);
    return sum;
}

void SympatheticResonance::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    notes.fill (-1.0f); // recomputed by the next setFields
    recompute();
    stop();
}

void SympatheticResonance::setFields (const std::array<float, padCount>& fieldNotes, float newAmount,
                                      float dampingDecay)
{
    amount = newAmount > 0.0f ? std::min (newAmount, 1.0f) : 0.0f;
    const float newDamping = dampingDecay > 0.0f && dampingDecay <= 1.0f ? dampingDecay : 1.0f;
    const bool retuned = fieldNotes != notes;
    if (!retuned && newDamping == damping)
        return;

    damping = newDamping;
    if (retuned)
    {
        notes = fieldNotes;
        for (int p = 0; p < padCount; ++p)
        {
            const double hz = 440.0 * std::pow (2.0, ((double) notes[(size_t) p] - 69.0) / 12.0);
            // Above a third of Nyquist the compound fifth would fold back: such a field stays silent.
            const bool sounds = hz * 3.0 < 0.45 * rate;
            const double angle = sounds ? twoPi * hz / rate : 0.0;
            stepCos[(size_t) p] = (float) std::cos (angle);
            stepSin[(size_t) p] = (float) std::sin (angle);
            const auto place = fieldPlacement (p);
            placeLeft[(size_t) p] = sounds ? place.left : 0.0f;
            placeRight[(size_t) p] = sounds ? place.right : 0.0f;
        }
        quieten();
    }
    recompute();
}

void SympatheticResonance::recompute()
{
    sustainDecay = (float) std::exp (-1.0 / (sustainSeconds * rate)) * damping;
    riseDecay = (float) std::exp (-1.0 / (riseSeconds * rate)) * damping;
    fadeDecay = (float) std::exp (-ln1000 / (0.025 * rate));
    for (int q = 0; q < padCount; ++q)
        fade[(size_t) q] = (fading & (1u << q)) != 0 ? fadeDecay : 1.0f;
}

void SympatheticResonance::setFading (int field, bool isFading)
{
    if (isFading)
        fading |= 1u << field;
    else
        fading &= ~(1u << field);
    fade[(size_t) field] = isFading ? fadeDecay : 1.0f;
}

void SympatheticResonance::strike (int pad, float pitch, float peakLevel)
{
    if (!(amount > 0.0f) || !(peakLevel > 0.0f) || pad < 0 || pad >= padCount)
        return;

    const float gain = peakLevel * amount * gainFromDb (fullSympathyDb);
    for (int q = 0; q < padCount; ++q)
    {
        // A struck field is the source, not a listener; a field whose modes cannot sound stays still.
        if (q == pad || stepSin[(size_t) q] == 0.0f)
            continue;
        // The square root keeps a field an octave from the note as faint a line as one that meets
        // it only at a compound fifth, a few dB apart instead of 15.
        const float wake = gain * std::sqrt (coupling (pitch, notes[(size_t) q]));
        if (!(wake > 0.0f))
            continue;
        if ((fading & (1u << q)) != 0)
        {
            sustain[(size_t) q] = rise[(size_t) q] = 0.0f; // what still rings at the old pitch gives way
            setFading (q, false);
        }
        sustain[(size_t) q] += wake;
        rise[(size_t) q] += wake;
        awake |= 1u << q;
    }
}

void SympatheticResonance::render (float& left, float& right)
{
    // Every lane, awake or not: a silent lane's envelope is 0, and one loop without branches
    // runs in a few vector instructions.
    constexpr float octave = 2.0f * partialLevels[1];
    constexpr float fifth = partialLevels[2];
    alignas (16) Lanes outLeft, outRight;
    for (size_t k = 0; k < (size_t) lanes; ++k)
    {
        const float s = sine[k], c = cosine[k];
        // sin 2x = 2 sin x cos x, sin 3x = sin x (3 - 4 sin² x)
        const float y = (sustain[k] - rise[k]) * s * (1.0f + octave * c + fifth * (3.0f - 4.0f * s * s));
        outLeft[k] = y * placeLeft[k];
        outRight[k] = y * placeRight[k];
        sine[k] = c * stepSin[k] + s * stepCos[k];
        cosine[k] = c * stepCos[k] - s * stepSin[k];
        sustain[k] *= sustainDecay * fade[k];
        rise[k] *= riseDecay * fade[k];
    }
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (size_t k = 0; k < (size_t) padCount; ++k)
    {
        sumLeft += outLeft[k];
        sumRight += outRight[k];
    }
    left += sumLeft;
    right += sumRight;

    if (fadeSamplesLeft > 0 && --fadeSamplesLeft == 0)
    {
        for (int q = 0; q < padCount; ++q)
            if ((fading & (1u << q)) != 0)
            {
                sustain[(size_t) q] = rise[(size_t) q] = 0.0f;
                awake &= ~(1u << q);
                setFading (q, false);
            }
    }

    if (--samplesToCheck <= 0)
    {
        samplesToCheck = checkEvery;
        for (size_t q = 0; q < (size_t) padCount; ++q)
        {
            // Keeps the rotor on the unit circle against rounding.
            const float radius = cosine[q] * cosine[q] + sine[q] * sine[q];
            const float correction = 1.5f - 0.5f * radius;
            cosine[q] *= correction;
            sine[q] *= correction;
            if (std::abs (sustain[q]) + std::abs (rise[q]) < silentLevel)
            {
                sustain[q] = rise[q] = 0.0f;
                awake &= ~(1u << q);
            }
        }
    }
}

float SympatheticResonance::level() const noexcept
{
    float loudest = 0.0f;
    for (size_t q = 0; q < (size_t) padCount; ++q)
        loudest = std::max (loudest, std::abs (sustain[q] - rise[q]));
    return loudest;
}

void SympatheticResonance::quieten()
{
    for (int q = 0; q < padCount; ++q)
        setFading (q, (awake & (1u << q)) != 0);
    fadeSamplesLeft = fading != 0 ? (int) (0.025 * rate) : 0;
}

void SympatheticResonance::stop()
{
    sustain.fill (0.0f);
    rise.fill (0.0f);
    cosine.fill (1.0f);
    sine.fill (0.0f);
    awake = 0;
    fading = 0;
    fade.fill (1.0f);
    fadeSamplesLeft = 0;
    samplesToCheck = checkEvery;
}
} // namespace handpan
