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
        if (i != previous &&
            (nearest < 0 || std::abs (takes[(size_t) i].strength - strength) <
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
