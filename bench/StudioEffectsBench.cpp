#include "effects/StudioEffects.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int hostBlock = 512;

// Every stage on and audibly wet: the chain's most expensive steady state.
handpan::FxSettings everyStageWet()
{
    handpan::FxSettings settings;
    settings.values[handpan::fx::compress] = 60.0f;
    settings.values[handpan::fx::driveMix] = 70.0f;
    settings.values[handpan::fx::chorus] = 50.0f;
    settings.values[handpan::fx::delay] = 40.0f;
    settings.values[handpan::fx::reverb] = 40.0f;
    settings.driveType = 1;
    settings.modType = 2;
    settings.reverbType = 1;
    return settings;
}

// One iteration is one second of audio in host blocks of 512 samples, as a host would call it,
// with a fresh block of input each time (the engine's output in the plug-in).
void runOneSecond (benchmark::State& state, bool silent,
                   const handpan::FxSettings& settings = everyStageWet())
{
    const auto sampleRate = (double) state.range (0);

    handpan::StudioEffects effects;
    effects.prepare (sampleRate, hostBlock, settings);

    juce::AudioBuffer<float> source (2, hostBlock), block (2, hostBlock);
    source.clear();
    if (!silent)
    {
        std::mt19937 generator (3);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hostBlock; ++i)
                source.setSample (ch, i, distribution (generator));
    }

    const auto blocksPerSecond = (int) std::ceil (sampleRate / hostBlock);
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            block.makeCopyOf (source, true);
            effects.setSettings (settings);
            effects.process (block, 0, -1);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetLabel ("per second of audio");
}

// A minute after the last note the reverb and delay tails have decayed far below audibility; without
// flushing they would sit in the denormal range and cost many times the normal rate.
void decayedTail (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto settings = everyStageWet();

    handpan::StudioEffects effects;
    effects.prepare (sampleRate, hostBlock, settings);

    juce::AudioBuffer<float> block (2, hostBlock);
    std::mt19937 generator (3);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hostBlock; ++i)
            block.setSample (ch, i, distribution (generator));
    effects.process (block, 0, -1);

    const auto blocksPerSecond = (int) std::ceil (sampleRate / hostBlock);
    for (int b = 0; b < blocksPerSecond * 60; ++b)
    {
        block.clear();
        effects.process (block, 0, -1);
    }

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            block.clear();
            effects.setSettings (settings);
            effects.process (block, 0, -1);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetLabel ("per second of audio");
}

void fullChain (benchmark::State& state)
{
    runOneSecond (state, false);
}

// Every page switched off while the instrument sounds: what remains is the DC blocker, the
// latency alignment and the output stage.
void everyStageOff (benchmark::State& state)
{
    auto settings = everyStageWet();
    settings.enabled.fill (false);
    runOneSecond (state, false, settings);
}

void idlePath (benchmark::State& state)
{
    runOneSecond (state, true);
}
} // namespace

BENCHMARK (fullChain)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
BENCHMARK (decayedTail)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (everyStageOff)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (idlePath)->Arg (48000)->Arg (44100)->Unit (benchmark::kMicrosecond);
