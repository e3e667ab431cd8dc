/*
 * Adds a stereo reverb to two channels in place. Each sample passes a pre-delay and two allpass
 * diffusers per side, feeds eight recirculating delay lines through the feedback network, then is
 * filtered, set in width and blended with the dry signal. prepare gives the lines no length or
 * gain, so setSettings must follow it, and jumpToTargets ends that first glide. A chunk goes to
 * either process or advanceIdle; both move the stage's own smoothers on, so a control change
 * finishes on time even while no sound is computed.
 */
#include "effects/ReverbStage.h"

#include <algorithm>
#include <cmath>

namespace handpan::detail
{
namespace
{
constexpr std::array<double, ReverbStage::lineCount> baseLengthSeconds { 0.0297, 0.0371, 0.0411, 0.0437,
                                                                         0.0531, 0.0593, 0.0617, 0.0713 };

// Line length scale per character: "Room", "Hall", "Plate".
constexpr std::array<double, 3> characterLengthScale { 0.7, 1.25, 0.9 };

// Diffuser delays in ms: two in series for the left input, two for the right.
constexpr std::array<double, 4> diffuserMs { 3.7, 7.9, 5.3, 11.1 };

constexpr float diffusion = 0.6f;

// Capacity for a delay of that many seconds plus four spare samples: 0.2 s at 48 kHz gives 9600 +
// 4 = 9604.
int lineSamples (double sampleRate, double seconds) noexcept
{
    return std::max (0, (int) (sampleRate * seconds)) + 4;
}
} // namespace

void ReverbStage::prepare (double newSampleRate, const FxSettings& settings)
{
    sampleRate = newSampleRate;
    for (auto& line : preDelayLines)
        line.prepare (lineSamples (sampleRate, 0.26));
    for (auto& line : diffusers)
        line.prepare (lineSamples (sampleRate, 0.025));
    // With room at 100 the size factor is 1.8, so the longest line, 0.0713 s scaled by 1.25, needs
    // about 0.16 s and fits.
    for (auto& line : reverbLines)
        line.prepare (lineSamples (sampleRate, 0.2));

    for (size_t d = 0; d < diffuserTaps.size(); ++d)
        diffuserTaps[d] = diffusers[d].tapFor ((float) (sampleRate * diffuserMs[d] / 1000.0));

    characterSmoother.reset ((int) std::floor (0.05 * sampleRate));
    characterSmoother.setCurrentAndTargetValue ((float) std::clamp (settings.reverbType, 0, 2));

    const auto glideSteps = (int) std::floor (0.08 * sampleRate);
    for (auto& smoother : lengthSmoothers)
        smoother.reset (glideSteps);
    for (auto& smoother : gainSmoothers)
        smoother.reset (glideSteps);
}

void ReverbStage::setSettings (const FxSettings& settings) noexcept
{
    // The clamp keeps the index inside the three-entry scale table.
    const auto character = std::clamp (settings.reverbType, 0, 2);
    setSmootherTarget (characterSmoother, (float) character);

    const auto sizeFactor = 0.45 + 0.0135 * settings.values[fx::room];
    const auto decay = (double) settings.values[fx::reverbDecay];

    for (size_t n = 0; n < (size_t) lineCount; ++n)
    {
        // With room at 50 the size factor is 1.125, so the first line at scale 1.25 lasts 0.0418
        // s, about 2005 samples at 48 kHz. A decay of 2 s then gives it a gain of about 0.866 per
        // pass.
        const auto seconds = sizeFactor * baseLengthSeconds[n] * characterLengthScale[(size_t) character];
        setSmootherTarget (lengthSmoothers[n], (float) (seconds * sampleRate));
        // Every circulation loses 60 dB per "Decay" seconds.
        setSmootherTarget (gainSmoothers[n], (float) std::pow (0.001, seconds / decay));
    }
}

// A skip at least as long as the remaining ramp lands on the target, and a glide has only 3840
// steps at 48 kHz. The character smoother is left out because prepare sets it directly.
void ReverbStage::jumpToTargets() noexcept
{
    for (auto& smoother : lengthSmoothers)
        smoother.skip (1000000);
    for (auto& smoother : gainSmoothers)
        smoother.skip (1000000);
}

// Clears the sound but not the smoothers, so lengths and gains stay valid without another
// setSettings.
void ReverbStage::reset() noexcept
{
    for (auto& line : preDelayLines)
        line.reset();
    for (auto& line : diffusers)
        line.reset();
    for (auto& line : reverbLines)
        line.reset();
    damping = {};
    channelState = {};
}

void ReverbStage::advanceIdle (int numSamples) noexcept
{
    for (auto& line : preDelayLines)
        line.advance (numSamples);
    for (auto& line : diffusers)
        line.advance (numSamples);
    for (auto& line : reverbLines)
        line.advance (numSamples);

    characterSmoother.skip (numSamples);
    for (auto& smoother : lengthSmoothers)
        smoother.skip (numSamples);
    for (auto& smoother : gainSmoothers)
        smoother.skip (numSamples);
}

// Allpass step: the old sample must be read before the new one is written. An impulse of 1 into an
// empty line gives -0.6 at once and stores 0.64, which comes out one delay later.
float ReverbStage::diffuse (FractionalDelayLine& line, FractionalDelayLine::Tap tap, float input) noexcept
{
    const auto y = line.read (tap) - diffusion * input;
    line.write (input + diffusion * y);
    return y;
}

void ReverbStage::process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                           ParameterLanes::Smoother& enable, bool fadeInput) noexcept
{
    const auto* mix = lanes[fx::reverb];
    const auto* preDelayMs = lanes[fx::preDelay];
    const auto* dampingCoefficient = lanes[fx::damping];
    const auto* widthPercent = lanes[fx::reverbWidth];
    const auto* lowCut = lanes[fx::reverbLow];
    const auto* highCut = lanes[fx::reverbHigh];

    auto* left = channels[0];
    auto* right = channels[1];
    const auto samplesPerMs = (float) (sampleRate / 1000.0);

    // Targets change only between calls, so one check serves the whole chunk. At rest, the taps
    // and gains computed here are reused for every sample.
    auto gliding = false;
    alignas (16) std::array<float, lineCount> gains;
    std::array<FractionalDelayLine::Tap, lineCount> lineTaps;
    for (size_t n = 0; n < (size_t) lineCount; ++n)
    {
        gliding = gliding || lengthSmoothers[n].isSmoothing() || gainSmoothers[n].isSmoothing();
        lineTaps[n] = reverbLines[n].tapFor (lengthSmoothers[n].getCurrentValue());
        gains[n] = gainSmoothers[n].getCurrentValue();
    }

    FeedbackNetwork network;
    network.load (damping);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto character = characterSmoother.getNextValue();
        const auto enabled = enable.getNextValue();
        const auto wet = mix[i] * 0.01f * enabled;
        // Only the reverb's feed fades; the dry path below uses the unfaded xL and xR.
        const auto feed = fadeInput ? enabled : 1.0f;
        const auto xL = left[i], xR = right[i];

        const auto fedL = xL * feed, fedR = xR * feed;
        const auto preDelay = preDelayMs[i] * samplesPerMs;
        auto pL = fedL, pR = fedR;
        // The line is read before it is written, so delays under one sample bypass it. It is still
        // written, so a rising pre-delay finds recent input.
        if (preDelay >= 1.0f)
        {
            pL = preDelayLines[0].read (preDelay);
            pR = preDelayLines[1].read (preDelay);
        }
        preDelayLines[0].write (fedL);
        preDelayLines[1].write (fedR);

        const auto aL = diffuse (diffusers[1], diffuserTaps[1], diffuse (diffusers[0], diffuserTaps[0], pL));
        const auto aR = diffuse (diffusers[3], diffuserTaps[3], diffuse (diffusers[2], diffuserTaps[2], pR));

        // Share of diffused signal: 0.25 at character 0, 0.75 at 1 and 1.0 at 2, with values
        // between them during a crossfade.
        const auto r = character <= 1.0f ? 0.25f + 0.5f * character : 0.75f + 0.25f * (character - 1.0f);
        const auto injectLeft = (pL + (aL - pL) * r) * 0.23f;
        const auto injectRight = (pR + (aR - pR) * r) * 0.23f;

        // Lengths and gains glide for 80 ms after a change and sit still otherwise.
        if (gliding)
            for (size_t n = 0; n < (size_t) lineCount; ++n)
            {
                lineTaps[n] = reverbLines[n].tapFor (lengthSmoothers[n].getNextValue());
                gains[n] = gainSmoothers[n].getNextValue();
            }

        alignas (16) std::array<float, lineCount> taps;
        for (size_t n = 0; n < (size_t) lineCount; ++n)
            taps[n] = reverbLines[n].read (lineTaps[n]);

        alignas (16) std::array<float, lineCount> feedback;
        float oL, oR;
        network.step (taps.data(), dampingCoefficient[i], injectLeft, injectRight, gains.data(),
                      feedback.data(), oL, oR);
        for (size_t n = 0; n < (size_t) lineCount; ++n)
            reverbLines[n].write (feedback[n]);

        auto& stateL = channelState[0];
        auto& stateR = channelState[1];
        const auto hL = stateL.highCut.process (oL, highCut[i]);
        const auto hR = stateR.highCut.process (oR, highCut[i]);
        // Subtracting the low-passed part from the signal leaves the highs, which makes a low cut.
        const auto revL = hL - stateL.lowCut.process (hL, lowCut[i]);
        const auto revR = hR - stateR.lowCut.process (hR, lowCut[i]);

        const auto mid = (revL + revR) * 0.5f;
        const auto side = (revL - revR) * 0.5f * (widthPercent[i] * 0.01f); // width 100 % stays exactly 1
        // A wet of 0 returns the input exactly, which is why the caller may skip the stage then.
        left[i] = xL + (mid + side - xL) * wet;
        right[i] = xR + (mid - side - xR) * wet;
    }
    // Carries the damping states over to the next chunk.
    network.store (damping);
}
} // namespace handpan::detail
