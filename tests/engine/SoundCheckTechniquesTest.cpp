// The playing techniques of the shipped sound set: takes every take that is not a plain tone from the bank,
// measures what makes it that stroke against the tones of the same field, and prints one table
// row per take and the total length of each technique.

#include "core/Pads.h"
#include "engine/BodyResonance.h"
#include "engine/SampleBank.h"
#include "engine/SoundFigures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace
{
using handpan::Recording;
using handpan::test::StrokeFigures;

// Each shipped take is measured once, and the playing techniques are then judged against the plain
// tones of the same field. The manifest supplies names, strengths and notes, the sample bank
// supplies the audio, and both are joined into one cached list of figures. The tone helpers
// average over that list, and a table of targets turns the figures into bounds. One test applies
// the table to every take that is not a tone and prints the results, while the other compares
// takes within a technique and pad for loudness and for being distinct.
struct StrokeTake
{
    juce::String file, technique;
    int pad = 0;
    double strength = 0.0;
    StrokeFigures figures;
    double fingerprint = 0.0;
};

/** A take as the bank keeps it, with its peak over the whole take and the onset found from it. */
Recording measured (const Recording& kept)
{
    // Peak and onset are rewritten on a copy, so the bank's own recording stays as it was.
    Recording take = kept;
    // The level of a frame is that of its louder channel. The lambda refers to the copy, not to
    // the bank's take.
    const auto level = [&take] (int i)
    { return std::max (std::abs (take.sample (0, i)), std::abs (take.sample (1, i))); };
    take.peak = 0.0f;
    for (int i = 0; i < take.length; ++i)
        take.peak = std::max (take.peak, level (i));
    // Stays 0 when no frame passes the threshold, as in a silent take, where the peak is 0 and no
    // level exceeds it.
    take.onset = 0;
    // Looks through the first 0.2 s at most, 8820 frames at 44100 Hz, or less if the take is
    // shorter. The threshold is 2 % of the peak, about 34 dB below it, so the peak must be
    // complete before this loop starts.
    for (int i = 0; i < std::min (take.length, (int) (0.2 * take.sampleRate)); ++i)
        if (level (i) > 0.02f * take.peak)
        {
            take.onset = i;
            break;
        }

    return take;
}

/** Every shipped take, measured, in manifest order (tones included: they are the reference). */
const std::vector<StrokeTake>& shippedStrokes()
{
    // Runs on the first call only, and both tests then share the result. The list is not changed
    // afterwards, so pointers to its elements stay valid.
    static const auto takes = []
    {
        std::vector<StrokeTake> all;
        juce::MemoryInputStream stream (SampleData::handpan_zip, (size_t) SampleData::handpan_zipSize, false);
        juce::ZipFile zip (stream);
        std::unique_ptr<juce::InputStream> manifest (
            zip.createStreamForEntry (zip.getIndexOfFileName ("manifest.json")));
        const auto parsed = juce::JSON::parse (manifest->readEntireStreamAsString());
        // The bank is needed only while measuring: the finished list keeps figures and no audio,
        // so it does not depend on the bank afterwards.
        juce::SharedResourcePointer<handpan::SampleBank> bank;
        // Must come before the first access to the bank's recordings below.
        bank->waitUntilDecoded();
        // The manifest gives no index into the bank, so takes are paired by order: the third entry
        // on pad 2 that is not a Gu gets recordings[2] at index 2. This holds only while the bank
        // keeps the manifest's order within each pad. Gu takes have their own list and counter and
        // must not advance the pad's.
        std::array<size_t, handpan::padCount> nextOfPad {};
        size_t nextGu = 0;

        for (const auto& element : *parsed.getArray())
        {
            StrokeTake take;
            take.file = element["file"].toString();
            // An entry that names no technique counts as a tone.
            take.technique = element.getProperty ("technique", "tone").toString();
            take.strength = (double) element["strength"];
            const auto note = (int) element["note"];
            take.pad = (int) std::distance (
                handpan::originalNotes.begin(),
                std::find (handpan::originalNotes.begin(), handpan::originalNotes.end(), note));
            const auto audio =
                measured (take.technique == "gu"
                              ? bank->gu.at (nextGu++)
                              : bank->recordings[(size_t) take.pad].at (nextOfPad[(size_t) take.pad]++));
            take.figures = handpan::test::measureStroke (audio, note);

            // Sums every seventh frame of channel 0 with weights from 1 to 13, so the position of
            // a sample matters as well as its value. Frames 0, 7 and 14 get weights 1, 8 and 2.
            // The sum serves only to tell takes apart and has no meaning as a level.
            for (int i = 0; i < audio.length; i += 7)
                take.fingerprint += audio.sample (0, i) * (1.0 + (i % 13));

            all.push_back (take);
        }

        return all;
    }();
    return takes;
}

/** The mean of a figure over the tone takes of a pad struck within 0.1 of strength. */
double toneMean (int pad, double strength, double StrokeFigures::*figure)
{
    // The member pointer picks which figure to average. A stroke of strength 0.5 is compared with
    // tones strictly between 0.4 and 0.6.
    double sum = 0.0;
    int count = 0;

    for (const auto& take : shippedStrokes())
        if (take.technique == "tone" && take.pad == pad && std::abs (take.strength - strength) < 0.1)
        {
            sum += take.figures.*figure;
            ++count;
        }

    // Without a matching tone the result is NaN, which fails both kinds of bound, so a missing
    // reference cannot pass as a met target.
    return count > 0 ? sum / count : std::nan ("");
}

/** One measured target of a technique: a figure of the take (against the tone of the same
    field and strength where it says so) and the bound it must keep. */
struct Target
{
    // Must equal the technique string in the manifest, since that is how takes find their rows.
    const char* technique;
    const char* what;
    std::function<double (const StrokeTake&)> figure;
    double bound;
    // True makes the bound an upper limit and false a lower one, both inclusive. A range therefore
    // takes two rows.
    bool atMost;
};

// A difference, suited to figures already in dB: a ghost peaking at -20 dB against a tone mean of
// -6 dB gives -14, which meets the limit of -12.
double overTone (const StrokeTake& t, double StrokeFigures::*figure)
{
    return t.figures.*figure - toneMean (t.pad, t.strength, figure);
}

// A ratio, suited to figures in Hz or ms: a thumb centroid of 800 Hz against a tone mean of 1000
// Hz gives 0.8, which meets the limit of 0.85.
double againstTone (const StrokeTake& t, double StrokeFigures::*figure)
{
    return t.figures.*figure / toneMean (t.pad, t.strength, figure);
}

const std::vector<Target>& targets()
{
    using F = StrokeFigures;
    // A take must meet every row of its technique. A new technique needs at least one row here, or
    // the test reports it as unknown.
    static const std::vector<Target> table {
        { "slap", "4 kHz and up, first 30 ms, over the tone (dB)",
          [] (auto& t) { return overTone (t, &F::highAttackDb); }, 6.0, false },
        { "slap", "fundamental T60 (s)", [] (auto& t) { return t.figures.fundamentalT60; }, 0.6, true },
        { "ghost", "peak over the tone's (dB)", [] (auto& t) { return overTone (t, &F::peakDb); }, -12.0,
          true },
        { "ghost", "fundamental T60 (s)", [] (auto& t) { return t.figures.fundamentalT60; }, 1.5, true },
        { "muted", "fundamental under the strongest line (dB)",
          [] (auto& t) { return t.figures.fundamentalUnderStrongestDb; }, 12.0, true },
        { "muted", "fundamental T60 (s)", [] (auto& t) { return t.figures.fundamentalT60; }, 0.4, true },
        { "harmonic", "octave over the fundamental (dB)",
          [] (auto& t) { return t.figures.octaveOverFundamentalDb; }, 10.0, false },
        { "thumb", "centroid of the first 100 ms / the tone's",
          [] (auto& t) { return againstTone (t, &F::centroidHz); }, 0.85, true },
        { "thumb", "rise 10-90 % / the tone's", [] (auto& t) { return againstTone (t, &F::riseMs); }, 1.5,
          false },
        { "thumb", "4 kHz and up, first 30 ms, over the tone (dB)",
          [] (auto& t) { return overTone (t, &F::highAttackDb); }, -6.0, true },
        { "knock", "fundamental under the strongest line (dB)",
          [] (auto& t) { return t.figures.fundamentalUnderStrongestDb; }, 10.0, false },
        { "knock", "40 dB down after (s)", [] (auto& t) { return t.figures.fortyDbDownSeconds; }, 0.8, true },
        { "knock", "strongest line, a shell mode (Hz), at least",
          [] (auto& t) { return t.figures.strongestHz; }, 200.0, false },
        { "knock", "strongest line, a shell mode (Hz), at most",
          [] (auto& t) { return t.figures.strongestHz; }, 2000.0, true },
        { "gu", "strongest line (Hz), at least", [] (auto& t) { return t.figures.strongestHz; }, 60.0,
          false },
        { "gu", "strongest line (Hz), at most", [] (auto& t) { return t.figures.strongestHz; }, 110.0, true },
        { "gu", "strongest line off the body's cavity (Hz)",
          [] (auto& t) { return std::abs (t.figures.strongestHz - handpan::BodyResonance::cavityHz); }, 4.0,
          true },
    };
    return table;
}

TEST (SoundCheckTechniques, EveryTechniqueMeetsItsTargetOnEveryField)
{
    std::printf ("\n%-22s %4s %5s %5s %5s %5s %6s %5s %6s %5s %5s %6s %5s %5s\n", "take", "str", "dur s",
                 "onset", "peak", "end", "4k+", "T60", "strHz", "f0dn", "oct", "centr", "rise", "40dB");
    std::map<juce::String, double> seconds;
    std::map<juce::String, std::set<int>> fields;
    // Keyed by the address of the table row, which is stable because the table is static and
    // constant.
    std::map<const Target*, std::pair<double, double>> ranges;

    for (const auto& take : shippedStrokes())
    {
        const auto& f = take.figures;
        // Length and field are recorded before any take is skipped, because the totals at the end
        // need the tones as well.
        seconds[take.technique] += f.seconds;
        fields[take.technique].insert (take.pad);

        if (take.technique == "tone" && take.file.contains ("_0") && !take.file.endsWith ("5.flac"))
            continue; // print one tone per layer as the reference

        // The arguments must keep the order of the header printed above. The temporary string
        // behind the file name lives until the call returns.
        std::printf ("%-22s %4.2f %5.2f %5.1f %5.1f %5.1f %6.1f %5.2f %6.0f %5.1f %5.1f %6.0f %5.2f %5.2f\n",
                     take.file.fromLastOccurrenceOf ("/", false, false).toRawUTF8(), take.strength, f.seconds,
                     f.onsetMs, f.peakDb, f.endBelowPeakDb, f.highAttackDb, f.fundamentalT60, f.strongestHz,
                     f.fundamentalUnderStrongestDb, f.octaveOverFundamentalDb, f.centroidHz, f.riseMs,
                     f.fortyDbDownSeconds);

        // Tones are the reference, so neither the targets nor the general bounds below apply to
        // them.
        if (take.technique == "tone")
            continue;

        SCOPED_TRACE (take.file.toStdString());
        auto known = false;

        for (const auto& target : targets())
        {
            if (take.technique != target.technique)
                continue;

            known = true;
            const auto value = target.figure (take);
            // The first take to reach a target seeds both ends of its range. Later takes get the
            // existing pair back, and the references widen it in place.
            auto& [low, high] = ranges.try_emplace (&target, value, value).first->second;
            low = std::min (low, value);
            high = std::max (high, value);

            // A missed bound does not stop the test, so the remaining takes are still measured and
            // the tables printed.
            if (target.atMost)
                EXPECT_LE (value, target.bound) << target.what;
            else
                EXPECT_GE (value, target.bound) << target.what;
        }

        EXPECT_TRUE (known) << "unknown technique " << take.technique;
        // These three bounds hold for every technique, whatever its own targets are.
        EXPECT_LT (f.onsetMs, 20.0);
        EXPECT_LE (f.peakDb, -1.0) << "headroom";
        EXPECT_GE (f.endBelowPeakDb, 55.0) << "trimmed only once it has fallen far under its peak";
    }

    std::printf ("\nEach technique's targets over its takes (measured range, bound):\n");

    // A target that no take reached prints as 0.00 to 0.00, and the field count below then fails
    // for it.
    for (const auto& target : targets())
        std::printf ("  %-9s %-48s %8.2f .. %8.2f  %s %.2f\n", target.technique, target.what,
                     ranges[&target].first, ranges[&target].second,
                     target.atMost ? "<=" : ">=", target.bound);

    std::printf ("\nLength of each technique's takes:\n");

    for (const auto& [technique, total] : seconds)
        std::printf ("  %-9s %6.1f s\n", technique.toRawUTF8(), total);

    for (const auto& target : targets())
    {
        SCOPED_TRACE (target.technique);
        // Nine pads are expected for each technique, but one for the Gu, whose takes all share a
        // note. A technique without takes has an empty set and fails with size 0.
        EXPECT_EQ (fields[target.technique].size(), juce::String (target.technique) == "gu" ? 1u : 9u)
            << "every field has the technique (the Gu: the Ding's shell)";
    }

    // The lookups above have already created an entry for each of the table's seven techniques, so
    // with the tone there must be eight. A further technique in the manifest would raise the
    // count.
    EXPECT_EQ (fields.size(), 8u) << "the tone, six techniques and the Gu";

    auto others = 0.0;

    for (const auto& [technique, total] : seconds)
        others += technique == "tone" ? 0.0 : total;

    // The Gu counts among the others. With 300 s of tones, the rest may add up to 120 s.
    EXPECT_LE (others, 0.4 * seconds["tone"]) << "the techniques keep the bank small";
}

TEST (SoundCheckTechniques, LayersGrowLouderAndAlternatesDiffer)
{
    // Holds pointers into the cached list instead of copies of the takes.
    std::map<std::pair<juce::String, int>, std::vector<const StrokeTake*>> groups;

    for (const auto& take : shippedStrokes())
        if (take.technique != "tone")
            groups[{ take.technique, take.pad }].push_back (&take);

    for (const auto& [key, takes] : groups)
    {
        SCOPED_TRACE (key.first.toStdString() + " on pad " + std::to_string (key.second));
        ASSERT_GE (takes.size(), 2u) << "alternates, so that a repeated stroke is not a copy";
        // Equal values collapse in a set, so fewer fingerprints than takes means that two takes
        // match.
        std::set<double> fingerprints;
        // The strength limits start at the opposite ends of the 0 to 1 scale, so the takes
        // themselves set them.
        double softest = 1.0, hardest = 0.0, softPeak = 0.0, hardPeak = 0.0;
        int soft = 0, hard = 0;

        for (const auto* take : takes)
        {
            fingerprints.insert (take->fingerprint);
            softest = std::min (softest, take->strength);
            hardest = std::max (hardest, take->strength);
        }

        // Needs the finished limits from the loop above, because a take belongs to a layer by its
        // distance from the softest or hardest strength. Takes between the two layers are left
        // out.
        for (const auto* take : takes)
        {
            if (take->strength < softest + 0.1)
                softPeak += (take->figures.peakDb - softPeak) / ++soft;
            else if (take->strength > hardest - 0.1)
                hardPeak += (take->figures.peakDb - hardPeak) / ++hard;
        }

        EXPECT_EQ (fingerprints.size(), takes.size()) << "takes must differ";

        // With a narrow spread all takes may fall into the soft layer and leave the hard mean at
        // its initial 0. A spread above 0.3 guarantees that both layers have takes.
        if (hardest - softest > 0.3)
        {
            // Both means are in dB, so their difference is the gain in loudness: -18 against -12
            // gives 6 and passes.
            EXPECT_GE (hardPeak - softPeak, 4.0) << "the harder layer is louder";
        }
    }
}
} // namespace
