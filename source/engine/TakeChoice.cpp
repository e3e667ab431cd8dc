#include "engine/TakeChoice.h"

namespace handpan
{
bool TakeChoice::hasStrengths (const std::vector<Recording>& takes) noexcept
{
    for (const auto& take : takes)
        if (!(take.strength > 0.0f))
            return false;
    return !takes.empty();
}

float TakeChoice::normalisation (const std::vector<Recording>& takes, int take) noexcept
{
    const auto& chosen = takes[(size_t) take];
    if (!hasStrengths (takes))
        return std::min (0.55f / std::max (chosen.peak, 0.1f), 3.0f);

    // A take's own peak would turn the brighter alternates down: their attack leads the peak.
    const auto reference = layerFor (takes, referenceStrength, -1);
    float peakSum = 0.0f, strengthSum = 0.0f;
    for (const auto& t : takes)
        if (inLayer (t.strength, reference.centre))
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

bool TakeChoice::inLayer (float strength, float centre) noexcept
{
    return strength < centre * layerRatio && centre < strength * layerRatio;
}

TakeChoice::Layer TakeChoice::layerFor (const std::vector<Recording>& takes, float strength,
                                        int previous) noexcept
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

int TakeChoice::nthOfLayer (const std::vector<Recording>& takes, Layer layer, int previous, int pick) noexcept
{
    const int count = (int) takes.size();
    if (count == 1)
        return 0;
    for (int i = 0; i < count; ++i)
        if (i != previous && inLayer (takes[(size_t) i].strength, layer.centre) && pick-- == 0)
            return i;
    return 0; // unreachable: the layer holds layer.size such takes
}
} // namespace handpan
