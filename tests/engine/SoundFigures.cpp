#include "engine/SoundFigures.h"

#include "core/Pads.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace handpan::test
{
namespace
{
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

int lengthOf (const Recording& take)
{
    return take.length;
}

/** A Hann-windowed stretch of the channel sum, for evaluating its spectrum at any frequency. */
class Excerpt
{
public:
    Excerpt (const Recording& take, double startSeconds, double lengthSeconds) : sampleRate (take.sampleRate)
    {
        const auto length = lengthOf (take);
        const auto first = std::clamp ((int) (startSeconds * sampleRate), 0, length);
        const auto count = std::min (length - first, (int) (lengthSeconds * sampleRate));

        for (int i = 0; i < count; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / count);
            samples.push_back (window * (take.sample (0, first + i) + take.sample (1, first + i)));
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

        return std::hypot (sumRe, sumIm) / (0.5 * (double) std::max<size_t> (1, samples.size()));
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

struct Line
{
    double slope = 0.0, intercept = 0.0;
};

Line fitLine (const std::vector<double>& x, const std::vector<double>& y)
{
    const auto n = (double) x.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }

    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return { slope, (sy - slope * sx) / n };
}

struct Envelope
{
    std::vector<double> times, levels;
};

/** The level of the line at hz in 100 ms windows every 50 ms from startSeconds to endSeconds,
    stopping once it has fallen stopAfterFallDb below its first level. */
Envelope lineEnvelope (const Recording& take, double hz, double startSeconds, double endSeconds,
                       double stopAfterFallDb = 1.0e9)
{
    Envelope envelope;

    for (auto t = startSeconds; t + 0.1 <= endSeconds; t += 0.05)
    {
        envelope.times.push_back (t);
        envelope.levels.push_back (toDb (Excerpt (take, t, 0.1).magnitude (hz)));

        if (envelope.levels.back() < envelope.levels.front() - stopAfterFallDb)
            break;
    }

    return envelope;
}

/** T60 of the line at hz: a line fit of its envelope from 0.1 s after the onset over the time a
    first fit says it takes to fall 30 dB, clear of the take's last second. */
double partialT60 (const Recording& take, double hz)
{
    const auto onset = take.onset / take.sampleRate;
    auto [times, levels] =
        lineEnvelope (take, hz, onset + 0.1, lengthOf (take) / take.sampleRate - 1.0, 35.0);

    if (times.size() < 4)
        return 0.0;

    const auto rough = fitLine (times, levels);
    const auto span = rough.slope < 0.0 ? 30.0 / -rough.slope : 1.0e9;

    while (times.size() > 4 && times.back() > times.front() + span)
    {
        times.pop_back();
        levels.pop_back();
    }

    const auto line = fitLine (times, levels);
    return line.slope < 0.0 ? -60.0 / line.slope : 1.0e9;
}

/** How far the fundamental's envelope swings around a straight-line (exponential) decay over its
    first 2.5 s: the beating of its split mode pair. */
double beatSwingDb (const Recording& take, double hz)
{
    const auto onset = take.onset / take.sampleRate;
    const auto [times, levels] =
        lineEnvelope (take, hz, onset + 0.1, std::min (lengthOf (take) / take.sampleRate - 0.2, onset + 2.6));
    const auto line = fitLine (times, levels);
    double low = 0.0, high = 0.0;

    for (size_t i = 0; i < times.size(); ++i)
    {
        const auto residual = levels[i] - (line.intercept + line.slope * times[i]);
        low = std::min (low, residual);
        high = std::max (high, residual);
    }

    return high - low;
}

double channelSum (const Recording& take, int i)
{
    return (double) take.sample (0, i) + take.sample (1, i);
}

/** How fast (dB/s) the channel sum's level in 50 ms windows falls between two sample indices. */
double envelopeRate (const Recording& take, int first, int last)
{
    const auto window = (int) (0.05 * take.sampleRate), hop = window / 2;
    std::vector<double> times, levels;

    for (auto start = std::max (0, first); start + window <= last; start += hop)
    {
        double energy = 0.0;

        for (int i = start; i < start + window; ++i)
            energy += channelSum (take, i) * channelSum (take, i);

        times.push_back (start / take.sampleRate);
        levels.push_back (10.0 * std::log10 (std::max (energy / window, 1e-30)));
    }

    return times.size() >= 3 ? -fitLine (times, levels).slope : 0.0;
}

/** The largest step of the envelope's slope (dB/s, channel sum in 50 ms windows) in any quarter
    of the last second against its slope in the second before, in units of the decay's own rate
    decayDbPerSecond. */
double endBend (const Recording& take, double decayDbPerSecond)
{
    const auto length = lengthOf (take);
    const auto second = (int) take.sampleRate, quarter = second / 4;
    const auto before = envelopeRate (take, length - 2 * second, length - second);
    double steepest = 0.0;

    for (int q = 0; q < 4; ++q)
        steepest = std::max (steepest, envelopeRate (take, length - second + q * quarter,
                                                     length - second + (q + 1) * quarter));

    return (steepest - before) / decayDbPerSecond;
}

/** The strongest spectral line from 50 ms after the onset, between 40 Hz and just above the
    highest field's fifth, that is no harmonic of fundamentalHz, in dB against the fundamental. A
    Blackman-Harris window keeps the note's own lines from leaking into their neighbourhood. */
double strayLineDb (const Recording& take, double fundamentalHz)
{
    constexpr int order = 15, size = 1 << order;
    const auto first = take.onset + (int) (0.05 * take.sampleRate);
    const auto count = std::min (size, lengthOf (take) - first);
    std::vector<float> data (2 * (size_t) size, 0.0f);

    for (int i = 0; i < count; ++i)
    {
        const auto phase = twoPi * i / (count - 1);
        const auto window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2 * phase) -
                            0.01168 * std::cos (3 * phase);
        data[(size_t) i] = (float) (window * channelSum (take, first + i));
    }

    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    const auto binHz = take.sampleRate / size;
    const auto magnitudeAt = [&] (int bin) { return (double) data[(size_t) bin]; };

    double fundamental = 0.0;
    const auto fundamentalBin = (int) std::round (fundamentalHz / binHz);

    for (int bin = fundamentalBin - 4; bin <= fundamentalBin + 4; ++bin)
        fundamental = std::max (fundamental, magnitudeAt (bin));

    double stray = 0.0;

    const auto ceilingHz = 1.05 * 3.0 * equalTempered (originalNotes.back());

    for (auto bin = (int) (40.0 / binHz); bin < (int) (ceilingHz / binHz); ++bin)
    {
        const auto hz = bin * binHz;
        const auto harmonic = std::max (1.0, std::round (hz / fundamentalHz)) * fundamentalHz;
        const auto isHarmonic = std::abs (hz - harmonic) <= std::max (16.0, 0.007 * harmonic);

        if (!isHarmonic && magnitudeAt (bin) > magnitudeAt (bin - 1) &&
            magnitudeAt (bin) >= magnitudeAt (bin + 1))
            stray = std::max (stray, magnitudeAt (bin));
    }

    return toDb (stray / fundamental);
}

/** The spectrum of one Hann-windowed stretch of the take, zero-padded fourfold so that its bins
    fall closely enough to read a line's height. The two channels add in power: the microphones
    hear the high modes at different phases, and neither channel alone nor their sum tells how
    strong a mode is. */
class Spectrum
{
public:
    Spectrum (const Recording& take, double startSeconds, double lengthSeconds)
    {
        const auto first = take.onset + (int) (startSeconds * take.sampleRate);
        const auto count = std::min ((int) (lengthSeconds * take.sampleRate), lengthOf (take) - first);
        auto order = 1;

        while ((1 << order) < 4 * count)
            ++order;

        std::vector<float> channel (2 * ((size_t) 1 << order));
        magnitudes.assign ((size_t) 1 << order, 0.0f);

        for (int c = 0; c < 2; ++c)
        {
            std::fill (channel.begin(), channel.end(), 0.0f);

            for (int i = 0; i < count; ++i)
                channel[(size_t) i] =
                    (float) ((0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / count)) * take.sample (c, first + i));

            juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (channel.data(), true);

            for (size_t bin = 0; bin < magnitudes.size(); ++bin)
                magnitudes[bin] = std::hypot (magnitudes[bin], channel[bin]);
        }

        binHz = take.sampleRate / (double) (1 << order);
    }

    /** The spectral centroid between lowHz and highHz: the magnitude-weighted mean frequency. */
    double centroid (double lowHz, double highHz) const
    {
        double weighted = 0.0, total = 0.0;

        for (auto bin = std::max (1, (int) std::ceil (lowHz / binHz)); bin <= (int) (highHz / binHz); ++bin)
        {
            weighted += (double) magnitudes[(size_t) bin] * bin * binHz;
            total += magnitudes[(size_t) bin];
        }

        return weighted / std::max (total, 1e-30);
    }

    /** Energy of the bins between lowHz and highHz. */
    double energy (double lowHz, double highHz) const
    {
        double total = 0.0;

        for (auto bin = std::max (1, (int) std::ceil (lowHz / binHz)); bin <= (int) (highHz / binHz); ++bin)
            total += (double) magnitudes[(size_t) bin] * magnitudes[(size_t) bin];

        return total;
    }

    /** The strongest bin between lowHz and highHz. */
    Excerpt::Peak strongest (double lowHz, double highHz) const
    {
        Excerpt::Peak best;

        for (auto bin = std::max (1, (int) std::ceil (lowHz / binHz)); bin <= (int) (highHz / binHz); ++bin)
            if (magnitudes[(size_t) bin] > best.magnitude)
                best = { bin * binHz, magnitudes[(size_t) bin] };

        return best;
    }

private:
    std::vector<float> magnitudes;
    double binHz = 1.0;
};

/** The upper modes and the contact's reach (see TakeFigures). */
void measureUpperModes (const Recording& take, TakeFigures& f)
{
    const Spectrum body (take, 0.03, 0.27), attack (take, 0.0, 0.03);
    const auto upper = body.strongest (4000.0, 8000.0);
    f.upperLineDb = toDb (upper.magnitude / body.strongest (20.0, 20000.0).magnitude);
    f.attackHighDb =
        toDb (attack.strongest (8000.0, 16000.0).magnitude / attack.strongest (20.0, 20000.0).magnitude);

    const auto onset = take.onset / take.sampleRate;
    const auto line = Excerpt (take, onset + 0.03, 0.1).peakNear (upper.hz, 40.0);
    f.upperLineHz = line.hz;
    auto [times, levels] = lineEnvelope (take, line.hz, onset + 0.03, onset + 3.0, 30.0);
    const auto fit = times.size() >= 3 ? fitLine (times, levels) : Line {};
    f.upperT60 = fit.slope < 0.0 ? -60.0 / fit.slope : 1.0e9;
}

/** Rise and peak time of the peak envelope (the running maximum of the larger channel's
    magnitude) over the first 0.2 s. Once the tone has bloomed the envelope is a slowly falling
    plateau whose very top depends on how its lines happen to line up, so its peak is where it
    first comes within 0.5 dB of its maximum. */
void measureAttack (const Recording& take, TakeFigures& f)
{
    const auto end = std::min (lengthOf (take), take.onset + (int) (0.2 * take.sampleRate));
    const auto magnitude = [&] (int i)
    { return std::max (std::abs (take.sample (0, i)), std::abs (take.sample (1, i))); };
    float highest = 0.0f;

    for (int i = 0; i < end; ++i)
        highest = std::max (highest, magnitude (i));

    const auto firstReaching = [&] (double share)
    {
        auto i = 0;

        while (i < end && magnitude (i) < share * highest)
            ++i;

        return i;
    };

    f.riseMs = 1000.0 * (firstReaching (0.9) - firstReaching (0.1)) / take.sampleRate;
    f.peakMs = 1000.0 * (firstReaching (std::pow (10.0, -0.5 / 20.0)) - take.onset) / take.sampleRate;
}

/** The part of the first 5 ms after the onset that the tone cannot explain: the finger's pat.
    The tone is a least-squares fit of its lines, each with a slowly (quadratically) changing
    amplitude, over the first 30 ms, long enough to tell the lines from the pat's noise. The pat
    is what the fit leaves over in the first 5 ms. */
void measurePat (const Recording& take, const std::vector<double>& lineHz, TakeFigures& f)
{
    const auto count = (int) (0.03 * take.sampleRate), patCount = (int) (0.005 * take.sampleRate);
    constexpr size_t perLine = 6;
    const auto columns = perLine * lineHz.size();
    std::vector<std::vector<double>> basis (columns, std::vector<double> ((size_t) count));

    for (size_t line = 0; line < lineHz.size(); ++line)
        for (int i = 0; i < count; ++i)
        {
            const auto phase = twoPi * lineHz[line] * i / take.sampleRate;
            const auto ramp = (double) i / count - 0.5;

            for (size_t power = 0; power < perLine / 2; ++power)
            {
                const auto envelope = std::pow (ramp, (double) power);
                basis[perLine * line + 2 * power][(size_t) i] = envelope * std::cos (phase);
                basis[perLine * line + 2 * power + 1][(size_t) i] = envelope * std::sin (phase);
            }
        }

    std::vector<double> signal ((size_t) count);

    for (int i = 0; i < count; ++i)
        signal[(size_t) i] = channelSum (take, take.onset + i);

    // Normal equations, solved by Gaussian elimination with partial pivoting.
    std::vector<std::vector<double>> system (columns, std::vector<double> (columns + 1, 0.0));

    for (size_t r = 0; r < columns; ++r)
    {
        for (size_t c = 0; c < columns; ++c)
            for (int i = 0; i < count; ++i)
                system[r][c] += basis[r][(size_t) i] * basis[c][(size_t) i];

        for (int i = 0; i < count; ++i)
            system[r][columns] += basis[r][(size_t) i] * signal[(size_t) i];
    }

    for (size_t pivot = 0; pivot < columns; ++pivot)
    {
        auto best = pivot;

        for (auto r = pivot + 1; r < columns; ++r)
            if (std::abs (system[r][pivot]) > std::abs (system[best][pivot]))
                best = r;

        std::swap (system[pivot], system[best]);

        for (auto r = pivot + 1; r < columns; ++r)
        {
            const auto factor = system[r][pivot] / system[pivot][pivot];

            for (auto c = pivot; c <= columns; ++c)
                system[r][c] -= factor * system[pivot][c];
        }
    }

    std::vector<double> weights (columns);

    for (auto r = columns; r-- > 0;)
    {
        auto sum = system[r][columns];

        for (auto c = r + 1; c < columns; ++c)
            sum -= system[r][c] * weights[c];

        weights[r] = sum / system[r][r];
    }

    double toneEnergy = 0.0, patEnergy = 0.0, slopeEnergy = 0.0, previousPat = 0.0;
    constexpr int spectrumOrder = 9;
    std::vector<float> patSpectrum (2 << spectrumOrder, 0.0f);

    for (int i = 0; i < patCount; ++i)
    {
        double tone = 0.0;

        for (size_t c = 0; c < columns; ++c)
            tone += weights[c] * basis[c][(size_t) i];

        const auto pat = signal[(size_t) i] - tone;
        patSpectrum[(size_t) i] = (float) pat;
        toneEnergy += tone * tone;
        patEnergy += pat * pat;
        slopeEnergy += i > 0 ? (pat - previousPat) * (pat - previousPat) : 0.0;
        previousPat = pat;
    }

    f.patDb = 10.0 * std::log10 (patEnergy / toneEnergy);
    f.patLevelDb = 10.0 * std::log10 (patEnergy / patCount);
    // A noise's RMS slope against its RMS is 2 pi times its mean (RMS) frequency.
    f.patHz = std::sqrt (slopeEnergy / patEnergy) * take.sampleRate / twoPi;

    juce::dsp::FFT (spectrumOrder).performFrequencyOnlyForwardTransform (patSpectrum.data(), true);
    const auto binHz = take.sampleRate / (1 << spectrumOrder);
    double high = 0.0, all = 0.0;

    for (int bin = 1; bin < (1 << (spectrumOrder - 1)); ++bin)
    {
        const auto energy = (double) patSpectrum[(size_t) bin] * patSpectrum[(size_t) bin];
        all += energy;
        high += bin * binHz >= 8000.0 && bin * binHz <= 16000.0 ? energy : 0.0;
    }

    f.patHighDb = 10.0 * std::log10 (std::max (high, 1e-30) / std::max (all, 1e-30));
}
/** T60 of the line at hz in short Hann windows (six periods, at least 30 ms) every quarter
    window: a line fit from the envelope's top over its first 30 dB of decay, so that it holds
    for a muted stroke as for a ringing tone. */
double shortDecayT60 (const Recording& take, double hz)
{
    const auto window = std::max (0.03, 6.0 / hz), hop = 0.25 * window;
    const auto onset = take.onset / take.sampleRate, end = lengthOf (take) / take.sampleRate;
    std::vector<double> times, levels;

    for (auto t = onset; t + window <= std::min (end, onset + 12.0); t += std::max (hop, 0.02 * (t - onset)))
    {
        times.push_back (t);
        levels.push_back (toDb (Excerpt (take, t, window).magnitude (hz)));
    }

    if (times.empty())
        return 0.0;

    const auto top = (size_t) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));
    std::vector<double> x, y;

    for (auto i = top; i < times.size() && levels[i] >= levels[top] - 30.0; ++i)
    {
        x.push_back (times[i]);
        y.push_back (levels[i]);
    }

    if (x.size() < 4)
        return 0.0;

    const auto line = fitLine (x, y);
    return line.slope < 0.0 ? -60.0 / line.slope : 1.0e9;
}

/** The time after the onset from which the channel sum's level in 20 ms windows stays 40 dB
    under its loudest window; past the end of the take there is silence. */
double fortyDbDown (const Recording& take)
{
    const auto window = (int) (0.02 * take.sampleRate);
    std::vector<double> levels;

    for (auto start = take.onset; start + window <= lengthOf (take); start += window / 2)
    {
        double energy = 0.0;

        for (int i = start; i < start + window; ++i)
            energy += channelSum (take, i) * channelSum (take, i);

        levels.push_back (10.0 * std::log10 (std::max (energy / window, 1e-30)));
    }

    if (levels.empty())
        return 0.0;

    const auto loudest = *std::max_element (levels.begin(), levels.end());
    auto last = levels.size();

    while (last > 0 && levels[last - 1] < loudest - 40.0)
        --last;

    return (double) last * (window / 2) / take.sampleRate;
}
} // namespace

StrokeFigures measureStroke (const Recording& take, int note)
{
    StrokeFigures f;
    const auto length = lengthOf (take);
    f.seconds = length / take.sampleRate;
    f.onsetMs = 1000.0 * take.onset / take.sampleRate;
    f.peakDb = toDb (take.peak);

    double endPeak = 0.0;

    for (int i = std::max (0, length - (int) (0.02 * take.sampleRate)); i < length; ++i)
        endPeak = std::max (endPeak,
                            (double) std::max (std::abs (take.sample (0, i)), std::abs (take.sample (1, i))));

    f.endBelowPeakDb = toDb (take.peak / std::max (endPeak, 1e-12));

    f.highAttackDb =
        10.0 * std::log10 (std::max (Spectrum (take, 0.0, 0.03).energy (4000.0, 20000.0), 1e-30));

    const Spectrum body (take, 0.01, 0.15);
    const auto strongest = body.strongest (20.0, 20000.0);
    const auto fundamental = body.strongest (0.98 * equalTempered (note), 1.02 * equalTempered (note));
    const auto octave = body.strongest (1.96 * equalTempered (note), 2.04 * equalTempered (note));
    f.strongestHz = strongest.hz;
    f.fundamentalUnderStrongestDb = toDb (strongest.magnitude / fundamental.magnitude);
    f.octaveOverFundamentalDb = toDb (octave.magnitude / fundamental.magnitude);

    const auto onset = take.onset / take.sampleRate;
    const auto fundamentalHz = Excerpt (take, onset + 0.01, 0.15).peakNear (equalTempered (note), 60.0).hz;
    f.fundamentalT60 = shortDecayT60 (take, fundamentalHz);

    f.centroidHz = Spectrum (take, 0.0, 0.1).centroid (20.0, 20000.0);

    TakeFigures attack;
    measureAttack (take, attack);
    f.riseMs = attack.riseMs;
    f.fortyDbDownSeconds = fortyDbDown (take);
    return f;
}

TakeFigures measureTake (const Recording& take, int note)
{
    TakeFigures f;
    const auto rate = take.sampleRate;
    const auto length = lengthOf (take);
    std::vector<float> leftSamples ((size_t) length), rightSamples ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        leftSamples[(size_t) i] = take.sample (0, i);
        rightSamples[(size_t) i] = take.sample (1, i);
    }
    const auto* left = leftSamples.data();
    const auto* right = rightSamples.data();
    const auto loudness = [&] (int i) { return std::max (std::abs (left[i]), std::abs (right[i])); };

    f.seconds = length / rate;
    f.onsetMs = 1000.0 * take.onset / rate;
    f.peakDb = toDb (take.peak);

    double sumL = 0, sumR = 0, endPeak = 0;

    for (int i = 0; i < length; ++i)
    {
        sumL += left[i];
        sumR += right[i];
    }

    for (int i = std::max (0, length - (int) (0.1 * rate)); i < length; ++i)
        endPeak = std::max (endPeak, (double) loudness (i));

    f.endBelowPeakDb = toDb (take.peak / std::max (endPeak, 1e-12));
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
    f.octaveCents = centsBetween (octave.hz, 2.0 * fundamental.hz);
    f.fifthCents = centsBetween (fifth.hz, 3.0 * fundamental.hz);

    const auto levelsAt = [&] (double start, double& octaveDb, double& fifthDb)
    {
        const Excerpt window (take, onset + start, 0.4);
        const auto reference = window.magnitude (fundamental.hz);
        octaveDb = toDb (window.magnitude (octave.hz) / reference);
        fifthDb = toDb (window.magnitude (fifth.hz) / reference);
    };
    levelsAt (0.02, f.octaveDb, f.fifthDb);
    levelsAt (0.8, f.octaveAtOneSecondDb, f.fifthAtOneSecondDb);

    f.fundamentalT60 = partialT60 (take, fundamental.hz);
    f.octaveT60 = partialT60 (take, octave.hz);
    f.fifthT60 = partialT60 (take, fifth.hz);
    f.endBend = endBend (take, 60.0 / f.fundamentalT60);
    f.strayLineDb = strayLineDb (take, fundamental.hz);

    const Excerpt body (take, onset + 0.04, 0.3);
    const auto cavity = body.peakNear (89.0, 300.0);
    f.cavityHz = cavity.hz;
    f.cavityDb = toDb (cavity.magnitude / body.magnitude (fundamental.hz));

    measureAttack (take, f);
    measureUpperModes (take, f);
    measurePat (take,
                { fundamental.hz, octave.hz, fifth.hz, 4.0 * fundamental.hz, 5.0 * fundamental.hz,
                  6.0 * fundamental.hz, cavity.hz },
                f);
    f.beatDb = beatSwingDb (take, fundamental.hz);
    return f;
}
} // namespace handpan::test
