#include "plugin/TailLength.h"

#include "effects/StudioEffects.h"

#include <cmath>

namespace handpan
{
namespace
{
constexpr double pitchMarginSemitones = 2.5;
constexpr double finalMarginSeconds = 0.1;
} // namespace

double tailLengthSeconds (const SampleBank& bank, const std::array<double, padCount>& soundingNotes,
                          const FxSettings& effects)
{
    // A take lasts as long as it plays at its pitch: a pad tuned lower plays its takes slower.
    auto seconds = 0.0;
    for (int pad = 0; pad < padCount; ++pad)
    {
        const auto semitonesDown = originalNotes[(size_t) pad] - soundingNotes[(size_t) pad];
        const auto stretch = std::pow (2.0, (semitonesDown + pitchMarginSemitones) / 12.0);
        for (const auto& take : bank.recordings[(size_t) pad])
            seconds = std::max (seconds, (take.length / take.sampleRate) * stretch);
    }

    return seconds + StudioEffects::tailSeconds (effects) + finalMarginSeconds;
}
} // namespace handpan
