#include "effects/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

namespace handpan::detail
{
namespace
{
constexpr double pi = 3.141592653589793;

// The ceiling never reaches the chain's final clamp at 0.999999: sample values are bounded exactly.
constexpr float highestCeiling = 0.9999f;

// The interpolator is exact, in the least-squares sense, for every frequency up to this fraction of
// the rate (21.4 kHz at 44.1 kHz). A windowed sinc of the same length is flat only to about 0.45
// and reads the peaks of full-band noise and of abrupt sines near the top of the band up to 1 dB low.
constexpr double interpolatedBand = 0.485;

/** sin (w t) / t, the integral of cos (w' t) for w' from 0 to w. */
double bandIntegral (double w, double t)
{
    return std::abs (t) < 1.0e-12 ? w : std::sin (w * t) / t;
}

/** Solves a x = b by Gaussian elimination with partial pivoting; `a` is n × n, row by row. */
std::vector<double> solve (std::vector<double> a, std::vector<double> b)
{
    const auto n = b.size();
    for (size_t i = 0; i < n; ++i)
    {
        auto pivot = i;
        for (auto r = i + 1; r < n; ++r)
            if (std::abs (a[r * n + i]) > std::abs (a[pivot * n + i]))
                pivot = r;
        for (size_t c = 0; c < n; ++c)
            std::swap (a[i * n + c], a[pivot * n + c]);
        std::swap (b[i], b[pivot]);
        for (auto r = i + 1; r < n; ++r)
        {
            const auto factor = a[r * n + i] / a[i * n + i];
            for (auto c = i; c < n; ++c)
                a[r * n + c] -= factor * a[i * n + c];
            b[r] -= factor * b[i];
        }
    }
    std::vector<double> x (n);
    for (auto i = n; i-- > 0;)
    {
        auto sum = b[i];
        for (auto c = i + 1; c < n; ++c)
            sum -= a[i * n + c] * x[c];
        x[i] = sum / a[i * n + i];
    }
    return x;
}
} // namespace

TruePeakLimiter::TruePeakLimiter()
{
    // Point p lies p / points after history tap taps / 2 - 1. Its weights minimise the squared error
    // of the interpolated value over all sines from 0 to the interpolated band: with t_k the distance
    // of tap k from the point, sum_l R(t_k - t_l) w_l = R(t_k), R (t) = sin (W t) / t. Point 0 is the
    // sample itself. Point points - p uses the weights of point p in reverse order, which is why
    // only the even and odd halves of points 1 to points / 2 are kept.
    constexpr auto n = (size_t) taps;
    const auto band = 2.0 * pi * interpolatedBand;
    std::vector<double> correlation (n * n);
    for (size_t k = 0; k < n; ++k)
        for (size_t l = 0; l < n; ++l)
            correlation[k * n + l] = bandIntegral (band, (double) k - (double) l);
    for (size_t lane = 0; lane < (size_t) halfPoints; ++lane)
    {
        const auto position = taps / 2 - 1.0 + (double) (lane + 1) / points;
        std::vector<double> target (n);
        for (size_t k = 0; k < n; ++k)
            target[k] = bandIntegral (band, (double) k - position);
        const auto weights = solve (correlation, target);
        double sum = 0.0; // scaled so that a constant passes unchanged
        for (const auto w : weights)
            sum += w;
        for (size_t k = 0; k < n / 2; ++k)
        {
            evenKernel[k][lane] = (float) ((weights[k] + weights[n - 1 - k]) / (2.0 * sum));
            oddKernel[k][lane] = (float) ((weights[k] - weights[n - 1 - k]) / (2.0 * sum));
        }
    }
}

void TruePeakLimiter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The interpolator looks taps / 2 samples ahead; the rest of the look-ahead holds the gain.
    lookAhead = std::max (taps / 2 + 1, (int) std::floor (lookAheadSeconds * sampleRate));
    holdLength = lookAhead - taps / 2 + 1;
    // Two averages whose lengths add up to one more than the hold reach the held gain exactly on
    // the sample that needs it.
    firstAverage = (holdLength + 1) / 2;
    secondAverage = holdLength + 1 - firstAverage;

    for (auto& line : delayLine)
        line.assign ((size_t) lookAhead, 0.0f);
    minimumTime.assign ((size_t) holdLength + 1, 0);
    minimumGain.assign ((size_t) holdLength + 1, unity);
    firstRing.assign ((size_t) firstAverage, unity);
    secondRing.assign ((size_t) secondAverage, 0);

    ceilingDecibels = 1.0e9f;
    releaseMilliseconds = -1.0f;
    reset();
}

void TruePeakLimiter::clearGain() noexcept
{
    if (gainCleared)
        return;
    gainCleared = true;
    previousStretchPeak = 0.0f;
    minimumFront = 0;
    minimumSize = 0;
    sampleCount = 0;
    released = 1.0;
    std::fill (firstRing.begin(), firstRing.end(), unity);
    std::fill (secondRing.begin(), secondRing.end(), (Fixed) firstAverage * unity);
    firstIndex = secondIndex = 0;
    firstSum = (Fixed) firstAverage * unity;
    secondSum = (Fixed) secondAverage * firstSum;
}

void TruePeakLimiter::reset() noexcept
{
    for (auto& channel : history)
        channel.fill (0.0f);
    historyIndex = 0;
    for (auto& line : delayLine)
        std::fill (line.begin(), line.end(), 0.0f);
    delayIndex = 0;
    gainCleared = false;
    clearGain();
    lowestGain = 1.0f;
}

void TruePeakLimiter::setCeiling (float decibels) noexcept
{
    if (decibels == ceilingDecibels)
        return;
    ceilingDecibels = decibels;
    ceilingGain = std::min (highestCeiling, (float) std::pow (10.0, decibels / 20.0));
}

void TruePeakLimiter::setRelease (float milliseconds) noexcept
{
    if (milliseconds == releaseMilliseconds)
        return;
    releaseMilliseconds = milliseconds;
    releaseStep = 1.0 - std::exp (-1000.0 / (std::max (1.0f, milliseconds) * sampleRate));
}

float TruePeakLimiter::cleanInput (float x) noexcept
{
    // Far beyond anything audio carries, yet small enough that no interpolated point overflows.
    constexpr float largest = 1.0e12f;
    if (std::isfinite (x))
        return std::clamp (x, -largest, largest);
    nonFinite = true;
    return 0.0f;
}

float TruePeakLimiter::stretchPeak (int channel) const noexcept
{
    // The last `taps` inputs lie side by side from historyIndex on. Taps k and taps - 1 - k are
    // folded into their sum and difference; the even weights on the sums plus the odd weights on the
    // differences give points 1 to points / 2, minus them points - 1 down to points / 2. The points
    // run side by side in vector registers.
    using Vector = juce::dsp::SIMDRegister<float>;
    constexpr auto width = (int) Vector::SIMDNumElements;
    static_assert (halfPoints % width == 0, "the points fill whole registers");
    constexpr auto registers = halfPoints / width;
    const auto* h = history[(size_t) channel].data() + historyIndex;
    // Two accumulators of each kind, for taps in turn, halve the chains of dependent additions.
    Vector even[2][registers] {}, odd[2][registers] {};
    static_assert (taps % 4 == 0, "the folded taps split into two accumulators");
    const auto accumulate = [this, h] (int k, Vector* evenSums, Vector* oddSums) noexcept
    {
        const auto sum = Vector::expand (h[k] + h[taps - 1 - k]);
        const auto difference = Vector::expand (h[k] - h[taps - 1 - k]);
        for (int v = 0; v < registers; ++v)
        {
            evenSums[v] += Vector::fromRawArray (evenKernel[(size_t) k].data() + v * width) * sum;
            oddSums[v] += Vector::fromRawArray (oddKernel[(size_t) k].data() + v * width) * difference;
        }
    };
    for (int k = 0; k < taps / 2; k += 2)
    {
        accumulate (k, even[0], odd[0]);
        accumulate (k + 1, even[1], odd[1]);
    }

    auto largest = Vector::expand (std::abs (h[taps / 2 - 1]));
    for (int v = 0; v < registers; ++v)
    {
        const auto evenSum = even[0][v] + even[1][v], oddSum = odd[0][v] + odd[1][v];
        largest = Vector::max (largest,
                               Vector::max (Vector::abs (evenSum + oddSum), Vector::abs (evenSum - oddSum)));
    }
    alignas (32) float lanes[width];
    largest.copyToRawArray (lanes);
    return *std::max_element (lanes, lanes + width);
}

float TruePeakLimiter::nextGain (float peak) noexcept
{
    // A sample needs the gain of both stretches it borders.
    const auto bordering = std::max (peak, previousStretchPeak);
    previousStretchPeak = peak;
    const auto needed = bordering > ceilingGain
                            ? (Fixed) std::floor ((double) ceilingGain / bordering * (double) unity)
                            : unity;

    // Sliding minimum over the hold: a ring of increasing gains. Expired ones leave the front,
    // larger ones the back.
    const auto capacity = holdLength + 1;
    if (minimumSize > 0 && minimumTime[(size_t) minimumFront] <= sampleCount - holdLength)
    {
        minimumFront = minimumFront + 1 == capacity ? 0 : minimumFront + 1;
        --minimumSize;
    }
    const auto wrap = [capacity] (int index) { return index >= capacity ? index - capacity : index; };
    while (minimumSize > 0 && minimumGain[(size_t) wrap (minimumFront + minimumSize - 1)] >= needed)
        --minimumSize;
    const auto slot = wrap (minimumFront + minimumSize);
    minimumTime[(size_t) slot] = sampleCount;
    minimumGain[(size_t) slot] = needed;
    ++minimumSize;
    ++sampleCount;
    const auto held = (double) minimumGain[(size_t) minimumFront] / (double) unity;

    // Release towards unity; never above what the hold allows.
    released = std::min (held, released + (1.0 - released) * releaseStep);
    if (released > 1.0 - 1.0e-6) // within -120 dB of unity: unity
        released = 1.0;
    const auto fixed = std::min (unity, (Fixed) (released * (double) unity));

    firstSum += fixed - firstRing[(size_t) firstIndex];
    firstRing[(size_t) firstIndex] = fixed;
    firstIndex = firstIndex + 1 == firstAverage ? 0 : firstIndex + 1;

    secondSum += firstSum - secondRing[(size_t) secondIndex];
    secondRing[(size_t) secondIndex] = firstSum;
    secondIndex = secondIndex + 1 == secondAverage ? 0 : secondIndex + 1;

    if (secondSum == (Fixed) firstAverage * (Fixed) secondAverage * unity)
        return 1.0f;
    return (float) ((double) secondSum / ((double) firstAverage * (double) secondAverage * (double) unity));
}

void TruePeakLimiter::process (float* const* channels, float* const* delayed, int numSamples,
                               const float* ceilingDb, const float* releaseMs) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        setCeiling (ceilingDb[i]);
        setRelease (releaseMs[i]);

        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = cleanInput (channels[ch][i]);
            auto& h = history[(size_t) ch];
            h[(size_t) historyIndex] = h[(size_t) (historyIndex + taps)] = x;
            delayed[ch][i] = x; // the line below replaces it by the delayed sample
        }
        historyIndex = historyIndex + 1 == taps ? 0 : historyIndex + 1;
        for (int ch = 0; ch < 2; ++ch)
            peak = std::max (peak, stretchPeak (ch));

        gainCleared = false;
        const auto gain = nextGain (peak);
        lowestGain = std::min (lowestGain, gain);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& slot = delayLine[(size_t) ch][(size_t) delayIndex];
            const auto out = slot;
            slot = delayed[ch][i];
            delayed[ch][i] = out;
            channels[ch][i] = out * gain;
        }
        delayIndex = delayIndex + 1 == lookAhead ? 0 : delayIndex + 1;
    }
}

void TruePeakLimiter::delayOnly (float* const* channels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = cleanInput (channels[ch][i]);
            auto& h = history[(size_t) ch];
            h[(size_t) historyIndex] = h[(size_t) (historyIndex + taps)] = x;
            auto& slot = delayLine[(size_t) ch][(size_t) delayIndex];
            channels[ch][i] = slot;
            slot = x;
        }
        historyIndex = historyIndex + 1 == taps ? 0 : historyIndex + 1;
        delayIndex = delayIndex + 1 == lookAhead ? 0 : delayIndex + 1;
    }
    clearGain();
}

float TruePeakLimiter::takeLowestGain() noexcept
{
    const auto lowest = lowestGain;
    lowestGain = 1.0f;
    return lowest;
}

bool TruePeakLimiter::takeNonFiniteInput() noexcept
{
    const auto seen = nonFinite;
    nonFinite = false;
    return seen;
}
} // namespace handpan::detail
