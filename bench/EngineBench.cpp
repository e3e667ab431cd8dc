#include "engine/Engine.h"

#include <benchmark/benchmark.h>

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

/** Nine pads of three stereo takes at 44.1 kHz, long enough to sustain for the whole second even
    when tuned up; a partial mix so the data is not trivially compressible. */
std::unique_ptr<handpan::SampleBank> makeBenchBank()
{
    auto bank = std::make_unique<handpan::SampleBank> (handpan::SampleBank::Empty {});
    for (int pad = 0; pad < handpan::padCount; ++pad)
        for (int take = 0; take < 3; ++take)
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
            bank->recordings[(size_t) pad].push_back (std::move (r));
        }
    return bank;
}

const handpan::SampleBank& benchBank()
{
    static const auto bank = makeBenchBank();
    return *bank;
}

void sustainedVoices (benchmark::State& state, float modulation,
                      handpan::Engine::Body body = handpan::Engine::Body::sounding)
{
    const int voiceCount = (int) state.range (0);
    handpan::Engine engine (benchBank());
    handpan::PlayingSettings settings; // letRing on, no damping: the voices sustain
    settings.sympathy = 1.0f;
    engine.setSettings (settings);
    engine.prepare (engineRate);
    engine.setBody (body);
    juce::ScopedNoDenormals noDenormals;

    float sum = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.stop();
        engine.handle (juce::MidiMessage::controllerEvent (1, 1, (int) (modulation * 127.0f)));
        for (int v = 0; v < voiceCount; ++v)
            engine.strikePad (v % handpan::padCount, 0.8f, 1, -1, -1, -1);
        state.ResumeTiming();

        for (int i = 0; i < secondOfAudio; ++i)
        {
            float left = 0.0f, right = 0.0f;
            engine.tick (left, right);
            sum += left + right;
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

/** A dense performance: a strike every 5 ms, each released 50 ms later, with damping and the
    impact control up, so voices keep entering the fade-in and impact window and releasing. */
void strikeStream (benchmark::State& state, handpan::Engine::Body body)
{
    handpan::Engine engine (benchBank());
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
    for (auto _ : state)
    {
        for (int i = 0; i < secondOfAudio; ++i)
        {
            if (i % 240 == 0)
            {
                const int pad = (i / 240) % handpan::padCount;
                engine.handle (juce::MidiMessage::noteOn (1, settings.notes[(size_t) pad], 0.7f));
            }
            if (i % 240 == 120 && i >= 2400)
            {
                const int pad = ((i - 2400) / 240) % handpan::padCount;
                engine.handle (juce::MidiMessage::noteOff (1, settings.notes[(size_t) pad]));
            }
            float left = 0.0f, right = 0.0f;
            engine.tick (left, right);
            sum += left + right;
        }
    }
    benchmark::DoNotOptimize (sum);
}

void BM_StrikeStream (benchmark::State& state)
{
    strikeStream (state, handpan::Engine::Body::sounding);
}

void BM_StrikeStreamVoicesOnly (benchmark::State& state)
{
    strikeStream (state, handpan::Engine::Body::silent);
}

/** A strike into a full engine: take choice, stealing the oldest voice (its 128-sample fade into
    the tail) and the voice set-up. */
void BM_StrikeWithStealing (benchmark::State& state)
{
    handpan::Engine engine (benchBank());
    engine.prepare (engineRate);
    for (int v = 0; v < handpan::Engine::maxVoices; ++v)
        engine.strikePad (v % handpan::padCount, 0.8f, 1, -1, -1, -1);
    int pad = 0;
    for (auto _ : state)
    {
        engine.strikePad (pad, 0.8f, 1, -1, -1, -1);
        pad = (pad + 1) % handpan::padCount;
    }
}
} // namespace

BENCHMARK (BM_SustainedVoices)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesWithVibrato)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesVoicesOnly)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrikeStream)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrikeStreamVoicesOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrikeWithStealing);
