/*
 * Runs a stereo echo whose delay time is free or tied to the tempo. prepare must come first, since
 * it sizes the lines; setSettings then steers a glide that process turns into a read position. For
 * each sample process reads both lines, filters and saturates the echoes, writes input plus
 * feedback back, and mixes the result over the dry signal.
 */
#include "effects/DelayStage.h"

#include "effects/FastMath.h"

#include <algorithm>
#include <cmath>

namespace handpan
{
namespace
{
// Beats per echo for each "delaySync" choice; 0 is "Free time".
constexpr double syncBeats[] = { 0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 };
} // namespace

double delayTimeSeconds (const FxSettings& settings) noexcept
{
    if (settings.delaySync == 0)
        return settings.values[fx::delayTime] / 1000.0;

    // Out-of-range choices use the nearest table entry. Choice 3 at 120 BPM gives 0.75 * 60 / 120
    // = 0.375 s.
    const auto beats = syncBeats[std::clamp (settings.delaySync, 0, 6)];
    return beats * 60.0 / std::clamp (settings.tempo, 30.0, 300.0);
}
} // namespace handpan

namespace handpan::detail
{
void DelayStage::prepare (double newSampleRate, const FxSettings& settings)
{
    sampleRate = newSampleRate;
    // The longest synced echo, 2 beats at 30 BPM, is 4 s, so it fits.
    for (auto& line : delayLines)
        line.prepare (std::max (0, (int) (sampleRate * 4.1)) + 4);

    timeSmoother.reset ((int) std::floor (0.05 * sampleRate));
    timeSmoother.setCurrentAndTargetValue ((float) (settings.values[fx::delayTime] * 0.001 * sampleRate));
}

void DelayStage::setSettings (const FxSettings& settings) noexcept
{
    setSmootherTarget (timeSmoother, (float) (delayTimeSeconds (settings) * sampleRate));
}

void DelayStage::reset() noexcept
{
    for (auto& line : delayLines)
        line.reset();
    channelState = {};
}

void DelayStage::advanceIdle (int numSamples) noexcept
{
    // Write positions and glide move on as if process had run; the stored audio stays.
    for (auto& line : delayLines)
        line.advance (numSamples);
    timeSmoother.skip (numSamples);
}

void DelayStage::process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                          ParameterLanes::Smoother& enable, bool fadeInput) noexcept
{
    const auto* mix = lanes[fx::delay];
    const auto* feedbackPercent = lanes[fx::feedback];
    const auto* crossfeedPercent = lanes[fx::crossfeed];
    const auto* lowCut = lanes[fx::delayLow];
    const auto* highCut = lanes[fx::delayHigh];
    const auto* colour = lanes[fx::delayColour];
    const auto* widthPercent = lanes[fx::delayWidth];

    auto* left = channels[0];
    auto* right = channels[1];

    // Both lines have the same length, so one tap serves both; it moves only while the time glides.
    const auto gliding = timeSmoother.isSmoothing();
    auto tap = delayLines[0].tapFor (timeSmoother.getCurrentValue());

    for (int i = 0; i < numSamples; ++i)
    {
        if (gliding)
            tap = delayLines[0].tapFor (timeSmoother.getNextValue());
        const auto enabled = enable.getNextValue();
        const auto wet = mix[i] * 0.01f * enabled;
        const auto feed = fadeInput ? enabled : 1.0f;
        const auto cf = crossfeedPercent[i] * 0.01f;
        const auto fb = feedbackPercent[i] * 0.01f;
        const auto drive = 1.0f + 0.03f * colour[i];

        float echo[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& state = channelState[(size_t) ch];
            const auto echoTap = delayLines[(size_t) ch].read (tap);
            const auto h = state.highCut.process (echoTap, highCut[i]);
            const auto l = state.lowCut.process (h, lowCut[i]);
            // Dividing by drive keeps quiet echoes at their level while loud ones are held to
            // about 1 / drive: colour 100 gives drive 4 and a ceiling near 0.25.
            echo[ch] = fastTanh ((h - l) * drive) / drive;
        }

        const auto xL = left[i], xR = right[i];
        const auto eL = echo[0], eR = echo[1];

        const auto fedL = xL * feed, fedR = xR * feed;
        // Writing after both reads makes a one-sample tap the previous input. At crossfeed 0 each
        // line feeds itself; at 1 the left line takes the mono input and the right echo, the right
        // line just the left echo, so repeats alternate sides.
        delayLines[0].write (fedL + ((fedL + fedR) * 0.5f - fedL) * cf + fb * (eL + (eR - eL) * cf));
        delayLines[1].write ((1.0f - cf) * fedR + fb * (eR + (eL - eR) * cf));

        const auto mid = (eL + eR) * 0.5f;
        const auto side = (eL - eR) * 0.5f * (widthPercent[i] * 0.01f); // width 100 % stays exactly 1
        left[i] = xL + (mid + side - xL) * wet;
        right[i] = xR + (mid - side - xR) * wet;
    }
}
} // namespace handpan::detail
