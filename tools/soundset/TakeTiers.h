#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace handpan::soundset
{
/** Frames every tier keeps before the one at its first take frame and after the one at its last,
    so that the instrument's reader may look past both (the bank's framesBefore and framesAfter). */
constexpr int tierFramesBefore = 8;
constexpr int tierFramesAfter = 16;

/** A tier's content must fall this far under the take's peak before the next, slower one takes
    over: below the 16-bit steps of a take that peaks at full scale. */
constexpr double tierFloorDb = -100.0;

/** The attack always stays at the full rate for at least this long. */
constexpr double fullRateAttackSeconds = 0.15;

/** One stretch of a take kept at 1 / 2^shift of its rate: 16-bit frames, two channels interleaved,
    from tier frame (from >> shift) - tierFramesBefore to tierFramesAfter frames from the tier
    frame of until (rounded up) on, so that frames.size() / 2 == storedFrames(). */
struct Tier
{
    int shift = 0;
    int from = 0;
    int until = 0;
    std::vector<std::int16_t> frames;

    int storedFrames() const noexcept
    {
        return ((until + (1 << shift) - 1) >> shift) - (from >> shift) + tierFramesBefore + tierFramesAfter;
    }
};

/** A take split into tiers, quantised to 16 bits with one scale for all of them. */
struct TieredTake
{
    int length = 0;
    float scale = 1.0f / 32767.0f; ///< the attack's peak (first quarter second) / 32767
    std::vector<Tier> tiers;
};

/** The linear-phase low-pass before each halving of the rate (odd length, centred): flat to
    0.1125 of the input rate within 0.001 dB, at least 100 dB down from 0.25 of it. */
const std::vector<double>& halvingFilter();

/** Splits a take (one or two channels, 44.1 kHz) into up to three tiers: the full rate until the
    content above 0.1125 of the rate has fallen below tierFloorDb for good (never before
    fullRateAttackSeconds, at a multiple of 4), then half the rate until the content above
    0.05625 of the full rate has, then a quarter. A tier that would be empty is left out.
    Tier frame i of a tier with shift s is the band-limited take at take frame i << s.
    Deterministic. */
TieredTake splitIntoTiers (const juce::AudioBuffer<float>& take);
} // namespace handpan::soundset
