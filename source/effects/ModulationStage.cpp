/*
 * Blends two modulated delay taps and a phaser into a stereo signal, in place. Each block goes
 * either through process, which picks the run variant with or without the phaser, or through
 * advanceIdle, which keeps the delay lines, LFO phase and character ramp moving in time without
 * touching audio. prepare has to come first, since the sample rate sets the line length, the ramp
 * and the LFO step.
 */
#include "effects/ModulationStage.h"

#include "effects/FastMath.h"

#include <algorithm>
#include <cmath>

namespace handpan::detail
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float pi = 3.14159265358979f;
constexpr float halfPi = 1.5707963267948966f;
} // namespace

void ModulationStage::prepare (double newSampleRate, const FxSettings& settings)
{
    sampleRate = newSampleRate;
    // The longest tap is the chorus at full centre and depth, 0.5 + 30 + 8 = 38.5 ms, which fits
    // within 80 ms. At 48 kHz the size is 3840 + 4 samples.
    for (auto& line : modLines)
        line.prepare (std::max (0, (int) (sampleRate * 0.08)) + 4);

    // At 48 kHz the ramp takes 2400 steps. Going from chorus (0) to phaser (2) passes through the
    // flanger at 1.
    characterSmoother.reset ((int) std::floor (0.05 * sampleRate));
    characterSmoother.setCurrentAndTargetValue ((float) std::clamp (settings.modType, 0, 2));
}

void ModulationStage::setSettings (const FxSettings& settings) noexcept
{
    setSmootherTarget (characterSmoother, (float) std::clamp (settings.modType, 0, 2));
}

void ModulationStage::reset() noexcept
{
    for (auto& line : modLines)
        line.reset();
    channelState = {};
    lfoPhase = 0.0;
    // Sends the next phaser block through the restart branch in process. The character ramp is not
    // reset here.
    phaserRunning = false;
}

void ModulationStage::advancePhase (float rateHz) noexcept
{
    lfoPhase += twoPi * (double) rateHz / sampleRate;
    // One subtraction is enough while a step stays below a full turn; 8 Hz at 48 kHz moves about
    // 0.001 rad.
    if (lfoPhase > twoPi)
        lfoPhase -= twoPi;
}

void ModulationStage::advanceIdle (int numSamples, const float* rateLane) noexcept
{
    for (auto& line : modLines)
        line.advance (numSamples);
    for (int i = 0; i < numSamples; ++i)
        advancePhase (rateLane[i]);
    characterSmoother.skip (numSamples);
}

void ModulationStage::process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                               ParameterLanes::Smoother& enable, bool fadeInput) noexcept
{
    // The phaser is heard only above character 1: below it, and not heading there, its allpass
    // chain is not computed. It restarts from silence while its weight in the morph is still near
    // 0, and its short memory has forgotten the restart long before the morph ends.
    const auto phaserHeard = characterSmoother.getCurrentValue() > 1.0f ||
                             (characterSmoother.isSmoothing() && characterSmoother.getTargetValue() > 1.0f);
    if (phaserHeard != phaserRunning)
    {
        for (auto& state : channelState)
        {
            state.allpass = {};
            state.feedback = 0.0f;
        }
        phaserRunning = phaserHeard;
    }

    // Without the phaser, the ramp's current value and target are both at most 1, so character
    // cannot pass 1 during the block and run needs just the two taps.
    if (phaserHeard)
        run<true> (channels, numSamples, lanes, enable, fadeInput);
    else
        run<false> (channels, numSamples, lanes, enable, fadeInput);
}

template <bool withPhaser>
void ModulationStage::run (float* const* channels, int numSamples, const ParameterLanes& lanes,
                           ParameterLanes::Smoother& enable, bool fadeInput) noexcept
{
    const auto* mix = lanes[fx::chorus];
    const auto* rate = lanes[fx::modRate];
    const auto* depthPercent = lanes[fx::modDepth];
    const auto* centreLane = lanes[fx::modCentre];
    const auto* feedbackPercent = lanes[fx::modFeedback];
    const auto* stereoPhase = lanes[fx::modWidth];

    const auto samplesPerMs = (float) (sampleRate / 1000.0);
    const auto nyquistFraction = (float) (3.141592653589793 / sampleRate);
    const auto lowestPhaserHz = 40.0f, highestPhaserHz = (float) (0.4 * sampleRate);

    // In spans of 64 samples: first the LFO and, for the phaser, the allpass coefficients, which
    // depend on the LFO only; then the audio, whose feedback loops no longer wait for them.
    constexpr int span = 64;
    for (int spanStart = 0; spanStart < numSamples; spanStart += span)
    {
        const auto spanLength = std::min (span, numSamples - spanStart);
        float modulation[2][span], coefficient[2][span];

        for (int j = 0; j < spanLength; ++j)
        {
            const auto i = spanStart + j;
            const auto depth = depthPercent[i] * 0.01f;
            modulation[0][j] = fastSin (lfoPhase) * depth;
            // The second channel reads the same LFO up to half a turn ahead: 75 % gives 0.75 pi.
            // The argument can reach 3 pi, which fastSin has to accept.
            modulation[1][j] = fastSin (lfoPhase + (double) (stereoPhase[i] * 0.01f * pi)) * depth;
            advancePhase (rate[i]);
        }

        if constexpr (withPhaser)
        {
            for (int j = 0; j < spanLength; ++j)
            {
                // 100 Hz * 50^(centre / 100) only moves with the "Centre" control.
                const auto centre = centreLane[spanStart + j];
                // The cache starts at -1, outside the control's range, so the first sample
                // computes it. A centre of 40 gives about 478 Hz, and full depth sweeps two
                // octaves each way, roughly 120 to 1913 Hz.
                if (centre != cachedCentre)
                {
                    cachedCentre = centre;
                    cachedPhaserBase = 100.0f * std::pow (50.0f, centre * 0.01f);
                }
                for (int ch = 0; ch < 2; ++ch)
                {
                    // (1 - tan t) / (1 + tan t) as (cos t - sin t) / (cos t + sin t), t below 0.4 pi.
                    const auto sweep = cachedPhaserBase * fastExp2 (2.0f * modulation[ch][j]);
                    const auto t = nyquistFraction * std::clamp (sweep, lowestPhaserHz, highestPhaserHz);
                    const auto sine = fastSinHalfTurn (t);
                    const auto cosine = fastSinHalfTurn (halfPi - t);
                    coefficient[ch][j] = (cosine - sine) / (cosine + sine);
                }
            }
        }

        for (int j = 0; j < spanLength; ++j)
        {
            const auto i = spanStart + j;
            const auto character = characterSmoother.getNextValue();
            // Moves the caller's switch ramp on by one step per sample, so the caller must not
            // advance it again for this block.
            const auto enabled = enable.getNextValue();
            const auto wet = mix[i] * 0.01f * enabled;
            const auto feed = fadeInput ? enabled : 1.0f;
            const auto feedback = feedbackPercent[i] * 0.01f;
            const auto centre = centreLane[i];

            for (int ch = 0; ch < 2; ++ch)
            {
                auto& line = modLines[(size_t) ch];
                const auto x = channels[ch][i];
                const auto m = modulation[ch][j];

                // The lower limits act when the swing exceeds the centre: centre 0 with m = -1
                // gives -7.5 ms, held at 0.1 ms.
                const auto chorusMs = std::max (0.5f + 0.3f * centre + 8.0f * m, 0.1f);
                const auto flangerMs = std::max (0.1f + 0.05f * centre + 2.0f * m, 0.05f);
                const auto chorusTap = line.read (chorusMs * samplesPerMs);
                const auto flangerTap = line.read (flangerMs * samplesPerMs);

                const auto fed = x * feed;
                auto w = chorusTap + (flangerTap - chorusTap) * character;
                if constexpr (withPhaser)
                {
                    auto& state = channelState[(size_t) ch];
                    const auto a = coefficient[ch][j];
                    auto v = fed + feedback * state.feedback;
                    for (auto& stage : state.allpass)
                    {
                        // First-order allpass: y needs the previous input and output, so both are
                        // replaced only afterwards.
                        const auto y = a * stage.output + stage.input - a * v;
                        stage.input = v;
                        stage.output = y;
                        v = y;
                    }
                    // The tanh bounds what circulates in the feedback loop, which closes one
                    // sample later.
                    const auto phaser = fastTanh (v);
                    state.feedback = phaser;

                    // Replaces the two-tap blend, which would overshoot above 1; a character of
                    // 1.5 is half flanger, half phaser.
                    if (character > 1.0f)
                        w = flangerTap + (phaser - flangerTap) * (character - 1.0f);
                }

                // Turning the input down as feedback grows limits the build-up at resonance: at 90
                // % the peak is 0.55 / 0.1 = 5.5 rather than 10.
                line.write (fed * (1.0f - 0.5f * std::abs (feedback)) + feedback * w);
                channels[ch][i] = x + (w - x) * wet;
            }
        }
    }
}
} // namespace handpan::detail
