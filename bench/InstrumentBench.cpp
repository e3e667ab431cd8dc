#include "plugin/Processor.h"

#include <benchmark/benchmark.h>

#include <array>

// The whole instrument as a host runs it: HandpanProcessor::processBlock at 48 kHz in 512-sample
// blocks on one thread. Each iteration renders about one second; "realtime_factor" is seconds of
// audio per second of CPU time, "voices" the voices sounding at the end of an iteration.

namespace
{
using handpan::HandpanProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerIteration = 94; // just over one second

struct BenchPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm = 120.0;
};

/** A processor on temporary user-data locations, prepared like a host would. */
struct Instance
{
    Instance()
        : folder (juce::File::createTempFile ("handpan-bench")),
          processor (folder.getChildFile ("tunings.json"), folder.getChildFile ("Presets"))
    {
        processor.setPlayHead (&playHead);
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (256);
    }

    ~Instance()
    {
        processor.releaseResources();
        folder.deleteRecursively();
    }

    void effectsOff()
    {
        for (int page = 0; page < handpan::fxPageCount; ++page)
            processor.setParameter (handpan::fxEnableId ((handpan::FxPage) page), 0.0f);
    }

    /** Every page on, each dry/wet control fully wet. */
    void everyStageWet()
    {
        for (int page = 0; page < handpan::fxPageCount; ++page)
            processor.setParameter (handpan::fxEnableId ((handpan::FxPage) page), 1.0f);
        for (auto id : { "toneMix", "compress", "driveMix", "chorus", "delay", "reverb", "fxMix" })
            processor.setParameter (id, 100.0f);
    }

    void renderBlock()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    /** Silences everything (one block), then queues strikes that the next block starts. */
    void restartVoices (int count)
    {
        processor.requestReset();
        renderBlock();
        for (int v = 0; v < count; ++v)
        {
            handpan::Command strike;
            strike.type = handpan::Command::padStrike;
            strike.pad = v % handpan::padCount;
            strike.velocity = 0.5f + 0.4f * (float) (v % 5) / 4.0f;
            processor.enqueue (strike);
        }
    }

    int soundingVoices() const
    {
        int sounding = 0;
        for (int v = 0; v < handpan::Engine::maxVoices; ++v)
            sounding += processor.voiceEngine().voice (v).recording != nullptr ? 1 : 0;
        return sounding;
    }

    juce::File folder;
    HandpanProcessor processor;
    BenchPlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

void reportRealtime (benchmark::State& state, int voicesAtEnd)
{
    const auto audioSeconds = (double) blocksPerIteration * blockSize / sampleRate;
    state.counters["realtime_factor"] =
        benchmark::Counter (audioSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["voices"] = voicesAtEnd;
}

void BM_IdleInstance (benchmark::State& state)
{
    Instance instance;
    for (auto _ : state)
        for (int block = 0; block < blocksPerIteration; ++block)
            instance.renderBlock();
    reportRealtime (state, instance.soundingVoices());
}

// Voices struck together at the start of each iteration ring through it (the takes last longer).
void sustainedVoices (benchmark::State& state, bool wet)
{
    const int voiceCount = (int) state.range (0);
    Instance instance;
    if (wet)
        instance.everyStageWet();
    else
        instance.effectsOff();

    int voicesAtEnd = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        instance.restartVoices (voiceCount);
        state.ResumeTiming();

        for (int block = 0; block < blocksPerIteration; ++block)
            instance.renderBlock();

        voicesAtEnd = instance.soundingVoices();
    }
    reportRealtime (state, voicesAtEnd);
    if (voicesAtEnd < voiceCount)
        state.SkipWithError ("voices ended before the end of the iteration");
}

void BM_SustainedVoicesEffectsOff (benchmark::State& state)
{
    sustainedVoices (state, false);
}
void BM_SustainedVoicesEveryStageWet (benchmark::State& state)
{
    sustainedVoices (state, true);
}

// The first factory sound as it ships, against the same sound with the pages it leaves at
// Dry / Wet 0 (Drive, Mod, Delay) switched off: a page resting at 0 is not computed, so the two
// should cost the same.
void firstSound (benchmark::State& state, bool dryPagesOff)
{
    Instance instance;
    if (dryPagesOff)
        for (auto id : { "driveOn", "modOn", "delayOn" })
            instance.processor.setParameter (id, 0.0f);

    int voicesAtEnd = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        instance.restartVoices (8);
        state.ResumeTiming();
        for (int block = 0; block < blocksPerIteration; ++block)
            instance.renderBlock();
        voicesAtEnd = instance.soundingVoices();
    }
    reportRealtime (state, voicesAtEnd);
}

void BM_FirstSoundAsShipped (benchmark::State& state)
{
    firstSound (state, false);
}
void BM_FirstSoundDryPagesOff (benchmark::State& state)
{
    firstSound (state, true);
}

// Chord keys played as a 1/16 arpeggio at 140 BPM with smooth changes; a new chord every second.
void BM_ChordArpeggioEveryEffect (benchmark::State& state)
{
    Instance instance;
    instance.everyStageWet();
    instance.playHead.bpm = 140.0;
    auto& processor = instance.processor;
    processor.setParameter ("midiPlay", 1.0f);
    processor.setParameter ("stroke", 2.0f);
    processor.setParameter ("arp", 1.0f);
    processor.setParameter ("arpRate", 2.0f);
    processor.setParameter ("smoothChords", 1.0f);

    constexpr std::array<int, 4> chordKeys { 62, 67, 69, 65 };
    size_t chord = 0;
    int voicesAtEnd = 0;
    for (auto _ : state)
    {
        instance.midi.addEvent (juce::MidiMessage::noteOff (1, chordKeys[chord]), 0);
        chord = (chord + 1) % chordKeys.size();
        instance.midi.addEvent (juce::MidiMessage::noteOn (1, chordKeys[chord], (juce::uint8) 100), 1);
        for (int block = 0; block < blocksPerIteration; ++block)
            instance.renderBlock();
        voicesAtEnd = instance.soundingVoices();
    }
    reportRealtime (state, voicesAtEnd);
}
} // namespace

BENCHMARK (BM_IdleInstance)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesEffectsOff)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SustainedVoicesEveryStageWet)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ChordArpeggioEveryEffect)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FirstSoundAsShipped)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FirstSoundDryPagesOff)->Unit (benchmark::kMillisecond);
