#pragma once

#include "effects/DelayStage.h"
#include "effects/DriveStage.h"
#include "effects/FractionalDelayLine.h"
#include "effects/FxModel.h"
#include "effects/ModulationStage.h"
#include "effects/ParameterLanes.h"
#include "effects/ReverbStage.h"
#include "effects/ToneStage.h"
#include "effects/TruePeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace handpan
{
/** The stereo studio effects after the voice engine: Tone, Comp, four-times oversampled Drive,
    Mod, Delay, Reverb and the Output stage with its true-peak limiter. Every control is smoothed
    per sample, switches and characters crossfade, and the dry and pre-drive signals are delayed by
    the oversampler's latency so that every blend is time-aligned. A page whose Dry / Wet rests at
    0 is not computed. All memory is sized in prepare. */
class StudioEffects
{
public:
    StudioEffects();

    /** Sizes everything for a rate and the longest chunk, applies the settings and resets.
        [message thread, audio stopped] */
    void prepare (double sampleRate, int maximumBlockSize, const FxSettings& settings);

    /** Takes the block's settings; an unchanged record returns at once. [audio thread] */
    void setSettings (const FxSettings& settings) noexcept;

    /** Processes the first two channels in place; a negative numSamples means to the end of the
        buffer. Blocks longer than the prepared maximum run as several chunks. [audio thread] */
    void process (juce::AudioBuffer<float>& buffer, int startSample = 0, int numSamples = -1) noexcept;

    /** Clears every line, filter, envelope and the oversampler; the smoothers keep their values.
        [audio thread or message thread, never during process] */
    void reset() noexcept;

    /** Seconds of reverb and echo that follow the last input, for the host, from the applied
        settings. [audio thread, or while audio is stopped] */
    double tail() const noexcept { return tailSeconds (settings); }

    /** The same rule for any settings record, for callers on other threads that build their own
        record from the parameters. [any thread] */
    static double tailSeconds (const FxSettings& settings) noexcept;

    /** The chain's latency in samples (the oversampler's and the limiter's look-ahead, whether
        the limiter is on or off), to report with setLatencySamples. [message thread, after prepare] */
    int latencySamples() const noexcept { return latency; }

    /** The lowest gain the limiter applied since the last call (1: no reduction). [audio thread] */
    float takeLimiterGain() noexcept { return limiter.takeLowestGain(); }

    /** True once a non-finite sample reached the output stage since the last call: it left as
        silence, and whatever produced it should start afresh. [audio thread] */
    bool takeNonFiniteInput() noexcept { return limiter.takeNonFiniteInput(); }

    /** True while the input has been digital silence since the last reset. [audio thread] */
    bool isIdle() const noexcept { return idle; }

    /** The reverb network's current line length (samples) and loop gain. [audio thread] */
    float reverbLineLength (int line) const noexcept { return reverbStage.lineLength (line); }
    float reverbLineGain (int line) const noexcept { return reverbStage.lineGain (line); }

    /** Where the delay-time glide is heading, in samples. [audio thread] */
    float delayTimeSamples() const noexcept { return delayStage.targetDelaySamples(); }

private:
    using Smoother = detail::ParameterLanes::Smoother;

    using StageSet = std::array<bool, fxPageCount>;

    void chunk (juce::dsp::AudioBlock<float>& block) noexcept;
    void advanceEmpty (juce::dsp::AudioBlock<float>& block) noexcept;
    StageSet runningStages (int numSamples) noexcept;
    void clearStage (FxPage page) noexcept;
    void firstPass (float* const* channels, int numSamples, const StageSet& runs) noexcept;
    void drive (juce::dsp::AudioBlock<float>& block, float* const* channels, int numSamples,
                bool runs) noexcept;
    void timeEffects (float* const* channels, int numSamples, const StageSet& runs) noexcept;
    void outputStage (float* const* channels, int numSamples) noexcept;
    bool mixRestsAtZero (FxPage page, int numSamples) const noexcept;
    void limit (float* const* channels, int numSamples, bool runs) noexcept;

    Smoother& enableSmoother (FxPage page) noexcept { return enableSmoothers[(size_t) page]; }

    double sampleRate = 48000.0;
    int blockSize = 0;
    int latency = 0;      ///< of the whole chain
    int driveLatency = 0; ///< of the oversampler, which the dry and pre-drive signals wait for
    FxSettings settings;
    bool settingsApplied = false;
    bool idle = true;

    // A stage whose switch is off and whose crossfade has ended, or whose Dry / Wet rests at 0, is
    // not computed. Its state is cleared as it stops, so starting it again fades it in from
    // silence, not from an old tail.
    StageSet stageRunning {};
    StageSet restartingFromClear {}; ///< the stage's input fades in with its switch

    detail::ParameterLanes lanes;
    std::array<Smoother, fxPageCount> enableSmoothers;

    juce::AudioBuffer<float> dryBuffer, preDriveBuffer, preLimiterBuffer;
    juce::dsp::Oversampling<float> oversampling;
    juce::dsp::Compressor<float> compressor;
    detail::TruePeakLimiter limiter;
    std::array<detail::FractionalDelayLine, 2> dryAlign, preDriveAlign;

    detail::ToneStage toneStage;
    detail::DriveStage driveStage;
    detail::ModulationStage modulationStage;
    detail::DelayStage delayStage;
    detail::ReverbStage reverbStage;

    // DC blocker y = A * y_previous + x - x_previous, A = exp(-2 pi 5 Hz / rate).
    float dcCoefficient = 0.0f;
    std::array<float, 2> dcInput {}, dcOutput {};
};
} // namespace handpan
