// The sound check: decodes every shipped take and measures what makes it a handpan strike and a
// clean file. Prints one table row per take and a summary.

#include "core/Pads.h"
#include "engine/SampleBank.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace
{
using handpan::Recording;
using handpan::SampleBank;

constexpr std::array<const char*, 9> noteNames { "A3", "D4", "E4", "F4", "G4", "A4", "Bb4", "C5", "D5" };
constexpr double twoPi = 6.283185307179586476925286766559;

double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1e-12));
}
double centsBetween (double hz, double reference)
{
    return 1200.0 * std::log2 (hz / reference);
}
double equalTempered (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** A Hann-windowed stretch of the channel sum, for evaluating its spectrum at any frequency. */
class Excerpt
{
public:
    Excerpt (const Recording& take, double startSeconds, double lengthSeconds) : sampleRate (take.sampleRate)
    {
        const auto length = take.buffer.getNumSamples() - 4;
        const auto first = std::min (length, (int) (startSeconds * sampleRate));
        const auto count = std::min (length - first, (int) (lengthSeconds * sampleRate));

        for (int i = 0; i < count; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / count);
            samples.push_back (window *
                               (take.buffer.getSample (0, first + i) + take.buffer.getSample (1, first + i)));
        }
    }

    /** Magnitude of the windowed spectrum at hz, normalised so that a sine of amplitude a
        (in each channel) reads about a. */
    double magnitude (double hz) const
    {
        const auto step = twoPi * hz / sampleRate;
        const auto c = std::cos (step), s = std::sin (step);
        double re = 1.0, im = 0.0, sumRe = 0.0, sumIm = 0.0;

        for (auto x : samples)
        {
            sumRe += x * re;
            sumIm += x * im;
            const auto nextRe = re * c - im * s;
            im = re * s + im * c;
            re = nextRe;
        }

        return std::hypot (sumRe, sumIm) / (0.5 * (double) samples.size());
    }

    struct Peak
    {
        double hz = 0.0, magnitude = 0.0;
    };

    /** The strongest line within spanCents of centreHz: a one-cent scan refined by parabolic
        interpolation of the log magnitude. */
    Peak peakNear (double centreHz, double spanCents) const
    {
        const auto steps = (int) spanCents;
        std::vector<double> db;

        for (int i = -steps; i <= steps; ++i)
            db.push_back (toDb (magnitude (centreHz * std::pow (2.0, i / 1200.0))));

        const auto best = (int) std::distance (db.begin(), std::max_element (db.begin(), db.end()));
        double offset = 0.0;

        if (best > 0 && best + 1 < (int) db.size())
        {
            const auto denominator = db[(size_t) best - 1] - 2.0 * db[(size_t) best] + db[(size_t) best + 1];

            if (denominator < 0.0)
                offset = 0.5 * (db[(size_t) best - 1] - db[(size_t) best + 1]) / denominator;
        }

        const auto hz = centreHz * std::pow (2.0, (best - steps + offset) / 1200.0);
        return { hz, magnitude (hz) };
    }

private:
    double sampleRate;
    std::vector<double> samples;
};

struct TakeFigures
{
    double seconds = 0, onsetMs = 0, peakDb = 0, endDb = 0, dc = 0, correlation = 0;
    double fundamentalHz = 0, fundamentalCents = 0;
    double octaveHz = 0, octaveDb = 0, octaveCents = 0, fifthHz = 0, fifthDb = 0, fifthCents = 0;
    double fundamentalDrop = 0, octaveDrop = 0, fifthDrop = 0; // dB lost from early to late window
    double cavityHz = 0, cavityDb = 0;
    double contactRatio = 0; // high-band energy at the contact against the ringing tone
    double beatDb = 0;       // swing of the fundamental's envelope around its exponential decay
};

/** How far the fundamental's envelope swings around a straight-line (exponential) decay: the
    beating of its split mode pair. */
double beatSwingDb (const Recording& take, double hz)
{
    const auto rate = take.sampleRate;
    const auto onset = take.onset / rate;
    const auto end = std::min ((take.buffer.getNumSamples() - 4) / rate - 0.2, onset + 2.6);
    std::vector<double> times, levels;

    for (auto t = onset + 0.1; t + 0.1 < end; t += 0.05)
    {
        times.push_back (t);
        levels.push_back (toDb (Excerpt (take, t, 0.1).magnitude (hz)));
    }

    const auto n = (double) times.size();
    double st = 0, sl = 0, stt = 0, stl = 0;

    for (size_t i = 0; i < times.size(); ++i)
    {
        st += times[i];
        sl += levels[i];
        stt += times[i] * times[i];
        stl += times[i] * levels[i];
    }

    const auto slope = (n * stl - st * sl) / (n * stt - st * st);
    const auto intercept = (sl - slope * st) / n;
    double low = 0.0, high = 0.0;

    for (size_t i = 0; i < times.size(); ++i)
    {
        const auto residual = levels[i] - (intercept + slope * times[i]);
        low = std::min (low, residual);
        high = std::max (high, residual);
    }

    return high - low;
}

double highBandRms (const Recording& take, int first, int count)
{
    double sum = 0.0;
    const auto end = std::min (first + count, take.buffer.getNumSamples() - 5);

    for (int i = std::max (1, first); i < end; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // Second difference: a crude high-pass that leaves the low tone lines far behind.
            const auto d = take.buffer.getSample (c, i + 1) - 2.0 * take.buffer.getSample (c, i) +
                           take.buffer.getSample (c, i - 1);
            sum += d * d;
        }

    return std::sqrt (sum / std::max (1, 2 * (end - first)));
}

TakeFigures measure (const Recording& take, int note)
{
    TakeFigures f;
    const auto rate = take.sampleRate;
    const auto length = take.buffer.getNumSamples() - 4;
    const auto* left = take.buffer.getReadPointer (0);
    const auto* right = take.buffer.getReadPointer (1);

    f.seconds = length / rate;
    f.onsetMs = 1000.0 * take.onset / rate;
    f.peakDb = toDb (take.peak);

    double endPeak = 0.0, sumL = 0, sumR = 0;

    for (int i = std::max (0, length - (int) (0.01 * rate)); i < length; ++i)
        endPeak = std::max ({ endPeak, (double) std::abs (left[i]), (double) std::abs (right[i]) });

    for (int i = 0; i < length; ++i)
    {
        sumL += left[i];
        sumR += right[i];
    }

    f.endDb = toDb (endPeak);
    const auto meanL = sumL / length, meanR = sumR / length;
    f.dc = std::max (std::abs (meanL), std::abs (meanR));

    double lr = 0, ll = 0, rr = 0;

    for (int i = 0; i < length; ++i)
    {
        lr += (left[i] - meanL) * (right[i] - meanR);
        ll += (left[i] - meanL) * (left[i] - meanL);
        rr += (right[i] - meanR) * (right[i] - meanR);
    }

    f.correlation = lr / std::sqrt (ll * rr);

    const auto onset = take.onset / rate;
    const Excerpt pitchWindow (take, onset + 0.02, 1.0);
    const auto fundamental = pitchWindow.peakNear (equalTempered (note), 60.0);
    const auto octave = pitchWindow.peakNear (2.0 * fundamental.hz, 25.0);
    const auto fifth = pitchWindow.peakNear (3.0 * fundamental.hz, 25.0);
    f.fundamentalHz = fundamental.hz;
    f.fundamentalCents = centsBetween (fundamental.hz, equalTempered (note));
    f.octaveHz = octave.hz;
    f.fifthHz = fifth.hz;
    f.octaveCents = centsBetween (octave.hz, 2.0 * fundamental.hz);
    f.fifthCents = centsBetween (fifth.hz, 3.0 * fundamental.hz);

    const Excerpt early (take, onset + 0.02, 0.4), late (take, onset + 0.8, 0.4);
    const auto earlyFundamental = early.magnitude (fundamental.hz);
    f.octaveDb = toDb (early.magnitude (octave.hz) / earlyFundamental);
    f.fifthDb = toDb (early.magnitude (fifth.hz) / earlyFundamental);
    f.fundamentalDrop = toDb (earlyFundamental / late.magnitude (fundamental.hz));
    f.octaveDrop = toDb (early.magnitude (octave.hz) / late.magnitude (octave.hz));
    f.fifthDrop = toDb (early.magnitude (fifth.hz) / late.magnitude (fifth.hz));

    const Excerpt body (take, onset + 0.04, 0.3);
    const auto cavity = body.peakNear (89.0, 300.0);
    f.cavityHz = cavity.hz;
    f.cavityDb = toDb (cavity.magnitude / body.magnitude (fundamental.hz));

    f.contactRatio = highBandRms (take, take.onset, (int) (0.006 * rate)) /
                     highBandRms (take, take.onset + (int) (0.06 * rate), (int) (0.006 * rate));
    f.beatDb = beatSwingDb (take, fundamental.hz);
    return f;
}

TEST (SoundCheck, EveryShippedTakeSoundsLikeAHandpanStrikeAndIsClean)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_EQ (bank->error, juce::String());

    std::printf (
        "\n%-7s %5s %6s %6s %6s %8s %6s %8s %6s %6s %8s %6s %6s %5s %5s %5s %6s %6s %5s %5s %5s %8s\n",
        "take", "dur s", "onset", "peak", "end", "f0 Hz", "cents", "oct Hz", "oct dB", "oct c", "5th Hz",
        "5th dB", "5th c", "drop1", "drop2", "drop3", "cav Hz", "cav dB", "knock", "beat", "corr", "dc");

    std::vector<TakeFigures> all;
    double longestDing = 0.0, longestField = 0.0;

    for (size_t pad = 0; pad < bank->recordings.size(); ++pad)
    {
        const auto note = handpan::originalNotes[pad];
        double softest = 0.0, loudest = -200.0;
        std::set<double> fingerprints;

        for (size_t t = 0; t < bank->recordings[pad].size(); ++t)
        {
            const auto& take = bank->recordings[pad][t];
            const auto f = measure (take, note);
            all.push_back (f);
            const auto name =
                juce::String (noteNames[pad]) + "_" + juce::String ((int) t + 1).paddedLeft ('0', 2);

            std::printf (
                "%-7s %5.2f %6.1f %6.1f %6.1f %8.2f %6.2f %8.2f %6.1f %6.2f %8.2f %6.1f %6.2f %5.1f %5.1f "
                "%5.1f %6.1f %6.1f %5.1f %5.1f %5.2f %8.1e\n",
                name.toRawUTF8(), f.seconds, f.onsetMs, f.peakDb, f.endDb, f.fundamentalHz,
                f.fundamentalCents, f.octaveHz, f.octaveDb, f.octaveCents, f.fifthHz, f.fifthDb, f.fifthCents,
                f.fundamentalDrop, f.octaveDrop, f.fifthDrop, f.cavityHz, f.cavityDb, f.contactRatio,
                f.beatDb, f.correlation, f.dc);

            SCOPED_TRACE (name.toStdString());
            EXPECT_GE (f.seconds, 1.6);
            EXPECT_LE (f.seconds, 4.65);
            EXPECT_LT (f.onsetMs, 20.0);
            EXPECT_GE (f.peakDb, -12.0);
            EXPECT_LE (f.peakDb, -1.0);
            EXPECT_LT (f.endDb, -60.0) << "the last 10 ms must be silent";
            EXPECT_LT (f.dc, 1e-4);
            EXPECT_GE (f.correlation, 0.6);
            EXPECT_LE (f.correlation, 0.95);
            EXPECT_LE (std::abs (f.fundamentalCents), 3.0);
            EXPECT_LE (std::abs (f.octaveCents), 5.0);
            EXPECT_LE (std::abs (f.fifthCents), 5.0);

            for (auto partialDb : { f.octaveDb, f.fifthDb })
            {
                EXPECT_LE (partialDb, -6.0);
                EXPECT_GE (partialDb, -30.0);
            }

            EXPECT_GT (f.octaveDrop, f.fundamentalDrop) << "higher partials decay faster";
            EXPECT_GT (f.fifthDrop, f.octaveDrop) << "higher partials decay faster";
            EXPECT_GE (f.cavityHz, 80.0);
            EXPECT_LE (f.cavityHz, 100.0);
            EXPECT_GT (f.cavityDb, -50.0) << "every strike excites the cavity a little";
            EXPECT_LT (f.cavityDb, -15.0) << "the cavity tone stays faint";
            EXPECT_GE (f.beatDb, 1.0) << "the split fundamental shimmers";
            EXPECT_LE (f.beatDb, 9.0) << "a shimmer, not a tremolo";
            EXPECT_GT (f.contactRatio, 2.0) << "the finger contact leaves a knock before the tone";

            softest = t == 0 ? f.peakDb : std::min (softest, f.peakDb);
            loudest = std::max (loudest, f.peakDb);
            (pad == 0 ? longestDing : longestField) =
                std::max (pad == 0 ? longestDing : longestField, f.seconds);

            double fingerprint = 0.0;
            for (int i = 0; i < take.buffer.getNumSamples(); i += 7)
                fingerprint += take.buffer.getSample (0, i) * (1.0 + (i % 13));
            fingerprints.insert (fingerprint);
        }

        EXPECT_GE (loudest - softest, 2.0) << noteNames[pad] << ": strikes must differ in strength";
        EXPECT_LE (loudest - softest, 6.0) << noteNames[pad];
        EXPECT_EQ (fingerprints.size(), bank->recordings[pad].size())
            << noteNames[pad] << ": takes must differ";
    }

    EXPECT_GT (longestDing, longestField) << "the Ding rings longest";

    const auto range = [&] (const char* label, double TakeFigures::*field)
    {
        const auto [low, high] = std::minmax_element (all.begin(), all.end(),
                                                      [&] (auto& a, auto& b) { return a.*field < b.*field; });
        std::printf ("  %-28s %9.3f .. %9.3f\n", label, (*low).*field, (*high).*field);
    };

    std::printf ("\nSummary over %d takes:\n", (int) all.size());
    range ("duration (s)", &TakeFigures::seconds);
    range ("onset (ms)", &TakeFigures::onsetMs);
    range ("peak (dBFS)", &TakeFigures::peakDb);
    range ("last 10 ms (dBFS)", &TakeFigures::endDb);
    range ("fundamental (cents)", &TakeFigures::fundamentalCents);
    range ("octave level (dB)", &TakeFigures::octaveDb);
    range ("octave ratio (cents)", &TakeFigures::octaveCents);
    range ("fifth level (dB)", &TakeFigures::fifthDb);
    range ("fifth ratio (cents)", &TakeFigures::fifthCents);
    range ("cavity (Hz)", &TakeFigures::cavityHz);
    range ("cavity level (dB)", &TakeFigures::cavityDb);
    range ("contact knock ratio", &TakeFigures::contactRatio);
    range ("fundamental beat swing (dB)", &TakeFigures::beatDb);
    range ("stereo correlation", &TakeFigures::correlation);
    range ("|DC|", &TakeFigures::dc);
}
} // namespace
