#pragma once

#include "support/ProcessorFixture.h"
#include "support/RealtimeCheck.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace handpan::test
{
/** One strike seen in the engine after a block: when it started (samples since the rig was
    prepared), which pad, which pitch and with which strength. */
struct Strike
{
    std::int64_t sample = 0;
    int pad = -1;
    int pitch = -1;
    float strength = -1.0f; ///< -1 when another strike on the same pad followed in the block
};

/** A prepared processor on temporary files, rendered block by block with the host's view of
    tempo and transport. After each block it reads the engine's voices to find the strikes that
    started in it: a voice that has run n samples has read position n × increment (no vibrato or
    pitch bend in these tests), and the published pad level has decayed n times since the strike. */
struct Rig : TestProcessor
{
    static constexpr double rate = 48000.0;

    explicit Rig (int maximumBlock = 512) : maxBlock (maximumBlock)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, maxBlock);
        buffer.setSize (2, maxBlock);
        midi.ensureSize (16384);
    }

    ~Rig() { processor.releaseResources(); }

    /** Every effect page off: the output is the engine's, delayed by the reported latency. */
    void effectsOff()
    {
        for (int page = 0; page < fxPageCount; ++page)
            processor.setParameter (fxEnableId ((FxPage) page), 0.0f);
    }

    /** Renders one block of the given length with the MIDI added so far, then records the block's
        strikes and (if asked) its output. */
    void block (int length = -1)
    {
        length = length < 0 ? maxBlock : length;
        buffer.setSize (2, length, false, false, true);
        processor.processBlock (buffer, midi);
        midi.clear();
        finite = finite && allFinite (buffer);
        blockStart = rendered;
        rendered += length;
        collectStrikes();
        if (recording)
            for (int i = 0; i < length; ++i)
                output.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
    }

    void blocks (int count, int length = -1)
    {
        for (int b = 0; b < count; ++b)
            block (length);
    }

    void collectStrikes()
    {
        const auto& engine = processor.voiceEngine();
        const auto decay = std::exp (-1.0 / (0.14 * rate));
        std::vector<std::pair<std::uint64_t, Strike>> fresh;
        for (int v = 0; v < Engine::maxVoices; ++v)
        {
            const auto& voice = engine.voice (v);
            if (voice.recording == nullptr || voice.serial <= lastSerial)
                continue;
            Strike strike;
            const auto ran = (std::int64_t) std::llround (voice.position / voice.increment);
            strike.sample = rendered - ran;
            strike.pad = voice.pad;
            strike.pitch = voice.pitch;
            strike.strength = (float) (engine.padLevel (voice.pad) / std::pow (decay, (double) ran));
            fresh.emplace_back (voice.serial, strike);
        }
        std::sort (fresh.begin(), fresh.end(), [] (auto& a, auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < fresh.size(); ++i)
        {
            for (size_t j = i + 1; j < fresh.size(); ++j)
                if (fresh[j].second.pad == fresh[i].second.pad)
                    fresh[i].second.strength = -1.0f; // the level shows the later strike only
            strikes.push_back (fresh[i].second);
            lastSerial = fresh[i].first;
        }
    }

    int busyVoices() const
    {
        int busy = 0;
        for (int v = 0; v < Engine::maxVoices; ++v)
            busy += processor.voiceEngine().voice (v).recording != nullptr ? 1 : 0;
        return busy;
    }

    int maxBlock;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t rendered = 0, blockStart = 0;
    std::uint64_t lastSerial = 0;
    std::vector<Strike> strikes;
    bool recording = false;
    std::vector<float> output; ///< left + right of every block while recording
    bool finite = true;
};

/** Magnitude spectrum of a Hann-windowed stretch of a signal (2^order points from start). */
inline std::vector<float> spectrum (const std::vector<float>& signal, size_t start, int order)
{
    const auto size = (size_t) 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    for (size_t i = 0; i < size && start + i < signal.size(); ++i)
        data[i] = signal[start + i] * (0.5f - 0.5f * (float) std::cos (2.0 * juce::MathConstants<double>::pi *
                                                                       (double) i / (double) size));
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    data.resize (size / 2);
    return data;
}

/** The strongest bin within a fraction of a semitone of a frequency. */
inline float peakNear (const std::vector<float>& bins, double frequency, double sampleRate,
                       double semitones = 0.3)
{
    const auto binWidth = sampleRate / (2.0 * (double) bins.size());
    const auto low = (size_t) std::floor (frequency * std::pow (2.0, -semitones / 12.0) / binWidth);
    const auto high = (size_t) std::ceil (frequency * std::pow (2.0, semitones / 12.0) / binWidth);
    float best = 0.0f;
    for (auto k = low; k <= high && k < bins.size(); ++k)
        best = std::max (best, bins[k]);
    return best;
}

inline double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace handpan::test
