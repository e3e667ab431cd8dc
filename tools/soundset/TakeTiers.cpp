#include "TakeTiers.h"

#include "core/BesselI0.h"

#include <algorithm>
#include <cmath>

namespace handpan::soundset
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 44100.0;

// The halving filter: a Kaiser-windowed sinc between the edge of the band that must stay (0.1125)
// and the band that must go (0.25); the window's shape gives ~110 dB, 65 taps the transition.
constexpr int halvingHalfLength = 32;
constexpr double halvingCutoff = 0.5 * (0.1125 + 0.25);
constexpr double halvingBeta = 11.2;

// What is left after the measuring low-pass is the content that a slower tier could not hold:
// everything from 0.1125 of the rate up, and part of what lies a little below (from 0.08). What
// the low-pass passes below 0.08 it passes within 1e-6, so that a strong partial leaves no residual
// near the floor.
constexpr int measuringHalfLength = 120;
constexpr double measuringCutoff = 0.5 * (0.08 + 0.1125);
constexpr double measuringBeta = 12.3;

std::vector<double> windowedSinc (int halfLength, double cutoff, double beta)
{
    std::vector<double> h (2 * (size_t) halfLength + 1);
    double sum = 0.0;
    for (int k = -halfLength; k <= halfLength; ++k)
    {
        const double x = 2.0 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double r = (double) k / halfLength;
        const double window = besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
        h[(size_t) (k + halfLength)] = sinc * window;
        sum += h[(size_t) (k + halfLength)];
    }
    for (auto& tap : h)
        tap /= sum;
    return h;
}

const std::vector<double>& measuringFilter()
{
    static const auto taps = windowedSinc (measuringHalfLength, measuringCutoff, measuringBeta);
    return taps;
}

/** One channel with zeros beyond both ends. */
struct Signal
{
    std::vector<double> values;
    double at (long i) const noexcept
    {
        return i >= 0 && i < (long) values.size() ? values[(size_t) i] : 0.0;
    }
};

/** A symmetric filter's output at index i (centred, so no delay). */
double lowPassAt (const std::vector<double>& h, const Signal& signal, long i)
{
    const auto halfLength = (int) (h.size() / 2);
    double sum = h[(size_t) halfLength] * signal.at (i);
    if (i >= halfLength && i + halfLength < (long) signal.values.size())
    {
        const double* x = signal.values.data() + i;
        for (int k = 1; k <= halfLength; ++k)
            sum += h[(size_t) (halfLength + k)] * (x[-k] + x[k]);
        return sum;
    }
    for (int k = 1; k <= halfLength; ++k)
        sum += h[(size_t) (halfLength + k)] * (signal.at (i - k) + signal.at (i + k));
    return sum;
}

/** The first index at or after `earliest` from which every channel's content above 0.1125 of its
    rate stays below `floor`; values.size() when it never does. */
long quietFrom (const std::vector<Signal>& channels, long earliest, double floor)
{
    const auto length = (long) channels.front().values.size();
    for (long i = length - 1; i >= earliest; --i)
        for (const auto& channel : channels)
            if (std::abs (channel.values[(size_t) i] - lowPassAt (measuringFilter(), channel, i)) >= floor)
                return i + 1;
    return earliest;
}

/** The band-limited signal at every other index, with zeros where the take has ended. */
std::vector<Signal> halve (const std::vector<Signal>& channels, long takeLength, int shift)
{
    std::vector<Signal> halved (channels.size());
    const auto count = (long) ((takeLength + (1 << shift) - 1) >> shift);
    for (size_t c = 0; c < channels.size(); ++c)
    {
        halved[c].values.resize ((size_t) count);
        for (long i = 0; i < count; ++i)
            halved[c].values[(size_t) i] = lowPassAt (halvingFilter(), channels[c], 2 * i);
    }
    return halved;
}

long roundUpTo4 (long frame)
{
    return (frame + 3) / 4 * 4;
}

Tier quantise (const std::vector<Signal>& channels, int shift, int from, int until, float scale)
{
    Tier tier { shift, from, until, {} };
    const long first = (from >> shift) - tierFramesBefore;
    const auto count = tier.storedFrames();
    tier.frames.resize ((size_t) count * 2);
    const double steps = 1.0 / (double) scale;
    for (long i = 0; i < count; ++i)
        for (size_t c = 0; c < 2; ++c)
        {
            const double value =
                std::round (channels[std::min (c, channels.size() - 1)].at (first + i) * steps);
            tier.frames[(size_t) (2 * i) + c] = (std::int16_t) std::clamp (value, -32768.0, 32767.0);
        }
    return tier;
}
} // namespace

const std::vector<double>& halvingFilter()
{
    static const auto taps = windowedSinc (halvingHalfLength, halvingCutoff, halvingBeta);
    return taps;
}

TieredTake splitIntoTiers (const juce::AudioBuffer<float>& take)
{
    TieredTake tiered;
    const long length = take.getNumChannels() > 0 ? take.getNumSamples() : 0;
    tiered.length = (int) length;

    std::vector<Signal> full ((size_t) std::max (1, std::min (2, take.getNumChannels())));
    float peak = 0.0f;
    const auto attack = std::min<long> (length, (long) std::ceil (0.25 * rate));
    for (size_t c = 0; c < full.size() && length > 0; ++c)
    {
        const auto* samples = take.getReadPointer ((int) c);
        full[c].values.assign (samples, samples + length);
        for (long i = 0; i < attack; ++i)
            peak = std::max (peak, std::abs (samples[i]));
    }
    full.front().values.resize ((size_t) length);
    tiered.scale = peak > 0.0f ? peak / 32767.0f : 1.0f / 32767.0f;

    const double floor = (double) peak * std::pow (10.0, tierFloorDb / 20.0);
    const long earliest = roundUpTo4 ((long) std::ceil (fullRateAttackSeconds * rate));
    const long halfFrom = length > earliest ? roundUpTo4 (quietFrom (full, earliest, floor)) : length;
    if (halfFrom >= length)
    {
        tiered.tiers.push_back (quantise (full, 0, 0, (int) length, tiered.scale));
        return tiered;
    }

    const auto half = halve (full, length, 1);
    const long quarterFrom = std::max (halfFrom, roundUpTo4 (2 * quietFrom (half, halfFrom / 2, floor)));
    tiered.tiers.push_back (quantise (full, 0, 0, (int) halfFrom, tiered.scale));
    if (quarterFrom > halfFrom)
        tiered.tiers.push_back (
            quantise (half, 1, (int) halfFrom, (int) std::min (quarterFrom, length), tiered.scale));
    if (quarterFrom < length)
        tiered.tiers.push_back (
            quantise (halve (half, length, 2), 2, (int) quarterFrom, (int) length, tiered.scale));
    return tiered;
}
} // namespace handpan::soundset
