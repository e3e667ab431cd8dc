#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

// Cost of the voice engine: N sustained voices rendered for one second of 48 kHz audio per
// iteration, with the pan's body (the cavity and the sympathetic fields) sounding unless the name
// says "VoicesOnly". The counter "per_voice_second" is the time one voice costs per second of
// audio.

namespace
{
constexpr double engineRate = 48000.0;
constexpr int secondOfAudio = 48000;
constexpr int runLength = 256;

/** Nine pads of stereo takes at 44.1 kHz, long enough to sustain for the whole second even
    when tuned up; a partial mix so the data is not trivially compressible. Plain: three takes
    without strengths; layered: three layers (0.2, 0.5, 0.8) of three alternates. */
std::unique_ptr<handpan::SampleBank> makeBenchBank (bool layered)
{
    auto bank = std::make_unique<handpan::SampleBank> (handpan::SampleBank::Empty {});
    const int takes = layered ? 9 : 3;
    for (int pad = 0; pad < handpan::padCount; ++pad)
        for (int take = 0; take < takes; ++take)
        {
            const int length = 44100 * 3;
            juce::AudioBuffer<float> audio (2, length);
            const double f = 220.0 * (1.0 + pad * 0.1 + take * 0.01);
            for (int i = 0; i < length; ++i)
            {
                const double t = i / 44100.0;
                const auto x = (float) (0.4 * std::sin (6.283185307179586 * f * t) +
                                        0.1 * std::sin (6.283185307179586 * 2.76 * f * t));
                audio.setSample (0, i, x);
                audio.setSample (1, i, 0.9f * x);
            }
            auto r = handpan::Recording::fromAudio (audio, 44100.0);
            r.peak = 0.5f;
            r.onset = 0;
            if (layered)
                r.strength = 0.2f + 0.3f * (float) (take / 3) + 0.01f * (float) (take % 3);
            bank->recordings[(size_t) pad].push_back (std::move (r));
        }
    return bank;
}

const handpan::SampleBank& benchBank (bool layered = false)
{
    static const auto plain = makeBenchBank (false);
    static const auto layers = makeBenchBank (true);
    return layered ? *layers : *plain;
}

/** gliding: a volume message every 256 samples keeps the channel's controllers on their way. */
void sustainedVoices (benchmark::State& state, float modulation,
                      handpan::Engine::Body body = handpan::Engine::Body::sounding, bool layered = false,
                      bool gliding = false)
{
    const int voiceCount = (int) state.range (0);
    handpan::Engine engine (benchBank (layered));
    handpan::PlayingSettings settings; // letRing on, no damping: the voices sustain
    settings.sympathy = 1.0f;
    engine.setSettings (settings);
    engine.prepare (engineRate);
    engine.setBody (body);
    juce::ScopedNoDenormals noDenormals;

    float sum = 0.0f;
    std::array<float, runLength> left {}, right {};
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.stop();
        engine.handle (juce::MidiMessage::controllerEvent (1, 1, (int) (modulation * 127.0f)));
        for (int v = 0; v < voiceCount; ++v)
            engine.strikePad (v % handpan::padCount, 0.1f + 0.9f * (float) (v % 7) / 6.0f, 1, -1, -1, -1);
        state.ResumeTiming();

        // In runs of 256 samples, as a host's block between two messages.
        for (int i = 0; i < secondOfAudio; i += runLength)
        {
            if (gliding)
                engine.handle (juce::MidiMessage::controllerEvent (1, 7, 64 + (i / 256) % 64));
            const int count = std::min (runLength, secondOfAudio - i);
            engine.render (left.data(), right.data(), count);
            sum += left[0] + right[(size_t) count - 1];
        }
    }
    benchmark::DoNotOptimize (sum);
    state.counters["per_voice_second"] =
        benchmark::Counter ((double) voiceCount * (double) state.iterations(),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SustainedVoices (benchmark::State& state)
{
    sustainedVoices (state, 0.0f);
}

void BM_SustainedVoicesWithVibrato (benchmark::State& state)
{
    sustainedVoices (state, 1.0f);
}

void BM_SustainedVoicesVoicesOnly (benchmark::State& state)
{
    sustainedVoices (state, 0.0f, handpan::Engine::Body::silent);
}

void BM_SustainedLayeredVoices (benchmark::State& state)
{
    sustainedVoices (state, 0.0f, handpan::Engine::Body::sounding, true);
}

void BM_SustainedVoicesWhileVolumeGlides (benchmark::State& state)
{
    sustainedVoices (state, 0.0f, handpan::Engine::Body::sounding, true, true);
}

/** A dense performance: a strike every 5 ms, each released 50 ms later, with damping and the
    impact control up, so voices keep entering the fade-in and impact window and releasing. */
void strikeStream (benchmark::State& state, handpan::Engine::Body body, bool layered)
{
    handpan::Engine engine (benchBank (layered));
    handpan::PlayingSettings settings;
    settings.letRing = false;
    settings.damping = 0.3f;
    settings.impact = 0.5f;
    settings.sympathy = 1.0f;
    engine.setSettings (settings);
    engine.prepare (engineRate);
    engine.setBody (body);
    juce::ScopedNoDenormals noDenormals;

    float sum = 0.0f;
    std::array<float, runLength> left {}, right {};
    for (auto _ : state)
    {
        // In runs of 120 samples between the messages.
        for (int i = 0; i < secondOfAudio; i += 120)
        {
            if (i % 240 == 0)
            {
                const int pad = (i / 240) % handpan::padCount;
                const float velocity = 0.2f + 0.8f * (float) ((i / 240) % 5) / 4.0f;
                engine.handle (juce::MidiMessage::noteOn (1, settings.notes[(size_t) pad], velocity));
            }
            if (i % 240 == 120 && i >= 2400)
            {
                const int pad = ((i - 2400) / 240) % handpan::padCount;
                engine.handle (juce::MidiMessage::noteOff (1, settings.notes[(size_t) pad]));
            }
            const int count = std::min (120, secondOfAudio - i);
            engine.render (left.data(), right.data(), count);
            sum += left[0] + right[(size_t) count - 1];
        }
    }
    benchmark::DoNotOptimize (sum);
}

void BM_StrikeStream (benchmark::State& state)
{
    strikeStream (state, handpan::Engine::Body::sounding, false);
}

void BM_StrikeStreamVoicesOnly (benchmark::State& state)
{
    strikeStream (state, handpan::Engine::Body::silent, false);
}

void BM_LayeredStrikeStream (benchmark::State& state)
{
    strikeStream (state, handpan::Engine::Body::sounding, true);
}

/** A strike into a full engine: take choice, stealing the oldest voice (its 128-sample fade into
    the tail) and the voice set-up. */
void strikeWithStealing (benchmark::State& state, bool layered)
{
    handpan::Engine engine (benchBank (layered));
    engine.prepare (engineRate);
    for (int v = 0; v < handpan::Engine::maxVoices; ++v)
        engine.strikePad (v % handpan::padCount, 0.8f, 1, -1, -1, -1);
    int pad = 0;
    float strength = 0.1f;
    for (auto _ : state)
    {
        engine.strikePad (pad, strength, 1, -1, -1, -1);
        pad = (pad + 1) % handpan::padCount;
        strength = strength >= 0.9f ? 0.1f : strength + 0.1f;
    }
}

void BM_StrikeWithStealing (benchmark::State& state)
{
    strikeWithStealing (state, false);
}

void BM_LayeredStrikeWithStealing (benchmark::State& state)
{
    strikeWithStealing (state, true);
}
} // namespace

BENCHMARK (BM_SustainedVoices)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesWithVibrato)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesVoicesOnly)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedLayeredVoices)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesWhileVolumeGlides)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrikeStream)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrikeStreamVoicesOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LayeredStrikeStream)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrikeWithStealing);
BENCHMARK (BM_LayeredStrikeWithStealing);
