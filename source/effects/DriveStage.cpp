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

float DriveStage::offsetAt (float bias, float character) noexcept
{
    // The curve's value at the bias only moves with the bias or the character.
    if (bias != cachedBias || character != cachedCharacter)
    {
        cachedBias = bias;
        cachedCharacter = character;
        cachedOffset = bias == 0.0f ? 0.0f : driveCurve (bias, character);
    }
    return cachedOffset;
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
        if (characterSmoother.isSmoothing())
        {
            for (int j = spanStart; j < spanStart + spanLength; ++j)
            {
                const auto base = j >> 2;
                const auto character = characterSmoother.getNextValue();
                const auto bias = biasPercent[base] * 0.0035f;
                const auto offset = offsetAt (bias, character);
                for (auto* samples : channels)
                    samples[j] = driveCurve (samples[j] * gain[base] + bias, character) - offset;
            }
        }
        else
        {
            // A character at rest: one curve for the span, in loops of plain arithmetic that the
            // compiler runs four samples at a time.
            const auto character = characterSmoother.getTargetValue();
            characterSmoother.skip (spanLength);
            float input[span], offset[span];
            for (int j = 0; j < spanLength; ++j)
            {
                const auto base = (spanStart + j) >> 2;
                offset[j] = offsetAt (biasPercent[base] * 0.0035f, character);
            }
            for (auto* samples : channels)
            {
                for (int j = 0; j < spanLength; ++j)
                {
                    const auto base = (spanStart + j) >> 2;
                    input[j] = samples[spanStart + j] * gain[base] + biasPercent[base] * 0.0035f;
                }
                applyCurve (input, spanLength, character);
                for (int j = 0; j < spanLength; ++j)
                    samples[spanStart + j] = input[j] - offset[j];
            }
        }

        // Both channels in one pass: two independent chains keep the multipliers busy.
        auto& left = channelState[0];
        auto& right = channelState[1];
        for (int j = spanStart; j < spanStart + spanLength; ++j)
        {
            const auto base = j >> 2;
            const auto tone = toneCoefficient[base];
            const auto amount = cabinet[base] * 0.01f;
            const auto l1 = left.tone.process (channels[0][j], tone);
            const auto r1 = right.tone.process (channels[1][j], tone);
            const auto l2 = left.cabinetUpper.process (l1, cabinetUpperCoefficient);
            const auto r2 = right.cabinetUpper.process (r1, cabinetUpperCoefficient);
            const auto l3 = left.cabinetLower.process (l2, cabinetLowerCoefficient);
            const auto r3 = right.cabinetLower.process (r2, cabinetLowerCoefficient);
            channels[0][j] = (l1 + ((l2 - l3) - l1) * amount) * level[base];
            channels[1][j] = (r1 + ((r2 - r3) - r1) * amount) * level[base];
        }
    }
}
} // namespace handpan::detail
