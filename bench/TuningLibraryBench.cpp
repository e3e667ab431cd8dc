#include "tunings/Tunings.h"

#include <benchmark/benchmark.h>

namespace
{
/** A custom tunings file of the given number of distinct entries, as the library writes them. */
juce::File customFile (int entries)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("handpan-tunings-bench-" + juce::String (entries) + ".json");
    juce::String text ("[");
    for (int i = 0; i < entries; ++i)
        text << (i > 0 ? ",\r\n" : "\r\n") << "  {\r\n    \"name\": \"Tuning " << i
             << "\",\r\n    \"notes\": [50, 57, 58, 60, 62, 64, 65, 67, 69]\r\n  }";
    text << "\r\n]";
    file.replaceWithText (text);
    return file;
}

// Every instance reads the custom file when it is created; the time must grow with the number
// of entries, not with its square (each entry's name is checked against all the others).
void customFileLoading (benchmark::State& state)
{
    const auto file = customFile ((int) state.range (0));
    for (auto _ : state)
    {
        handpan::TuningLibrary library (file);
        benchmark::DoNotOptimize (library.presets().size());
    }
    state.SetComplexityN (state.range (0));
    file.deleteFile();
}
BENCHMARK (customFileLoading)
    ->RangeMultiplier (2)
    ->Range (250, handpan::TuningLibrary::maxCustomTunings)
    ->Unit (benchmark::kMillisecond)
    ->Complexity();
} // namespace
