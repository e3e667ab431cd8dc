#pragma once

#include "effects/FractionalDelayLine.h"
#include "effects/OnePole.h"
#include "effects/ParameterLanes.h"

#include <array>

namespace handpan
{
/** The delay time in seconds the record asks for: "Time" in free mode, otherwise the note value
    at the record's tempo held to 30..300 BPM. [any thread] */
double delayTimeSeconds (const FxSettings& settings) noexcept;
} // namespace handpan

namespace handpan::detail
{
/** Delay page: a stereo delay with tempo sync, a band-limited and softly saturated ("Tape colour")
    echo path and a crossfeed that turns it into a ping-pong. */
class DelayStage
{
public:
    /** Sizes the 4.1 s lines. [message thread] */
    void prepare (double sampleRate, const FxSettings& settings);
    /** Retargets the delay-time glide. [audio thread] */
    void setSettings (const FxSettings& settings) noexcept;
    /** [audio thread] */
    void reset() noexcept;
    /** [audio thread] */
    void advanceIdle (int numSamples) noexcept;

    /** fadeInput: the stage restarts from its cleared state, so its input fades in with the
        switch and its lines never store a step. [audio thread] */
    void process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                  ParameterLanes::Smoother& enable, bool fadeInput) noexcept;

    /** Where the delay-time glide is heading, in samples. [audio thread] */
    float targetDelaySamples() const noexcept { return timeSmoother.getTargetValue(); }

private:
    struct Channel
    {
        OnePoleLowPass highCut, lowCut;
    };

    double sampleRate = 48000.0;
    std::array<FractionalDelayLine, 2> delayLines;
    std::array<Channel, 2> channelState;
    ParameterLanes::Smoother timeSmoother;
};
} // namespace handpan::detail
