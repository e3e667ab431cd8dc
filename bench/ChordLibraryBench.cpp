#include "harmony/ChordLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
using handpan::ChordLibrary;
using handpan::ChordRequest;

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
    ChordRequest request;
    request.quality = 1; // minor
    request.voicing = 3;
    request.key = 62;
    request.tuning = &kurd;
    for (auto _ : state)
    {
        auto shape = library.shape (request);
        benchmark::DoNotOptimize (shape);
        request.root = (request.root + 7) % 12;
    }
}
BENCHMARK (shapeRetunedTypical)->Unit (benchmark::kMicrosecond);

// The worst case: a retuning where 465 of the 511 subsets carry exactly the chord's two pitch
// classes (C and G for the power fifth), all ranked and scanned for the key's register.
void shapeRetunedWorstCase (benchmark::State& state)
{
    const auto& library = sharedLibrary();
    const ChordLibrary::Tuning fifths { 48, 55, 60, 67, 72, 79, 84, 91, 43 };
    ChordRequest request;
    request.quality = 6; // power fifth
    request.voicing = 200;
    request.key = 60;
    request.tuning = &fifths;
    for (auto _ : state)
    {
        auto shape = library.shape (request);
        benchmark::DoNotOptimize (shape);
    }
}
BENCHMARK (shapeRetunedWorstCase)->Unit (benchmark::kMicrosecond);

// Recorded pitches with chromatic resampling: a list look-up.
void shapeRecordedChromatic (benchmark::State& state)
{
    const auto& library = sharedLibrary();
    ChordRequest request;
    request.root = 2;
    request.quality = 9; // minor seventh
    request.voicing = 2;
    request.chromatic = true;
    request.key = 62;
    for (auto _ : state)
    {
        auto shape = library.shape (request);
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
