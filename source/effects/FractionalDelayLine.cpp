/*
 * Sizes, clears and advances the circular buffer behind the effects' delays.
 */
#include "effects/FractionalDelayLine.h"

#include <algorithm>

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

void FractionalDelayLine::advance (int numSamples) noexcept
{
    const auto size = (int) buffer.size();
    // An empty line would divide by zero; the wide sum cannot overflow. Size 10, index 8, advance
    // 5 gives 3.
    if (size > 0 && numSamples > 0)
        writeIndex = (int) (((long long) writeIndex + numSamples) % size);
}
} // namespace handpan::detail
