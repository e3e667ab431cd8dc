#pragma once

#include "engine/SampleBank.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace handpan
{
/** Which take of a tone field a strike plays.

    When every take of the field knows the strike strength it was rendered at, the strike plays
    one of the takes of the layer nearest its own strength (the takes rendered within a small
    ratio of each other), never the field's previous take: a soft key plays a soft take, a hard
    key a hard one, and alternates take turns. A field whose takes lack strengths keeps the plain
    rule: any take but the previous one, at random. */
struct TakeChoice
{
    /** Takes whose strengths differ by less than this ratio belong to one layer. */
    static constexpr float layerRatio = 1.25f;

    /** The takes a strike may play: those within layerRatio of centre, except the previous take. */
    struct Layer
    {
        float centre = 0.0f;
        int size = 0;
    };

    /** The take index for a strike of the given strength (0 to 1) after the previous take
        (-1 = none). draw() returns a uniform number in [0, 1); it is called once, or twice by the
        plain rule when the first pick repeats the previous take. takes is any list of recordings
        with size() and [] (a field's takes, or the takes of one technique); it must not be empty.
        [audio thread] */
    template <typename Takes, typename Draw>
    static int choose (const Takes& takes, float strength, int previous, Draw&& draw)
    {
        const int count = (int) takes.size();
        if (!hasStrengths (takes))
        {
            // Products in double: in float, r × n can round up to n and repeat the previous take.
            int take = std::min ((int) std::floor ((double) draw() * count), count - 1);
            if (count >= 2 && take == previous)
                take = (take + (int) std::floor ((double) draw() * (count - 1)) + 1) % count;
            return take;
        }

        const auto layer = layerFor (takes, strength, previous);
        const int pick = std::min ((int) std::floor ((double) draw() * layer.size), layer.size - 1);
        return nthOfLayer (takes, layer, previous, pick);
    }

    /** The strength whose takes play at today's level: the default strike at full velocity. */
    static constexpr float referenceStrength = 0.8f;
    /** How the level of a field's takes grows with the strength they were rendered at: the
        shipped takes' RMS over their first 0.74 s rises as strength^0.56 (about 7 dB from 0.2 to
        0.8; their peaks, led by the attack, rise faster). */
    static constexpr float loudnessExponent = 0.56f;

    /** Gain that brings the take to the level of the reference strike, so that the velocity
        curve alone decides the loudness. A field without strengths brings every take's peak to
        0.55; a layered field brings its reference layer's mean peak to 0.55 and corrects every
        other take by its strength (at most 12 dB up), keeping the alternates' own small
        differences. [any thread] */
    template <typename Takes>
    static float normalisation (const Takes& takes, int take) noexcept
    {
        const auto& chosen = takes[(size_t) take];
        if (!hasStrengths (takes))
            return std::min (0.55f / std::max (chosen.peak, 0.1f), 3.0f);

        // A take's own peak would turn the brighter alternates down: their attack leads the peak.
        const auto reference = layerFor (takes, referenceStrength, -1);
        float peakSum = 0.0f, strengthSum = 0.0f;
        for (int i = 0; i < (int) takes.size(); ++i)
            if (const auto& t = takes[(size_t) i]; inLayer (t.strength, reference.centre))
            {
                peakSum += t.peak;
                strengthSum += t.strength;
            }
        const float referencePeak = peakSum / (float) reference.size;
        const float referenceLayer = strengthSum / (float) reference.size;
        // At most 12 dB up: a manifest that gives a take a tiny strength must not blast it.
        return std::min (0.55f / std::max (referencePeak, 0.1f), 3.0f) *
               std::min (std::pow (referenceLayer / chosen.strength, loudnessExponent), 4.0f);
    }

    /** Every take has a strength above 0. [any thread] */
    template <typename Takes>
    static bool hasStrengths (const Takes& takes) noexcept
    {
        for (int i = 0; i < (int) takes.size(); ++i)
            if (!(takes[(size_t) i].strength > 0.0f))
                return false;
        return takes.size() > 0;
    }

    /** The layer nearest strength that holds a take other than previous; with a single take,
        that take. [any thread] */
    template <typename Takes>
    static Layer layerFor (const Takes& takes, float strength, int previous) noexcept
    {
        const int count = (int) takes.size();
        if (count == 1)
            return { takes[0].strength, 1 };

        // The nearest take other than the previous one names the layer; its alternates join it.
        int nearest = -1;
        for (int i = 0; i < count; ++i)
            if (i != previous && (nearest < 0 || std::abs (takes[(size_t) i].strength - strength) <
                                                     std::abs (takes[(size_t) nearest].strength - strength)))
                nearest = i;

        Layer layer { takes[(size_t) nearest].strength, 0 };
        for (int i = 0; i < count; ++i)
            if (i != previous && inLayer (takes[(size_t) i].strength, layer.centre))
                ++layer.size;
        return layer;
    }

    /** Index of the pick-th take (0-based) of the layer. [any thread] */
    template <typename Takes>
    static int nthOfLayer (const Takes& takes, Layer layer, int previous, int pick) noexcept
    {
        const int count = (int) takes.size();
        if (count == 1)
            return 0;
        for (int i = 0; i < count; ++i)
            if (i != previous && inLayer (takes[(size_t) i].strength, layer.centre) && pick-- == 0)
                return i;
        return 0; // unreachable: the layer holds layer.size such takes
    }

    /** strength lies within layerRatio of centre. [any thread] */
    static bool inLayer (float strength, float centre) noexcept
    {
        return strength < centre * layerRatio && centre < strength * layerRatio;
    }
};
} // namespace handpan
