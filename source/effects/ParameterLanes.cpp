/*
 * Turns the control values into one smoothed number per sample and row, converted to a filter
 * coefficient or gain where the row calls for it. After prepare, setTargets starts the ramps; then
 * fill writes the lanes for a block, or advanceIdle moves the ramps on and writes just the Mod
 * rate. Ramps run in the control's own unit and are converted afterwards, so a gain moves evenly
 * in decibels.
 */
#include "effects/ParameterLanes.h"

#include "effects/OnePole.h"

#include <cmath>
#include <limits>

namespace handpan::detail
{
namespace
{
enum class LaneForm
{
    plain,
    coefficient,            // one-pole coefficient at the base rate
    highCutCoefficient,     // "High cut" position on 1200 Hz * 2^(4 * value / 100)
    oversampledCoefficient, // the drive runs at four times the base rate
    dampingCoefficient,     // 16 kHz at 0 % down to 560 Hz at 100 %
    gain                    // decibels to linear gain
};

// Rows not listed stay in the control's unit and are scaled by their reader, as ModulationStage
// does with * 0.01 for percentages.
constexpr LaneForm laneForm (int row) noexcept
{
    switch (row)
    {
        case fx::tone:
            return LaneForm::highCutCoefficient;
        case fx::lowCut:
        case fx::bodyFreq:
        case fx::delayLow:
        case fx::delayHigh:
        case fx::reverbLow:
        case fx::reverbHigh:
            return LaneForm::coefficient;
        case fx::driveTone:
            return LaneForm::oversampledCoefficient;
        case fx::damping:
            return LaneForm::dampingCoefficient;
        case fx::body:
        case fx::air:
        case fx::compMakeup:
        case fx::driveGain:
        case fx::driveLevel:
        case fx::output:
            return LaneForm::gain;
        default:
            return LaneForm::plain;
    }
}
} // namespace

void setSmootherTarget (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother,
                        float target) noexcept
{
    // This is the last target, not the current value, so repeating a target in mid-ramp leaves the
    // ramp running.
    const auto current = smoother.getTargetValue();
    if (std::isfinite (current) && std::isfinite (target))
    {
        const auto difference = std::abs (target - current);
        if (difference <= std::numeric_limits<float>::min() ||
            difference <=
                std::numeric_limits<float>::epsilon() * std::max (std::abs (target), std::abs (current)))
            return;
    }
    smoother.setTargetValue (target);
}

void ParameterLanes::prepare (double newSampleRate, int newBlockSize, const FxSettings& settings)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    lanes.assign ((size_t) fxParameterCount * (size_t) blockSize, 0.0f);
    // The buffer was just zeroed; old records would let fillRow skip lanes that need writing.
    heldLanes = {};

    const auto rampSteps = (int) std::floor (0.04 * sampleRate);
    for (int row = 0; row < fxParameterCount; ++row)
    {
        smoothers[(size_t) row].reset (rampSteps);
        smoothers[(size_t) row].setCurrentAndTargetValue (settings.values[(size_t) row]);
    }
}

void ParameterLanes::setTargets (const FxSettings& settings) noexcept
{
    for (int row = 0; row < fxParameterCount; ++row)
        setSmootherTarget (smoothers[(size_t) row], settings.values[(size_t) row]);
}

float ParameterLanes::convert (int row, float value) const noexcept
{
    switch (laneForm (row))
    {
        case LaneForm::plain:
            return value;
        case LaneForm::coefficient:
            return onePoleCoefficient (value, sampleRate);
        case LaneForm::highCutCoefficient:
            // Has to match toneFrequency in FxModel.cpp: 72 gives about 8834 Hz, a coefficient
            // near 0.315 at 48 kHz.
            return onePoleCoefficient (1200.0 * std::exp2 ((double) value * 0.04), sampleRate);
        case LaneForm::oversampledCoefficient:
            return onePoleCoefficient (value, 4.0 * sampleRate);
        case LaneForm::dampingCoefficient:
            return onePoleCoefficient (16000.0 * std::pow (0.035, (double) value / 100.0), sampleRate);
        case LaneForm::gain:
            return juce::Decibels::decibelsToGain (value, -100.0f);
    }
    return value;
}

// numSamples must not exceed blockSize, or the row runs into the next one.
void ParameterLanes::fillRow (int row, int numSamples) noexcept
{
    auto& smoother = smoothers[(size_t) row];
    auto* lane = lanes.data() + (size_t) row * (size_t) blockSize;
    auto& held = heldLanes[(size_t) row];

    for (int i = 0; i < numSamples; ++i)
    {
        if (!smoother.isSmoothing())
        {
            // A lane that already holds this value from its start is left as it is: rewriting
            // every lane of every chunk would push the voices' data out of the cache.
            const auto value = convert (row, smoother.getTargetValue());
            if (i == 0 && held.samples >= numSamples && held.value == value)
                return;
            std::fill (lane + i, lane + numSamples, value);
            // Only a lane constant from sample 0 is recorded. If a ramp ends at sample 300 of 512,
            // the rest is filled but the record is 0; the next block writes the whole lane and
            // records 512, and the one after that returns early.
            held = { value, i == 0 ? numSamples : 0 };
            return;
        }
        lane[i] = convert (row, smoother.getNextValue());
    }
    held.samples = 0;
}

void ParameterLanes::fill (int numSamples) noexcept
{
    for (int row = 0; row < fxParameterCount; ++row)
        fillRow (row, numSamples);
}

void ParameterLanes::advanceIdle (int numSamples) noexcept
{
    for (int row = 0; row < fxParameterCount; ++row)
    {
        // An idle ModulationStage still reads the rate to keep its LFO turning. The other lanes
        // keep their old contents, so their held records stay true.
        if (row == fx::modRate)
            fillRow (row, numSamples);
        else
            smoothers[(size_t) row].skip (numSamples);
    }
}
} // namespace handpan::detail
