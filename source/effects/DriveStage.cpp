#include "effects/DriveStage.h"

#include "effects/DriveCurve.h"

#include <cmath>

namespace handpan::detail
{
void DriveStage::prepare (double sampleRate, const FxSettings& settings) noexcept
{
    // The character ramp advances once per oversampled sample: 50 ms at four times the rate.
    characterSmoother.reset ((int) std::floor (4.0 * sampleRate * 0.05));
    characterSmoother.setCurrentAndTargetValue ((float) std::clamp (settings.driveType, 0, 2));
    cabinetUpperCoefficient = onePoleCoefficient (4200.0, 4.0 * sampleRate);
    cabinetLowerCoefficient = onePoleCoefficient (90.0, 4.0 * sampleRate);
}

void DriveStage::setSettings (const FxSettings& settings) noexcept
{
    setSmootherTarget (characterSmoother, (float) std::clamp (settings.driveType, 0, 2));
}

void DriveStage::reset() noexcept
{
    channelState = {};
}

void DriveStage::advanceIdle (int baseSamples) noexcept
{
    characterSmoother.skip (4 * baseSamples);
}

void DriveStage::process (juce::dsp::AudioBlock<float>& oversampled, const ParameterLanes& lanes) noexcept
{
    const auto numSamples = (int) oversampled.getNumSamples();
    float* channels[2] = { oversampled.getChannelPointer (0), oversampled.getChannelPointer (1) };

    const auto* gain = lanes[fx::driveGain];
    const auto* toneCoefficient = lanes[fx::driveTone];
    const auto* biasPercent = lanes[fx::driveBias];
    const auto* cabinet = lanes[fx::cabinet];
    const auto* level = lanes[fx::driveLevel];

    // In spans: first the curve of every sample of both channels, which no sample's result feeds,
    // then the three one-pole filters, which are one chain through time.
    constexpr int span = 64;
    for (int spanStart = 0; spanStart < numSamples; spanStart += span)
    {
        const auto spanLength = std::min (span, numSamples - spanStart);
        for (int j = spanStart; j < spanStart + spanLength; ++j)
        {
            const auto base = j >> 2;
            const auto character = characterSmoother.getNextValue();
            const auto bias = biasPercent[base] * 0.0035f;
            if (bias != cachedBias || character != cachedCharacter)
            {
                cachedBias = bias;
                cachedCharacter = character;
                cachedOffset = bias == 0.0f ? 0.0f : driveCurve (bias, character);
            }
            for (auto* samples : channels)
                samples[j] = driveCurve (samples[j] * gain[base] + bias, character) - cachedOffset;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& state = channelState[(size_t) ch];
            auto* samples = channels[ch];
            for (int j = spanStart; j < spanStart + spanLength; ++j)
            {
                const auto base = j >> 2;
                const auto s1 = state.tone.process (samples[j], toneCoefficient[base]);
                const auto s2 = state.cabinetUpper.process (s1, cabinetUpperCoefficient);
                const auto s3 = state.cabinetLower.process (s2, cabinetLowerCoefficient);
                samples[j] = (s1 + ((s2 - s3) - s1) * (cabinet[base] * 0.01f)) * level[base];
            }
        }
    }
}
} // namespace handpan::detail
