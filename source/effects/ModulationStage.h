#pragma once

#include "effects/FractionalDelayLine.h"
#include "effects/ParameterLanes.h"

#include <array>

namespace handpan::detail
{
/** Mod page: a chorus tap, a flanger tap and a six-stage phaser computed on every sample and
    morphed by the smoothed character, with one LFO shared by both channels. */
class ModulationStage
{
public:
    /** Sizes the 80 ms tap lines. [message thread] */
    void prepare (double sampleRate, const FxSettings& settings);
    /** Retargets the character crossfade. [audio thread] */
    void setSettings (const FxSettings& settings) noexcept;
    /** [audio thread] */
    void reset() noexcept;
    /** Idle path: moves the lines on and keeps the LFO turning at the lane's rate. [audio thread] */
    void advanceIdle (int numSamples, const float* rateLane) noexcept;

    /** fadeInput: the stage restarts from its cleared state, so its input fades in with the
        switch and its lines never store a step. [audio thread] */
    void process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                  ParameterLanes::Smoother& enable, bool fadeInput) noexcept;

    /** The LFO phase in radians, 0..2 pi. [audio thread] */
    double phase() const noexcept { return lfoPhase; }

private:
    void advancePhase (float rateHz) noexcept;
    template <bool withPhaser>
    void run (float* const* channels, int numSamples, const ParameterLanes& lanes,
              ParameterLanes::Smoother& enable, bool fadeInput) noexcept;

    struct AllpassStage
    {
        float input = 0.0f, output = 0.0f;
    };

    struct Channel
    {
        std::array<AllpassStage, 6> allpass;
        float feedback = 0.0f;
    };

    double sampleRate = 48000.0;
    std::array<FractionalDelayLine, 2> modLines;
    std::array<Channel, 2> channelState;
    ParameterLanes::Smoother characterSmoother;
    double lfoPhase = 0.0;
    bool phaserRunning = false;

    float cachedCentre = -1.0f, cachedPhaserBase = 0.0f;
};
} // namespace handpan::detail
