#pragma once

#include "effects/OnePole.h"
#include "effects/ParameterLanes.h"

#include <array>

namespace handpan::detail
{
/** Tone page: low cut, bass shelf, fixed "Air" shelf at 4.5 kHz and high cut, four one-pole
    sections per channel, blended with the page's dry/wet. */
class ToneStage
{
public:
    /** [message thread] */
    void prepare (double sampleRate) noexcept;
    /** [audio thread] */
    void reset() noexcept;

    /** Processes both channels of a chunk in place. [audio thread] */
    void process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                  ParameterLanes::Smoother& enable) noexcept;

private:
    struct Channel
    {
        OnePoleLowPass lowCut, bass, air, highCut;
    };

    std::array<Channel, 2> channelState;
    float airCoefficient = 0.0f;
};
} // namespace handpan::detail
