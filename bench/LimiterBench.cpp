#include "effects/TruePeakLimiter.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

// The output limiter against the framework's juce::dsp::Limiter that it replaced, on the same
// stereo noise 6 dB over a -1 dB ceiling (both working all the time), one second of audio in
// host blocks of 512 per iteration. "per_sample" is the cost of one stereo sample frame.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int blocksPerSecond = 94;
constexpr float ceilingDb = -1.0f;

juce::AudioBuffer<float> loudNoise()
{
    juce::AudioBuffer<float> source (2, hostBlock);
    std::mt19937 generator (3);
    std::uniform_real_distribution<float> distribution (-1.78f, 1.78f); // +5 dBFS peaks
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hostBlock; ++i)
            source.setSample (ch, i, distribution (generator));
    return source;
}

void report (benchmark::State& state)
{
    // Shown in seconds with an SI prefix: "90n" is 90 ns per stereo sample.
    state.counters["per_sample"] =
        benchmark::Counter ((double) state.iterations() * blocksPerSecond * hostBlock,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TruePeakLimiter (benchmark::State& state)
{
    handpan::detail::TruePeakLimiter limiter;
    limiter.prepare (sampleRate);
    const auto source = loudNoise();
    juce::AudioBuffer<float> block (2, hostBlock), delayed (2, hostBlock);
    const std::vector<float> ceiling (hostBlock, ceilingDb), release (hostBlock, 90.0f);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            block.makeCopyOf (source, true);
            limiter.process (block.getArrayOfWritePointers(), delayed.getArrayOfWritePointers(), hostBlock,
                             ceiling.data(), release.data());
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    report (state);
}

void BM_FrameworkLimiter (benchmark::State& state)
{
    juce::dsp::Limiter<float> limiter;
    limiter.prepare ({ sampleRate, (juce::uint32) hostBlock, 2 });
    limiter.setThreshold (ceilingDb);
    limiter.setRelease (90.0f);
    const auto source = loudNoise();
    juce::AudioBuffer<float> block (2, hostBlock);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            block.makeCopyOf (source, true);
            juce::dsp::AudioBlock<float> audio (block);
            limiter.process (juce::dsp::ProcessContextReplacing<float> (audio));
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    report (state);
}
} // namespace

BENCHMARK (BM_TruePeakLimiter)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FrameworkLimiter)->Unit (benchmark::kMillisecond);
