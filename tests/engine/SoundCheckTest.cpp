// The sound check: decodes every shipped take, measures what makes it a handpan strike and a clean
// file, and holds each figure to its range. Prints one table row per take and a summary.

#include "core/Pads.h"
#include "engine/SampleBank.h"
#include "engine/SoundFigures.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace
{
using handpan::SampleBank;
using handpan::test::TakeFigures;

constexpr std::array<const char*, 9> noteNames { "A3", "D4", "E4", "F4", "G4", "A4", "Bb4", "C5", "D5" };

/** Least T60 of the fundamental per pad: the Ding, D4 to A4, then Bb4 to D5. */
constexpr std::array<double, 9> leastFundamentalT60 { 8.0, 5.5, 5.5, 5.5, 5.5, 5.5, 3.5, 3.5, 3.5 };

bool isMiddleField (size_t pad)
{
    return pad >= 1 && pad <= 5; // D4 to A4
}

void printRow (const juce::String& name, const TakeFigures& f)
{
    std::printf (
        "%-7s %5.2f %5.1f %5.1f %5.1f %5.2f %7.2f %5.2f %5.2f %5.2f %5.1f %5.1f %5.1f %5.1f %5.2f %4.2f "
        "%4.2f %6.1f %5.1f %6.1f %4.1f %5.1f %5.1f %5.0f %4.1f %4.2f %7.1e\n",
        name.toRawUTF8(), f.seconds, f.onsetMs, f.peakDb, f.endBelowPeakDb, f.endBend, f.fundamentalHz,
        f.fundamentalCents, f.octaveCents, f.fifthCents, f.octaveDb, f.fifthDb, f.octaveAtOneSecondDb,
        f.fifthAtOneSecondDb, f.fundamentalT60, f.octaveT60 / f.fundamentalT60, f.fifthT60 / f.fundamentalT60,
        f.strayLineDb, f.cavityHz, f.cavityDb, f.riseMs, f.peakMs, f.patDb, f.patHz, f.beatDb, f.correlation,
        f.dc);
}

void checkTake (size_t pad, const TakeFigures& f)
{
    EXPECT_LT (f.onsetMs, 20.0);
    EXPECT_GE (f.peakDb, -12.0);
    EXPECT_LE (f.peakDb, -1.0);
    EXPECT_LT (f.dc, 1e-4);
    EXPECT_GE (f.correlation, 0.6);
    EXPECT_LE (f.correlation, 0.95);

    EXPECT_LE (std::abs (f.fundamentalCents), 3.0);
    EXPECT_LE (std::abs (f.octaveCents), 5.0);
    EXPECT_LE (std::abs (f.fifthCents), 5.0);

    for (auto partialDb : { f.octaveDb, f.fifthDb })
    {
        EXPECT_LE (partialDb, -4.0) << "the fundamental is the strongest line";
        EXPECT_GE (partialDb, -30.0) << "partials 1:2:3 are all strongly excited";
    }

    EXPECT_GE (f.fundamentalT60, leastFundamentalT60[pad]);
    EXPECT_GE (f.octaveT60, 0.7 * f.fundamentalT60) << "the octave stays in the tail";
    EXPECT_GE (f.fifthT60, 0.5 * f.fundamentalT60) << "the fifth stays in the tail";

    if (isMiddleField (pad))
    {
        EXPECT_GE (f.octaveAtOneSecondDb, -15.0);
        EXPECT_GE (f.fifthAtOneSecondDb, -30.0);
    }

    EXPECT_GE (f.endBelowPeakDb, 70.0) << "the take rings out before it ends";
    EXPECT_LE (f.endBend, 1.0) << "no cliff at the end of the take";
    EXPECT_LE (f.strayLineDb, -60.0) << "no line that does not move with the note";

    EXPECT_GE (f.cavityHz, 80.0);
    EXPECT_LE (f.cavityHz, 95.0);

    if (pad == 0)
    {
        EXPECT_GE (f.cavityDb, -22.0) << "the Ding couples strongly to the cavity";
        EXPECT_LE (f.cavityDb, -14.0);
    }
    else
    {
        EXPECT_LE (f.cavityDb, -30.0) << "the tone fields couple weakly to the cavity";
    }

    EXPECT_LE (f.riseMs, 4.0) << "a finger strike blooms fast";
    EXPECT_LE (f.peakMs, 12.0);
    EXPECT_GE (f.patDb, -24.0) << "the finger's pat is heard";
    EXPECT_LE (f.patDb, -18.0) << "the pat stays under the tone";
    EXPECT_GE (f.beatDb, 2.0) << "the split fundamental shimmers";
    EXPECT_LE (f.beatDb, 5.0) << "a shimmer, not a tremolo";
}

/** The takes of one field span soft to hard strikes: hard ones ring longer, carry more octave and
    fifth, beat more deeply and pat louder and brighter. Strength shows in the peak level. */
void checkStrengths (const std::vector<TakeFigures>& field)
{
    const auto byPeak = [] (const TakeFigures& a, const TakeFigures& b) { return a.peakDb < b.peakDb; };
    const auto& softest = *std::min_element (field.begin(), field.end(), byPeak);
    const auto& hardest = *std::max_element (field.begin(), field.end(), byPeak);

    EXPECT_GE (hardest.peakDb - softest.peakDb, 2.0) << "strikes must differ in strength";
    EXPECT_LE (hardest.peakDb - softest.peakDb, 6.0);
    EXPECT_GE (hardest.fundamentalT60, 1.2 * softest.fundamentalT60) << "hard strikes ring longer";
    EXPECT_GE (hardest.octaveDb - softest.octaveDb, 2.0) << "hard strikes carry more octave";
    EXPECT_LE (hardest.octaveDb - softest.octaveDb, 6.0);
    EXPECT_GT (hardest.fifthDb, softest.fifthDb) << "hard strikes carry more fifth";
    EXPECT_GT (hardest.beatDb, softest.beatDb) << "hard strikes beat more deeply";
    EXPECT_GT (hardest.patLevelDb, softest.patLevelDb) << "hard strikes pat louder";
    EXPECT_GT (hardest.patHz, softest.patHz) << "hard strikes pat brighter";
}

TEST (SoundCheck, EveryShippedTakeSoundsLikeAHandpanStrikeAndIsClean)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_EQ (bank->error, juce::String());
    bank->waitUntilDecoded();

    std::printf (
        "\n%-7s %5s %5s %5s %5s %5s %7s %5s %5s %5s %5s %5s %5s %5s %5s %4s %4s %6s %5s %6s %4s %5s %5s "
        "%5s %4s %4s %7s\n",
        "take", "dur s", "onset", "peak", "end", "bend", "f0 Hz", "cents", "oct c", "5th c", "oct", "5th",
        "oct1s", "5th1s", "T60", "oct", "5th", "stray", "cavHz", "cav", "rise", "pkms", "pat", "patHz",
        "beat", "corr", "dc");

    std::vector<TakeFigures> all;
    double shortestDing = 1.0e9, longestField = 0.0;

    for (size_t pad = 0; pad < bank->recordings.size(); ++pad)
    {
        std::vector<TakeFigures> field;
        std::set<double> fingerprints;

        for (size_t t = 0; t < bank->recordings[pad].size(); ++t)
        {
            const auto& take = bank->recordings[pad][t];
            const auto f = handpan::test::measureTake (take, handpan::originalNotes[pad]);
            const auto name =
                juce::String (noteNames[pad]) + "_" + juce::String ((int) t + 1).paddedLeft ('0', 2);
            printRow (name, f);

            SCOPED_TRACE (name.toStdString());
            checkTake (pad, f);
            field.push_back (f);
            all.push_back (f);

            if (pad == 0)
                shortestDing = std::min (shortestDing, f.fundamentalT60);
            else
                longestField = std::max (longestField, f.fundamentalT60);

            double fingerprint = 0.0;
            for (int i = 0; i < take.length; i += 7)
                fingerprint += take.sample (0, i) * (1.0 + (i % 13));
            fingerprints.insert (fingerprint);
        }

        SCOPED_TRACE (noteNames[pad]);
        checkStrengths (field);
        EXPECT_EQ (fingerprints.size(), bank->recordings[pad].size()) << "takes must differ";
    }

    EXPECT_GT (shortestDing, longestField) << "the Ding rings longest";

    const auto range = [&] (const char* label, auto figure)
    {
        const auto [low, high] = std::minmax_element (
            all.begin(), all.end(), [&] (auto& a, auto& b) { return figure (a) < figure (b); });
        std::printf ("  %-36s %9.3f .. %9.3f\n", label, figure (*low), figure (*high));
    };

    std::printf ("\nSummary over %d takes:\n", (int) all.size());
    range ("duration (s)", [] (auto& f) { return f.seconds; });
    range ("onset (ms)", [] (auto& f) { return f.onsetMs; });
    range ("peak (dBFS)", [] (auto& f) { return f.peakDb; });
    range ("last 100 ms below the peak (dB)", [] (auto& f) { return f.endBelowPeakDb; });
    range ("slope step in the last second (x decay)", [] (auto& f) { return f.endBend; });
    range ("fundamental (cents)", [] (auto& f) { return f.fundamentalCents; });
    range ("octave ratio (cents)", [] (auto& f) { return f.octaveCents; });
    range ("fifth ratio (cents)", [] (auto& f) { return f.fifthCents; });
    range ("octave level (dB)", [] (auto& f) { return f.octaveDb; });
    range ("fifth level (dB)", [] (auto& f) { return f.fifthDb; });
    range ("octave at 1 s (dB)", [] (auto& f) { return f.octaveAtOneSecondDb; });
    range ("fifth at 1 s (dB)", [] (auto& f) { return f.fifthAtOneSecondDb; });
    range ("fundamental T60 (s)", [] (auto& f) { return f.fundamentalT60; });
    range ("octave T60 / fundamental's", [] (auto& f) { return f.octaveT60 / f.fundamentalT60; });
    range ("fifth T60 / fundamental's", [] (auto& f) { return f.fifthT60 / f.fundamentalT60; });
    range ("stray line (dB)", [] (auto& f) { return f.strayLineDb; });
    range ("cavity (Hz)", [] (auto& f) { return f.cavityHz; });
    range ("cavity level (dB)", [] (auto& f) { return f.cavityDb; });
    range ("rise 10-90 % (ms)", [] (auto& f) { return f.riseMs; });
    range ("peak after onset (ms)", [] (auto& f) { return f.peakMs; });
    range ("pat in the first 5 ms (dB)", [] (auto& f) { return f.patDb; });
    range ("pat mean frequency (Hz)", [] (auto& f) { return f.patHz; });
    range ("fundamental beat swing (dB)", [] (auto& f) { return f.beatDb; });
    range ("stereo correlation", [] (auto& f) { return f.correlation; });
    range ("|DC|", [] (auto& f) { return f.dc; });
}
} // namespace
