/*
 * Measures the integrated loudness and true peak of a buffer's first two channels with libebur128.
 * The samples are interleaved chunk by chunk into one library state, which gathers its data across
 * the calls and is asked for both figures once everything is in. An empty buffer, fewer than two
 * channels or a state that cannot be created give the defaults of Figures.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace handpan::loudness
{
Figures measure (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    Figures figures;
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0)
        return figures;

    const auto destroy = [] (ebur128_state* state) { ebur128_destroy (&state); };
    std::unique_ptr<ebur128_state, decltype (destroy)> state (
        ebur128_init (2, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        destroy);
    if (state == nullptr)
        return figures;

    // The library takes interleaved frames.
    constexpr int chunk = 4096;
    std::vector<float> frames ((size_t) chunk * 2);
    for (int start = 0; start < buffer.getNumSamples(); start += chunk)
    {
        const auto count = std::min (chunk, buffer.getNumSamples() - start);
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < 2; ++ch)
                frames[(size_t) (2 * i + ch)] = buffer.getSample (ch, start + i);
        ebur128_add_frames_float (state.get(), frames.data(), (size_t) count);
    }

    double loudness = -HUGE_VAL;
    // Silence succeeds with minus infinity, so the finite check keeps the default of -70.
    if (ebur128_loudness_global (state.get(), &loudness) == EBUR128_SUCCESS && std::isfinite (loudness))
        figures.integratedLufs = loudness;

    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    // The library's peak is linear, 1.0 being 0 dBTP: 0.5 gives about -6.02. Zero has no logarithm
    // and becomes -100.
    figures.truePeakDb = peak > 0.0 ? 20.0 * std::log10 (peak) : -100.0;
    return figures;
}
} // namespace handpan::loudness
