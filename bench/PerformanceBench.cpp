#include "engine/Engine.h"
#include "engine/SampleBank.h"
#include "harmony/ChordLibrary.h"
#include "harmony/Performance.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace handpan;

// One second of constant level per pad: enough for strikes to start real voices.
const SampleBank& benchBank()
{
    static const auto bank = []
    {
        auto b = std::make_unique<SampleBank> (SampleBank::Empty {});
        for (auto& takes : b->recordings)
        {
            juce::AudioBuffer<float> audio (2, 48000);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, 48000);
            auto take = Recording::fromAudio (audio, 48000.0);
            take.peak = 0.5f;
            takes.push_back (std::move (take));
        }
        return b;
    }();
    return *bank;
}

struct Rig
{
    explicit Rig (const HarmonySettings& settings)
    {
        engine.prepare (48000.0);
        performance.prepare (48000.0);
        performance.setSettings (settings, 0);
    }

    juce::SharedResourcePointer<ChordLibrary> library;
    Engine engine { benchBank() };
    Performance performance { engine, *library };
};

// Worst chord trigger: a retuned instrument with "Instrument notes" searches every pad subset,
// and smooth changes ask the engine to connect the voices of the previous chord.
void BM_ChordTriggerRetunedSmooth (benchmark::State& state)
{
    HarmonySettings settings;
    settings.chordTuning = 0;
    settings.smoothChords = true;
    settings.chordQuality = 9; // minor seventh
    settings.tuning = { 50, 57, 60, 62, 64, 67, 69, 71, 74 };
    Rig rig (settings);
    rig.performance.play (0, true, -1, 1, 0.85f, false);
    float left = 0, right = 0;
    for (int i = 0; i < 4800; ++i) // let the first chord sound, so later triggers connect to it
    {
        rig.performance.tick();
        rig.engine.tick (left, right);
    }
    for (auto _ : state)
        rig.performance.play (0, true, -1, 1, 0.85f, false);
}
BENCHMARK (BM_ChordTriggerRetunedSmooth);

// The per-sample cost when nothing is due: what every sample of silence pays.
void BM_TickIdle (benchmark::State& state)
{
    Rig rig (HarmonySettings {});
    for (auto _ : state)
    {
        for (int i = 0; i < 512; ++i)
            rig.performance.tick();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_TickIdle);

// A 1/16-triplet arpeggio at 400 BPM with gate releases: a strike and a release every 1,200 samples.
void BM_TickFastArpeggio (benchmark::State& state)
{
    HarmonySettings settings;
    settings.stroke = 2;
    settings.arp = true;
    settings.ring = false;
    settings.arpRate = 5;
    settings.tempo = 400.0;
    Rig rig (settings);
    rig.performance.play (2, true, -1, 1, 0.85f, false);
    for (auto _ : state)
    {
        for (int i = 0; i < 512; ++i)
            rig.performance.tick();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_TickFastArpeggio);
} // namespace
