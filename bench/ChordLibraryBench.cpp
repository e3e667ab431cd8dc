#include "harmony/ChordLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
using handpan::ChordLibrary;

const ChordLibrary& sharedLibrary()
{
    static juce::SharedResourcePointer<ChordLibrary> library;
    return *library;
}

// Paid once per process by the first plug-in instance.
void chordLibraryConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        ChordLibrary library;
        benchmark::DoNotOptimize (library.qualityCount());
    }
}
BENCHMARK (chordLibraryConstruction)->Unit (benchmark::kMillisecond);

// "Instrument notes" on a retuned pan: every trigger enumerates and ranks the pad subsets.
void shapeRetunedTypical (benchmark::State& state)
{
    const auto& library = sharedLibrary();
    const ChordLibrary::Tuning kurd { 50, 57, 58, 60, 62, 64, 65, 67, 69 }; // D3 with A minor-ish fields
    int root = 0;
    for (auto _ : state)
    {
        auto shape = library.shape (root, 1, 3, -1, false, 0, 4, 62, &kurd);
        benchmark::DoNotOptimize (shape);
        root = (root + 7) % 12;
    }
}
BENCHMARK (shapeRetunedTypical)->Unit (benchmark::kMicrosecond);

// The worst case: a retuning where 465 of the 511 subsets carry exactly the chord's two pitch
// classes (C and G for the power fifth), all ranked and scanned for the key's register.
void shapeRetunedWorstCase (benchmark::State& state)
{
    const auto& library = sharedLibrary();
    const ChordLibrary::Tuning fifths { 48, 55, 60, 67, 72, 79, 84, 91, 43 };
    for (auto _ : state)
    {
        auto shape = library.shape (0, 6, 200, -1, false, 0, 4, 60, &fifths);
        benchmark::DoNotOptimize (shape);
    }
}
BENCHMARK (shapeRetunedWorstCase)->Unit (benchmark::kMicrosecond);

// Recorded pitches with chromatic resampling: a list look-up.
void shapeRecordedChromatic (benchmark::State& state)
{
    const auto& library = sharedLibrary();
    for (auto _ : state)
    {
        auto shape = library.shape (2, 9, 2, -1, true, 0, 4, 62, nullptr);
        benchmark::DoNotOptimize (shape);
    }
}
BENCHMARK (shapeRecordedChromatic)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
void instrumentShapesWorstCase (benchmark::State& state)
{
    const auto& library = sharedLibrary();
    const ChordLibrary::Tuning fifths { 48, 55, 60, 67, 72, 79, 84, 91, 43 };
    static ChordLibrary::InstrumentShapes out;
    for (auto _ : state)
        benchmark::DoNotOptimize (library.instrumentShapes (0, 6, fifths, out));
}
BENCHMARK (instrumentShapesWorstCase)->Unit (benchmark::kMicrosecond);
} // namespace
