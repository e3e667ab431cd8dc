#include "engine/TakeReader.h"

#include "core/BesselI0.h"

#include <cmath>

namespace handpan
{
namespace
{
// Chosen by measured image rejection (the reader's test prints the table): with 12 taps, beta 10
// keeps the worst image 93 dB down; 8.6 gives 82 dB, 11 gives 79 dB (a wider main lobe lets
// the images through), 8 taps never reach 64 dB. 64 phases interpolated are as good as 1024
// (32 give 85 dB), and their table stays small in the cache beside the voices.
constexpr double kaiserBeta = 10.0;

/** The kernel at distance x (in samples) from the read position: sinc cut at half the take's
    rate under a Kaiser window as wide as the taps. */
double kernel (double x)
{
    const double halfWidth = TakeReader::taps / 2.0;
    const double r = x / halfWidth;
    if (r <= -1.0 || r >= 1.0)
        return 0.0;
    const double pi = 3.141592653589793;
    if (x != 0.0 && x == std::floor (x))
        return 0.0; // exactly, so that whole positions read the sample itself
    const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
    return sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
}

/** The taps' weights at fractional position frac, scaled to sum to 1 so that a constant reads
    back exactly. */
void weightsAt (double frac, double (&weights)[TakeReader::taps])
{
    double sum = 0.0;
    for (int k = 0; k < TakeReader::taps; ++k)
    {
        weights[k] = kernel ((double) (k - TakeReader::before) - frac);
        sum += weights[k];
    }
    for (auto& w : weights)
        w /= sum;
}

struct TableFiller
{
    TableFiller()
    {
        double now[TakeReader::taps], next[TakeReader::taps];
        weightsAt (0.0, now);
        for (int p = 0; p < TakeReader::phases; ++p)
        {
            weightsAt ((double) (p + 1) / TakeReader::phases, next);
            auto* const row = detail::readerTable[p];
            for (int k = 0; k < TakeReader::taps; ++k)
            {
                row[2 * k] = row[2 * k + 1] = (float) now[k];
                const auto step = (float) (next[k] - now[k]);
                row[2 * TakeReader::taps + 2 * k] = row[2 * TakeReader::taps + 2 * k + 1] = step;
            }
            for (int k = 0; k < TakeReader::taps; ++k)
                now[k] = next[k];
        }
    }
};
} // namespace

namespace detail
{
alignas (32) float readerTable[TakeReader::phases][readerRow];
} // namespace detail

namespace
{
const TableFiller filler;
} // namespace

bool TakeReader::wideAvailable() noexcept
{
#if HANDPAN_READER_WIDE
    static const bool available = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return available;
#else
    return false;
#endif
}

float TakeReader::weight (int k, float frac) noexcept
{
    const float position = frac * (float) phases;
    const int phase = position < (float) phases ? (int) position : phases - 1;
    const float t = position - (float) phase;
    const auto* const row = detail::readerTable[phase];
    return row[2 * k] + t * row[2 * taps + 2 * k];
}
} // namespace handpan
