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

float SympatheticResonance::coupling (int pitch, int fieldNote)
{
    const float apart = 100.0f * (float) (pitch - fieldNote);
    float sum = 0.0f;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            sum += partialLevels[i] * meeting (apart + partialCents[i][j]);
    return sum;
}

void SympatheticResonance::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (auto& field : fields)
        field.note = -1; // recomputed by the next setFields
    recompute();
    stop();
}

void SympatheticResonance::setFields (const std::array<int, padCount>& fieldNotes, float newAmount,
                                      float dampingDecay)
{
    amount = newAmount > 0.0f ? std::min (newAmount, 1.0f) : 0.0f;
    const float newDamping = dampingDecay > 0.0f && dampingDecay <= 1.0f ? dampingDecay : 1.0f;
    bool retuned = false;
    for (int p = 0; p < padCount; ++p)
        retuned = retuned || fields[(size_t) p].note != fieldNotes[(size_t) p];
    if (!retuned && newDamping == damping)
        return;

    damping = newDamping;
    if (retuned)
    {
        for (int p = 0; p < padCount; ++p)
        {
            auto& field = fields[(size_t) p];
            field.note = fieldNotes[(size_t) p];
            const double hz = 440.0 * std::pow (2.0, (field.note - 69) / 12.0);
            // Above a third of Nyquist the compound fifth would fold back: such a field stays silent.
            const double angle = hz * 3.0 < 0.45 * rate ? twoPi * hz / rate : 0.0;
            field.stepCos = std::cos (angle);
            field.stepSin = std::sin (angle);
            field.place = fieldPlacement (p);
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
}

void SympatheticResonance::strike (int pad, int pitch, float peakLevel)
{
    if (!(amount > 0.0f) || !(peakLevel > 0.0f) || pad < 0 || pad >= padCount)
        return;

    const float gain = peakLevel * amount * gainFromDb (fullSympathyDb);
    for (int q = 0; q < padCount; ++q)
    {
        auto& field = fields[(size_t) q];
        // A struck field is the source, not a listener; a field whose modes cannot sound stays still.
        if (q == pad || field.stepSin == 0.0)
            continue;
        const float wake = gain * coupling (pitch, field.note);
        if (!(wake > 0.0f))
            continue;
        if ((fading & (1u << q)) != 0)
        {
            field.sustain = field.rise = 0.0f; // what still rings at the old pitch gives way
            fading &= ~(1u << q);
        }
        field.sustain += wake;
        field.rise += wake;
        awake |= 1u << q;
    }
    samplesToCheck = checkEvery;
}

void SympatheticResonance::render (float& left, float& right)
{
    const bool check = --samplesToCheck <= 0;
    if (check)
        samplesToCheck = checkEvery;

    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int q = 0; q < padCount; ++q)
    {
        if ((awake & (1u << q)) == 0)
            continue;
        auto& field = fields[(size_t) q];
        const auto s = (float) field.sine;
        const auto c = (float) field.cosine;
        const float envelope = field.sustain - field.rise;
        // sin 2x = 2 sin x cos x, sin 3x = sin x (3 - 4 sin² x)
        const float y =
            envelope * (s + partialLevels[1] * 2.0f * s * c + partialLevels[2] * s * (3.0f - 4.0f * s * s));
        sumLeft += y * field.place.left;
        sumRight += y * field.place.right;

        const double sine = field.cosine * field.stepSin + field.sine * field.stepCos;
        field.cosine = field.cosine * field.stepCos - field.sine * field.stepSin;
        field.sine = sine;
        const float factor = (fading & (1u << q)) != 0 ? fadeDecay : 1.0f;
        field.sustain *= sustainDecay * factor;
        field.rise *= riseDecay * factor;

        if (check)
        {
            // Keeps the rotor on the unit circle against rounding.
            const double radius = field.cosine * field.cosine + field.sine * field.sine;
            const double correction = 1.5 - 0.5 * radius;
            field.cosine *= correction;
            field.sine *= correction;
            if (std::abs (field.sustain) + std::abs (field.rise) < silentLevel)
            {
                field.sustain = field.rise = 0.0f;
                awake &= ~(1u << q);
            }
        }
    }
    left += sumLeft;
    right += sumRight;

    if (fadeSamplesLeft > 0 && --fadeSamplesLeft == 0)
    {
        for (int q = 0; q < padCount; ++q)
            if ((fading & (1u << q)) != 0)
                fields[(size_t) q].sustain = fields[(size_t) q].rise = 0.0f;
        awake &= ~fading;
        fading = 0;
    }
}

float SympatheticResonance::level() const noexcept
{
    float loudest = 0.0f;
    for (int q = 0; q < padCount; ++q)
        if ((awake & (1u << q)) != 0)
            loudest = std::max (loudest, std::abs (fields[(size_t) q].sustain - fields[(size_t) q].rise));
    return loudest;
}

void SympatheticResonance::quieten()
{
    fading = awake;
    fadeSamplesLeft = fading != 0 ? (int) (0.025 * rate) : 0;
}

void SympatheticResonance::stop()
{
    for (auto& field : fields)
    {
        field.sustain = field.rise = 0.0f;
        field.cosine = 1.0;
        field.sine = 0.0;
    }
    awake = 0;
    fading = 0;
    fadeSamplesLeft = 0;
    samplesToCheck = checkEvery;
}
} // namespace handpan
