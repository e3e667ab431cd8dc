#include "effects/FractionalDelayLine.h"

#include <algorithm>
#include <cmath>

namespace handpan::detail
{
void FractionalDelayLine::prepare (int lengthInSamples)
{
    buffer.assign ((size_t) std::max (0, lengthInSamples), 0.0f);
    writeIndex = 0;
}

void FractionalDelayLine::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

float FractionalDelayLine::read (float delay) const noexcept
{
    const auto size = (int) buffer.size();
    if (size == 0)
        return 0.0f;

    const auto clamped = std::max (1.0f, std::min (delay, (float) (size - 2)));

    // The position is formed in double: a float cannot hold a fraction next to an index of a
    // few hundred thousand samples.
    const auto position = (double) writeIndex - (double) clamped;
    const auto floorPosition = std::floor (position);
    const auto fraction = (float) (position - floorPosition);

    auto index = (int) floorPosition;
    if (index < 0)
        index += size;
    auto next = index + 1;
    if (next >= size)
        next = 0;

    const auto a = buffer[(size_t) index];
    const auto b = buffer[(size_t) next];
    return a + (b - a) * fraction;
}

void FractionalDelayLine::advance (int numSamples) noexcept
{
    const auto size = (int) buffer.size();
    if (size > 0 && numSamples > 0)
        writeIndex = (int) (((long long) writeIndex + numSamples) % size);
}
} // namespace handpan::detail
