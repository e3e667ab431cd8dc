#pragma once

#include "effects/OnePole.h"
#include "effects/ParameterLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace handpan::detail
{
/** Drive page, run on the four-times oversampled block: gain and bias into the morphing curve,
    the "driveTone" low-pass, the 90 Hz to 4.2 kHz cabinet band-pass and the output level. The
    page's dry/wet against the aligned pre-drive signal is applied by the chain at the base rate. */
class DriveStage
{
public:
    /** [message thread] */
    void prepare (double sampleRate, const FxSettings& settings) noexcept;
    /** Retargets the character crossfade. [audio thread] */
    void setSettings (const FxSettings& settings) noexcept;
    /** [audio thread] */
    void reset() noexcept;
    /** Keeps the character ramp in time while the chain is idle. [audio thread] */
    void advanceIdle (int baseSamples) noexcept;

    /** Shapes every oversampled sample in place; lanes are read at the base-rate index j / 4.
        [audio thread] */
    void process (juce::dsp::AudioBlock<float>& oversampled, const ParameterLanes& lanes) noexcept;

private:
    float offsetAt (float bias, float character) noexcept;

    struct Channel
    {
        OnePoleLowPass tone, cabinetUpper, cabinetLower;
    };

    std::array<Channel, 2> channelState;
    ParameterLanes::Smoother characterSmoother;
    float cabinetUpperCoefficient = 0.0f, cabinetLowerCoefficient = 0.0f;

    // The curve's value at the bias, recomputed only when bias or character moves.
    float cachedBias = 0.0f, cachedCharacter = 0.0f, cachedOffset = 0.0f;
};
} // namespace handpan::detail
