/*
 * Filters two channels in place, each section feeding the next: low cut, bass shelf, air shelf,
 * high cut. Each input sample is then blended with its filtered result. Filter state carries over
 * between calls until reset clears it.
 */
#include "effects/ToneStage.h"

namespace handpan::detail
{
void ToneStage::prepare (double sampleRate) noexcept
{
    airCoefficient = onePoleCoefficient (4500.0, sampleRate);
}

void ToneStage::reset() noexcept
{
    channelState = {};
}

void ToneStage::process (float* const* channels, int numSamples, const ParameterLanes& lanes,
                         ParameterLanes::Smoother& enable) noexcept
{
    const auto* lowCut = lanes[fx::lowCut];
    const auto* bassCoefficient = lanes[fx::bodyFreq];
    const auto* bassGain = lanes[fx::body];
    const auto* airGain = lanes[fx::air];
    const auto* highCut = lanes[fx::tone];
    const auto* mix = lanes[fx::toneMix];

    for (int i = 0; i < numSamples; ++i)
    {
        // Stepped outside the channel loop, so both channels share one enable value per sample.
        const auto wet = mix[i] * 0.01f * enable.getNextValue();

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& state = channelState[(size_t) ch];
            const auto y = channels[ch][i];

            const auto h = y - state.lowCut.process (y, lowCut[i]);
            // A gain of 1 leaves the shelf flat; 2 adds the low-passed part once more, doubling
            // the lows.
            const auto t = h + (bassGain[i] - 1.0f) * state.bass.process (h, bassCoefficient[i]);
            const auto u = t + (airGain[i] - 1.0f) * (t - state.air.process (t, airCoefficient));
            const auto shaped = state.highCut.process (u, highCut[i]);

            channels[ch][i] = y + (shaped - y) * wet;
        }
    }
}
} // namespace handpan::detail
