#pragma once

#include "effects/FeedbackNetwork.h"
#include "effects/FractionalDelayLine.h"
#include "effects/OnePole.h"
#include "effects/ParameterLanes.h"

#include <array>

namespace handpan::detail
{
/** Reverb page: pre-delay, four input allpass diffusers and an eight-line feedback delay network
    with a Householder-type matrix, per-line damping and character-dependent line lengths that
    glide over 80 ms. */
class ReverbStage
{
public:
    static constexpr int lineCount = 8;

    /** Sizes every line. [message thread] */
    void prepare (double sampleRate, const FxSettings& settings);
    /** Retargets the character crossfade and the line lengths and gains. [audio thread] */
    void setSettings (const FxSettings& settings) noexcept;
    /** Lets the line lengths and gains reach their targets at once. [audio thread] */
    void jumpToTargets() noexcept;
    /** [audio thread] */
    void reset() noexcept;
    /** [audio thread] */
    void advanceIdle (int numSamples) noexcept;

    /** fadeInput: the stage restarts from its cleared state, so its input fades in with the
        switch and its lines never store a step. [audio thread] */
    void process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                  ParameterLanes::Smoother& enable, bool fadeInput) noexcept;

    /** The current length of a network line in samples, and its loop gain. [audio thread] */
    float lineLength (int line) const noexcept { return lengthSmoothers[(size_t) line].getCurrentValue(); }
    float lineGain (int line) const noexcept { return gainSmoothers[(size_t) line].getCurrentValue(); }

private:
    float diffuse (FractionalDelayLine& line, FractionalDelayLine::Tap tap, float input) noexcept;

    struct Channel
    {
        OnePoleLowPass highCut, lowCut;
    };

    double sampleRate = 48000.0;
    std::array<FractionalDelayLine, 2> preDelayLines;
    std::array<FractionalDelayLine, 4> diffusers;
    std::array<FractionalDelayLine, lineCount> reverbLines;
    std::array<float, lineCount> damping {}; ///< the lines' damping low-pass states
    std::array<Channel, 2> channelState;
    std::array<FractionalDelayLine::Tap, 4> diffuserTaps {};

    ParameterLanes::Smoother characterSmoother;
    std::array<ParameterLanes::Smoother, lineCount> lengthSmoothers, gainSmoothers;
};
} // namespace handpan::detail
