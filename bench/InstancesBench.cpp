#include "engine/SampleBank.h"
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

// What a host sees of the instrument's start and size: the time from constructing an instance to
// the first block that sounds (for the first instance of a process, which builds the shared
// sample bank, and for a second one), and the process's resident memory with 1, 4 and 16
// instances, idle and with 64 voices sounding in each.

namespace
{
using handpan::HandpanProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A processor on temporary user-data locations, prepared like a host would. */
struct Instance
{
    Instance()
        : folder (juce::File::createTempFile ("handpan-bench")),
          processor (folder.getChildFile ("tunings.json"), folder.getChildFile ("Presets"))
    {
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~Instance()
    {
        processor.releaseResources();
        folder.deleteRecursively();
    }

    /** Renders one block with note-ons for `notes` new voices; true when it sounds. */
    bool render (int notes = 0)
    {
        for (int n = 0; n < notes; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, handpan::originalNotes[(size_t) n % 9], 0.8f), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        return buffer.getMagnitude (0, 0, blockSize) > 0.0f;
    }

    juce::File folder;
    HandpanProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** The shared bank's own share of the process: its frames in every tier and the pages of its
    archive that are resident. */
double bankResidentMiB()
{
    juce::SharedResourcePointer<handpan::SampleBank> bank;
    return (double) (bank->decodedBytes() + bank->residentArchiveBytes()) / (1024.0 * 1024.0);
}

/** Constructs an instance and plays a note at once; the time until a block sounds. */
double secondsToFirstNote()
{
    const auto start = std::chrono::steady_clock::now();
    Instance instance;
    for (int block = 0; block < 100 && !instance.render (block == 0 ? 1 : 0); ++block)
    {
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void firstInstanceFirstNote (benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime (secondsToFirstNote());
}
BENCHMARK (firstInstanceFirstNote)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

void secondInstanceFirstNote (benchmark::State& state)
{
    Instance first;
    for (auto _ : state)
        state.SetIterationTime (secondsToFirstNote());
}
BENCHMARK (secondInstanceFirstNote)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

/** Resident memory with N instances, after they idled for a second of audio (and the bank's
    background decoding, if any, is over) and after 64 voices sounded for a second in each. */
void residentMemory (benchmark::State& state)
{
    const auto count = (size_t) state.range (0);
    double idle = 0.0, playing = 0.0, bankIdle = 0.0, bankPlaying = 0.0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<Instance>> instances;
        for (size_t i = 0; i < count; ++i)
            instances.push_back (std::make_unique<Instance>());
        std::this_thread::sleep_for (std::chrono::seconds (1));
        for (int block = 0; block < 94; ++block)
            for (auto& instance : instances)
                instance->render();
        idle = residentMiB();
        bankIdle = bankResidentMiB();
        for (int block = 0; block < 94; ++block)
            for (auto& instance : instances)
                instance->render (block == 0 ? 64 : 0);
        playing = residentMiB();
        bankPlaying = bankResidentMiB();
    }
    state.counters["idle_MiB"] = idle;
    state.counters["playing64_MiB"] = playing;
    state.counters["bank_idle_MiB"] = bankIdle;
    state.counters["bank_playing64_MiB"] = bankPlaying;
}
BENCHMARK (residentMemory)->Arg (1)->Arg (4)->Arg (16)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
