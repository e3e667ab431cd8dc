#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace handpan::detail
{
/** A stereo-linked look-ahead brickwall limiter that keeps the true (inter-sample) peak under its
    ceiling. The peak of every stretch between two samples is estimated at eight points by an
    interpolator that is exact nearly to half the rate; the gain that stretch needs is held over
    the look-ahead by a sliding minimum and smoothed by two moving averages, so the gain reaches
    every reduction along an S-curve that ends on the peak itself, with no step and no clip. The gain then
    returns to unity with the release time. Below the ceiling the gain is exactly one: the output
    is the input, delayed by the look-ahead. Nothing is allocated after prepare. */
class TruePeakLimiter
{
public:
    /** The look-ahead, and with it the latency, is this long at every sample rate. */
    static constexpr double lookAheadSeconds = 0.0015;

    TruePeakLimiter();

    /** Sizes the lines for a rate and resets. [message thread, audio stopped] */
    void prepare (double sampleRate);

    /** Clears the lines and returns the gain to unity. [audio thread] */
    void reset() noexcept;

    /** The delay from input to output in samples: floor (1.5 ms × rate). */
    int latencySamples() const noexcept { return lookAhead; }

    /** Limits both channels in place, to ceilingDb (a lane of decibels per sample) with the release
        in milliseconds (a lane too), and writes the input delayed by the latency into `delayed`,
        so that a caller can crossfade the two in time. Non-finite input samples count as silence.
        [audio thread] */
    void process (float* const* channels, float* const* delayed, int numSamples, const float* ceilingDb,
                  const float* releaseMs) noexcept;

    /** Only delays both channels by the latency, for while the limiter is switched off; the gain
        state is cleared, so that switching on starts at unity. [audio thread] */
    void delayOnly (float* const* channels, int numSamples) noexcept;

    /** The lowest gain applied since the last call (1 = no reduction), then starts again.
        [audio thread] */
    float takeLowestGain() noexcept;

    /** True once a non-finite sample reached the input since the last call. [audio thread] */
    bool takeNonFiniteInput() noexcept;

    /** The interpolator: taps per point and points per sample interval. */
    static constexpr int taps = 64;
    static constexpr int points = 8;

private:
    using Fixed = std::int64_t;
    static constexpr Fixed unity = Fixed (1) << 30;

    void clearGain() noexcept;
    float cleanInput (float x) noexcept;
    float stretchPeak (int channel) const noexcept;
    void setCeiling (float decibels) noexcept;
    void setRelease (float milliseconds) noexcept;
    float nextGain (float peak) noexcept;

    double sampleRate = 48000.0;
    int lookAhead = 0;
    int holdLength = 0; ///< samples the sliding minimum looks back over
    int firstAverage = 0, secondAverage = 0;

    /** The weights of taps k and taps - 1 - k for points 1 to points / 2 of the stretch (point p lies
        p / points after the tap before the centre), as half their sum and half their difference. */
    static constexpr int halfPoints = points / 2;
    alignas (32) std::array<std::array<float, halfPoints>, taps / 2> evenKernel {}, oddKernel {};

    // Input history for the interpolator, written twice so that the last `taps` samples always
    // lie side by side.
    std::array<std::array<float, 2 * taps>, 2> history {};
    int historyIndex = 0;

    std::array<std::vector<float>, 2> delayLine;
    int delayIndex = 0;

    float previousStretchPeak = 0.0f;

    // Sliding minimum of the needed gain: a ring of (sample count, gain) with increasing gains.
    std::vector<std::int64_t> minimumTime;
    std::vector<Fixed> minimumGain;
    int minimumFront = 0, minimumSize = 0;
    std::int64_t sampleCount = 0;

    bool gainCleared = false; ///< the gain rests at unity with every ring full of it
    double released = 1.0;    ///< the held gain on its way back to unity

    std::vector<Fixed> firstRing, secondRing;
    int firstIndex = 0, secondIndex = 0;
    Fixed firstSum = 0, secondSum = 0;

    float ceilingDecibels = 1.0e9f, ceilingGain = 1.0f;
    float releaseMilliseconds = -1.0f;
    double releaseStep = 0.0;

    float lowestGain = 1.0f;
    bool nonFinite = false;
};
} // namespace handpan::detail
