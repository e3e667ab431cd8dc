// The sound check: decodes every shipped take, measures what makes it a handpan strike and a clean
// file, and holds each figure to its range. Prints one table row per take and a summary.

#include "core/Pads.h"
#include "engine/SampleBank.h"
#include "engine/SoundFigures.h"

#include <juce_events/juce_events.h>

#include "SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

namespace
{
using handpan::SampleBank;
using handpan::test::TakeFigures;

// Indexed by pad, as are leastFundamentalT60, bank->recordings and originalNotes, so all of them
// must keep the same order. Pad 0 is the Ding.
constexpr std::array<const char*, 9> noteNames { "A3", "D4", "E4", "F4", "G4", "A4", "Bb4", "C5", "D5" };

/** Least T60 of the fundamental per pad: the Ding, D4 to A4, then Bb4 to D5. */
constexpr std::array<double, 9> leastFundamentalT60 { 8.0, 5.5, 5.5, 5.5, 5.5, 5.5, 3.5, 3.5, 3.5 };

bool isMiddleField (size_t pad)
{
    return pad >= 1 && pad <= 5; // D4 to A4
}

void printRow (const juce::String& name, double strength, const TakeFigures& f)
{
    // The values must stay in the order of the column titles that the test prints before its loop.
    // The octave's and fifth's T60 go out as shares of the fundamental's, not as seconds.
    std::printf (
        "%-7s %4.2f %5.2f %5.1f %5.1f %5.1f %5.2f %7.2f %5.2f %5.2f %5.2f %5.1f %5.1f %5.1f %5.1f %5.2f "
        "%4.2f "
        "%4.2f %6.1f %5.1f %6.1f %5.1f %5.0f %4.2f %5.1f %4.1f %5.1f %5.1f %5.0f %5.1f %4.1f %4.2f %7.1e\n",
        name.toRawUTF8(), strength, f.seconds, f.onsetMs, f.peakDb, f.endBelowPeakDb, f.endBend,
        f.fundamentalHz, f.fundamentalCents, f.octaveCents, f.fifthCents, f.octaveDb, f.fifthDb,
        f.octaveAtOneSecondDb, f.fifthAtOneSecondDb, f.fundamentalT60, f.octaveT60 / f.fundamentalT60,
        f.fifthT60 / f.fundamentalT60, f.strayLineDb, f.cavityHz, f.cavityDb, f.upperLineDb, f.upperLineHz,
        f.upperT60, f.attackHighDb, f.riseMs, f.peakMs, f.patDb, f.patHz, f.patHighDb, f.beatDb,
        f.correlation, f.dc);
}

// Only EXPECT checks are used, so a take that misses one range still reports its other misses and
// the test goes on to the next take. The pad picks the T60 floor and whether the one-second levels
// apply.
void checkTake (size_t pad, const TakeFigures& f)
{
    EXPECT_LT (f.onsetMs, 20.0);
    EXPECT_GE (f.peakDb, -14.0);
    EXPECT_LE (f.peakDb, -1.0);
    // The larger of the two channels' mean offsets; 1e-4 lies 80 dB below full scale.
    EXPECT_LT (f.dc, 1e-4);
    EXPECT_GE (f.correlation, 0.6);
    // Identical channels would read 1.0, so the upper bound turns away a take that is all but
    // mono.
    EXPECT_LE (f.correlation, 0.95);

    // The fundamental is held to the equal-tempered note, but the octave and fifth to two and
    // three times the take's own measured fundamental, so a slightly sharp take is not charged for
    // it three times. For A4 at 440 Hz, 3 cents is about 0.76 Hz.
    EXPECT_LE (std::abs (f.fundamentalCents), 3.0);
    EXPECT_LE (std::abs (f.octaveCents), 5.0);
    EXPECT_LE (std::abs (f.fifthCents), 5.0);

    // Both levels are relative to the fundamental over the same 0.4 s, from 20 ms after the onset:
    // -4 dB is 0.63 of its amplitude, -30 dB about 0.03.
    for (auto partialDb : { f.octaveDb, f.fifthDb })
    {
        EXPECT_LE (partialDb, -4.0) << "the fundamental is the strongest line";
        EXPECT_GE (partialDb, -30.0) << "partials 1:2:3 are all strongly excited";
    }

    // T60 is 60 dB over the fitted fall, so the Ding's 8 s floor allows at most 7.5 dB/s. A take
    // too short for the fit reads 0 and fails here.
    EXPECT_GE (f.fundamentalT60, leastFundamentalT60[pad]);
    // These floors scale with the take's own fundamental: one that rings 6 s needs 4.2 s of octave
    // and 3 s of fifth.
    EXPECT_GE (f.octaveT60, 0.7 * f.fundamentalT60) << "the octave stays in the tail";
    EXPECT_GE (f.fifthT60, 0.5 * f.fundamentalT60) << "the fifth stays in the tail";

    // The levels come from a 0.4 s window that opens 0.8 s after the onset, so it is centred on
    // one second.
    if (isMiddleField (pad))
    {
        EXPECT_GE (f.octaveAtOneSecondDb, -15.0);
        EXPECT_GE (f.fifthAtOneSecondDb, -30.0);
    }

    // 69.5, not 70: the bank's 16-bit frames round the faint end by up to half a step.
    EXPECT_GE (f.endBelowPeakDb, 69.5) << "the take rings out before it ends";
    // The bend is the steepest quarter of the last second less the slope of the second before, in
    // units of the fundamental's decay rate. With a T60 of 6 s that rate is 10 dB/s: going from 10
    // to 18 dB/s reads 0.8 and passes, 21 dB/s reads 1.1 and fails.
    EXPECT_LE (f.endBend, 1.0) << "no cliff at the end of the take";
    EXPECT_LE (f.strayLineDb, -60.0) << "no line of another field, no cavity: they would move with the note";
    // The level is that of the strongest line within 300 cents of 89 Hz, roughly 75 to 106 Hz,
    // against the fundamental.
    EXPECT_LE (f.cavityDb, -60.0) << "the cavity tone belongs to the instrument, not to the take";

    // The upper modes and the attack's reach, like a steel pan's but cleaner: the Ding meets the
    // upper fields' ranges too.
    EXPECT_GE (f.upperLineDb, -65.0) << "upper modes ring in the first 0.3 s";
    EXPECT_LE (f.upperLineDb, -30.0);
    EXPECT_GE (f.attackHighDb, -75.0) << "the attack reaches 8-16 kHz";
    EXPECT_LE (f.attackHighDb, -40.0);
    // An upper line that does not decay in its fit reads 1e9 s, which fails here rather than
    // passing as a long ring.
    EXPECT_LE (f.upperT60, 0.5 * f.fifthT60) << "the higher a mode, the sooner it dies";
    // This is a share of the pat's own energy, not a level against the tone: -24 dB is about 0.4
    // %.
    EXPECT_GE (f.patHighDb, -24.0) << "the contact's noise reaches 16 kHz";

    EXPECT_LE (f.riseMs, 4.0) << "a finger strike blooms fast";
    EXPECT_LE (f.peakMs, 12.0);
    // The pat is what remains of the first 5 ms once the fitted tone is taken out, measured
    // against that tone's energy.
    EXPECT_GE (f.patDb, -24.0) << "the finger's pat is heard";
    EXPECT_LE (f.patDb, -16.0) << "the pat stays under the tone";
    // The swing is the highest less the lowest departure from a straight-line decay, so the decay
    // itself does not count as beating.
    EXPECT_GE (f.beatDb, 2.0) << "the split fundamental shimmers";
    EXPECT_LE (f.beatDb, 5.5) << "a shimmer, not a tremolo";
}

/** The strike strength of every shipped tone take, in manifest order (the bank's order). */
std::vector<double> shippedStrengths()
{
    // The stream reads the embedded archive in place, without a copy, and must outlive the zip
    // that refers to it.
    juce::MemoryInputStream stream (SampleData::handpan_zip, (size_t) SampleData::handpan_zipSize, false);
    juce::ZipFile zip (stream);
    std::unique_ptr<juce::InputStream> manifest (
        zip.createStreamForEntry (zip.getIndexOfFileName ("manifest.json")));
    // Without a manifest the list stays empty, and the caller's count check then fails against a
    // bank that holds tones.
    const auto parsed =
        manifest != nullptr ? juce::JSON::parse (manifest->readEntireStreamAsString()) : juce::var();
    std::vector<double> strengths;

    // An entry that names no technique counts as a tone.
    if (const auto* takes = parsed.getArray())
        for (const auto& take : *takes)
            if (take.getProperty ("technique", "tone") == juce::var ("tone"))
                strengths.push_back ((double) take["strength"]);

    return strengths;
}

struct Layer
{
    double strength = 0.0;
    std::vector<TakeFigures> takes;

    // The figure is a pointer to member, so one function serves every figure. The layer must not
    // be empty; layersOf adds a take to each layer as it opens it.
    double mean (double TakeFigures::*figure) const
    {
        return std::accumulate (takes.begin(), takes.end(), 0.0,
                                [figure] (double sum, const TakeFigures& f) { return sum + f.*figure; }) /
               (double) takes.size();
    }
};

/** Takes whose strengths lie within 0.1 of their neighbour's form one layer, softest first. */
std::vector<Layer> layersOf (std::vector<std::pair<double, TakeFigures>> field)
{
    // The gap test below compares neighbours, so it needs the takes in order of strength.
    std::sort (field.begin(), field.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    std::vector<Layer> layers;

    for (size_t i = 0; i < field.size(); ++i)
    {
        // The gap is measured from the previous take, not from the layer's start: 0.30, 0.38 and
        // 0.46 share a layer though its ends are 0.16 apart, and 0.70 opens the next. The first
        // take always opens one, so back() is valid.
        if (i == 0 || field[i].first - field[i - 1].first > 0.1)
            layers.emplace_back();

        layers.back().takes.push_back (field[i].second);
        // A running mean, which relies on the take having been added already: 0.30, 0.38 and 0.46
        // give 0.30, then 0.34, then 0.38.
        layers.back().strength +=
            (field[i].first - layers.back().strength) / (double) layers.back().takes.size();
    }

    return layers;
}

/** Each field's takes come in strength layers of alternates; layer by layer the strikes grow
    louder and brighter: more octave and fifth, stronger upper modes, a louder and brighter pat,
    deeper beating, a longer ring. */
void checkStrengths (const std::vector<std::pair<double, TakeFigures>>& field)
{
    const auto layers = layersOf (field);
    // A failure leaves this function only, before front() and back() could meet an empty list; the
    // caller carries on with its remaining checks.
    ASSERT_GE (layers.size(), 3u) << "at least three strength layers";

    for (const auto& layer : layers)
        EXPECT_GE (layer.takes.size(), 3u) << "at least three alternates in the layer at " << layer.strength;

    for (size_t i = 1; i < layers.size(); ++i)
    {
        const auto &softer = layers[i - 1], &harder = layers[i];
        SCOPED_TRACE (harder.strength);

        // The pat is compared by its absolute level, patLevelDb, because patDb is relative to a
        // tone that itself grows with the strike.
        for (auto figure :
             { &TakeFigures::peakDb, &TakeFigures::octaveDb, &TakeFigures::fifthDb, &TakeFigures::upperLineDb,
               &TakeFigures::attackHighDb, &TakeFigures::patLevelDb, &TakeFigures::patHz,
               &TakeFigures::patHighDb, &TakeFigures::beatDb, &TakeFigures::fundamentalT60 })
            EXPECT_GT (harder.mean (figure), softer.mean (figure));
    }

    const auto &softest = layers.front(), &hardest = layers.back();
    // A difference suits figures in dB; the T60 below is compared as a ratio instead, so 6 s at
    // the softest asks for 6.9 s at the hardest.
    const auto rise = [&] (double TakeFigures::*figure)
    { return hardest.mean (figure) - softest.mean (figure); };
    EXPECT_GE (rise (&TakeFigures::peakDb), 5.0) << "strikes must differ in strength";
    EXPECT_LE (rise (&TakeFigures::peakDb), 12.0);
    EXPECT_GE (hardest.mean (&TakeFigures::fundamentalT60),
               1.15 * softest.mean (&TakeFigures::fundamentalT60))
        << "hard strikes ring longer";
    EXPECT_GE (rise (&TakeFigures::octaveDb), 2.0) << "hard strikes carry more octave";
    EXPECT_LE (rise (&TakeFigures::octaveDb), 8.0);
    EXPECT_GE (rise (&TakeFigures::upperLineDb), 4.0) << "hard strikes are brighter";
}

TEST (SoundCheck, EveryShippedTakeSoundsLikeAHandpanStrikeAndIsClean)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_EQ (bank->error, juce::String());
    // The recordings are read only after this wait, and a bank that reports an error ends the test
    // before it.
    bank->waitUntilDecoded();
    const auto strengths = shippedStrengths();
    const auto isTone = [] (const handpan::Recording& take)
    { return take.technique == handpan::Technique::tone; };
    // Strengths and takes are paired by position alone, so equal counts keep strengths[index++]
    // within bounds.
    ASSERT_EQ (strengths.size(),
               std::accumulate (bank->recordings.begin(), bank->recordings.end(), size_t { 0 },
                                [&] (size_t n, auto& takes)
                                { return n + (size_t) std::count_if (takes.begin(), takes.end(), isTone); }));

    std::printf (
        "\n%-7s %4s %5s %5s %5s %5s %5s %7s %5s %5s %5s %5s %5s %5s %5s %5s %4s %4s %6s %5s %6s %5s %5s %4s "
        "%5s %4s %5s %5s %5s %5s %4s %4s %7s\n",
        "take", "str", "dur s", "onset", "peak", "end", "bend", "f0 Hz", "cents", "oct c", "5th c", "oct",
        "5th", "oct1s", "5th1s", "T60", "oct", "5th", "stray", "cavHz", "cav", "upper", "upHz", "upT60",
        "8-16k", "rise", "pkms", "pat", "patHz", "pat8k", "beat", "corr", "dc");

    std::vector<TakeFigures> all;
    double shortestDing = 1.0e9, longestField = 0.0, totalSeconds = 0.0;
    // Runs on across the pads and moves only for tones, because strengths is one flat list of
    // tones.
    size_t index = 0;

    for (size_t pad = 0; pad < bank->recordings.size(); ++pad)
    {
        std::vector<std::pair<double, TakeFigures>> field;
        std::set<double> fingerprints;

        size_t t = 0;
        for (const auto& take : bank->recordings[pad])
        {
            if (!isTone (take))
                continue; // the other strokes have their own check
            ++t;
            const auto f = handpan::test::measureTake (take, handpan::originalNotes[pad]);
            const auto name =
                juce::String (noteNames[pad]) + "_" + juce::String ((int) t).paddedLeft ('0', 2);
            const auto strength = strengths[index++];
            printRow (name, strength, f);

            SCOPED_TRACE (name.toStdString());
            checkTake (pad, f);
            field.push_back ({ strength, f });
            all.push_back (f);
            totalSeconds += f.seconds;

            if (pad == 0)
                shortestDing = std::min (shortestDing, f.fundamentalT60);
            else
                longestField = std::max (longestField, f.fundamentalT60);

            // Every seventh left sample, weighted by position so that order matters as well as
            // content. The weights run 1, 8, 2, 9 and so on through 1 to 13. Identical takes give
            // the same sum, which the set keeps once, leaving it smaller than t.
            double fingerprint = 0.0;
            for (int i = 0; i < take.length; i += 7)
                fingerprint += take.sample (0, i) * (1.0 + (i % 13));
            fingerprints.insert (fingerprint);
        }

        SCOPED_TRACE (noteNames[pad]);
        checkStrengths (field);
        EXPECT_EQ (fingerprints.size(), t) << "takes must differ";
    }

    // The worst case on both sides: even the Ding take that dies soonest must outlast the
    // longest-ringing take of the other pads.
    EXPECT_GT (shortestDing, longestField) << "the Ding rings longest";

    // Takes a callable rather than a pointer to member, so that ratios of two figures can be
    // summarised too. It prints the extremes and checks nothing.
    const auto range = [&] (const char* label, auto figure)
    {
        const auto [low, high] = std::minmax_element (
            all.begin(), all.end(), [&] (auto& a, auto& b) { return figure (a) < figure (b); });
        std::printf ("  %-36s %9.3f .. %9.3f\n", label, figure (*low), figure (*high));
    };

    std::printf ("\nSummary over %d takes, %.1f s in all:\n", (int) all.size(), totalSeconds);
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
    range ("4-8 kHz line, 0.03-0.3 s (dB)", [] (auto& f) { return f.upperLineDb; });
    range ("its T60 (s)", [] (auto& f) { return f.upperT60; });
    range ("8-16 kHz, first 30 ms (dB)", [] (auto& f) { return f.attackHighDb; });
    range ("rise 10-90 % (ms)", [] (auto& f) { return f.riseMs; });
    range ("peak after onset (ms)", [] (auto& f) { return f.peakMs; });
    range ("pat in the first 5 ms (dB)", [] (auto& f) { return f.patDb; });
    range ("pat mean frequency (Hz)", [] (auto& f) { return f.patHz; });
    range ("pat energy in 8-16 kHz (dB)", [] (auto& f) { return f.patHighDb; });
    range ("fundamental beat swing (dB)", [] (auto& f) { return f.beatDb; });
    range ("stereo correlation", [] (auto& f) { return f.correlation; });
    range ("|DC|", [] (auto& f) { return f.dc; });
}
} // namespace
