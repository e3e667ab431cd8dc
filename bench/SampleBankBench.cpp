// Decoding the shipped sample archive: the first processor of a process pays for the attacks of
// every take (firstDecode) before it plays, background threads for the rest (wholeDecode); every
// later processor shares the bank.

#include "engine/SampleBank.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
double bankMegabytes (const handpan::SampleBank& bank)
{
    return (double) bank.decodedBytes() / (1024.0 * 1024.0);
}

/** The bank's own share of the process: its frames in every tier and the pages of its archive
    that are resident. */
void countBank (benchmark::State& state, const handpan::SampleBank& bank)
{
    state.counters["bank_MB"] = bankMegabytes (bank);
    state.counters["archive_resident_MiB"] = (double) bank.residentArchiveBytes() / (1024.0 * 1024.0);
    state.counters["bank_resident_MiB"] =
        (double) (bank.decodedBytes() + bank.residentArchiveBytes()) / (1024.0 * 1024.0);
}

void firstDecode (benchmark::State& state)
{
    for (auto _ : state)
    {
        handpan::SampleBank bank;
        benchmark::DoNotOptimize (bank.recordings.data());
        state.PauseTiming();
        countBank (state, bank);
        state.ResumeTiming();
    }

    state.counters["decode_threads"] = (double) std::min<size_t> (handpan::SampleBank::decodeThreads(), 8);
}
// The decode runs on several threads: wall time is what the user waits for, the process's CPU
// time (every thread) what it costs.
BENCHMARK (firstDecode)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime (2.0)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

/** The bank and its background decoding, until every take is decoded. */
void wholeDecode (benchmark::State& state)
{
    for (auto _ : state)
    {
        handpan::SampleBank bank;
        bank.waitUntilDecoded();
        state.PauseTiming();
        countBank (state, bank);
        state.ResumeTiming();
    }
}
BENCHMARK (wholeDecode)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime (2.0)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

void secondInstance (benchmark::State& state)
{
    juce::SharedResourcePointer<handpan::SampleBank> first;

    for (auto _ : state)
    {
        juce::SharedResourcePointer<handpan::SampleBank> second;
        benchmark::DoNotOptimize (&second->recordings);
    }

    countBank (state, *first);
}
BENCHMARK (secondInstance)->Unit (benchmark::kNanosecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
