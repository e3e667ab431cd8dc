#pragma once

#include "effects/FxModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace handpan::detail
{
/** The per-sample control values of one chunk: a linear 40 ms smoother per effect row and, for each
    row, a lane of the smoothed values already converted to the form the stages use (one-pole
    coefficients for frequencies, linear gains for decibels, the plain value otherwise). */
class ParameterLanes
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Sizes the lanes and sets every smoother to its row's value without a ramp. [message thread] */
    void prepare (double sampleRate, int blockSize, const FxSettings& settings);

    /** Ramps every row towards the record's value. [audio thread] */
    void setTargets (const FxSettings& settings) noexcept;

    /** Advances every smoother by n steps and stores the converted values. A row that is not
        ramping is converted once and copied. [audio thread] */
    void fill (int numSamples) noexcept;

    /** Idle path: fills only the "modRate" lane (the LFO keeps turning while silent) and skips every
        other smoother by n steps. [audio thread] */
    void advanceIdle (int numSamples) noexcept;

    /** True when the row's lane holds exactly 0 over the whole current chunk of n samples: its
        smoother rests there, with no glide in progress. [audio thread] */
    bool restsAtZero (int row, int numSamples) const noexcept
    {
        const auto& held = heldLanes[(size_t) row];
        return held.samples >= numSamples && held.value == 0.0f;
    }

    /** The lane of a row for the current chunk. [audio thread] */
    const float* operator[] (int row) const noexcept
    {
        return lanes.data() + (size_t) row * (size_t) blockSize;
    }

private:
    float convert (int row, float value) const noexcept;
    void fillRow (int row, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int blockSize = 0;
    std::array<Smoother, fxParameterCount> smoothers;
    std::vector<float> lanes;

    /** A lane whose first `samples` values all equal `value`. */
    struct HeldLane
    {
        float value = 0.0f;
        int samples = 0;
    };
    std::array<HeldLane, fxParameterCount> heldLanes {};
};

/** Sets a smoother's target unless it is approximately the current one (relative float epsilon),
    as the framework does from version 8 on. [audio thread] */
void setSmootherTarget (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother,
                        float target) noexcept;
} // namespace handpan::detail
