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

    /** The take index for a strike of the given strength (0 to 1) after the previous take
        (-1 = none). draw() returns a uniform number in [0, 1); it is called once, or twice by the
        plain rule when the first pick repeats the previous take. takes must not be empty.
        [audio thread] */
    template <typename Draw>
    static int choose (const std::vector<Recording>& takes, float strength, int previous, Draw&& draw)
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
    static float normalisation (const std::vector<Recording>& takes, int take) noexcept;

    /** Every take has a strength above 0. [any thread] */
    static bool hasStrengths (const std::vector<Recording>& takes) noexcept;

    /** The takes a strike may play: those within layerRatio of centre, except the previous take. */
    struct Layer
    {
        float centre = 0.0f;
        int size = 0;
    };

    /** The layer nearest strength that holds a take other than previous; with a single take,
        that take. [any thread] */
    static Layer layerFor (const std::vector<Recording>& takes, float strength, int previous) noexcept;

    /** Index of the pick-th take (0-based) of the layer. [any thread] */
    static int nthOfLayer (const std::vector<Recording>& takes, Layer layer, int previous, int pick) noexcept;

    /** strength lies within layerRatio of centre. [any thread] */
    static bool inLayer (float strength, float centre) noexcept;
};
} // namespace handpan
