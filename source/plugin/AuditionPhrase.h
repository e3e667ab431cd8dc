#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace handpan
{
/** The "Play phrase" audition: sixteen strikes over the nine pads, one every eighth note,
    accented on strikes 1, 5, 9 and 13. The next strike's distance is taken from the tempo at the
    strike before, so tempo changes act between strikes. Plain state, sample by sample.
    [audio thread] */
class AuditionPhrase
{
public:
    static constexpr std::array<int, 16> pads { 0, 1, 3, 5, 2, 4, 6, 5, 0, 1, 3, 7, 5, 4, 2, 8 };

    struct Strike
    {
        int pad = -1; ///< -1: no strike at this sample
        float accent = 0.0f;
    };

    /** Starts from the first strike, which falls on the next sample; restarts a running phrase. */
    void start() noexcept
    {
        step = 0;
        countdown = 0;
    }

    void stop() noexcept { step = -1; }

    bool running() const noexcept { return step >= 0; }

    /** One sample at the given rate and tempo (beats per minute, above 0). */
    Strike advance (double sampleRate, double tempo) noexcept
    {
        if (step < 0 || countdown-- > 1)
            return {};

        const Strike strike { pads[(std::size_t) step], step % 4 == 0 ? 0.9f : 0.65f };
        if (++step >= (int) pads.size())
            step = -1;
        else
            countdown = std::llround (sampleRate * 30.0 / tempo); // an eighth note
        return strike;
    }

    /** Samples from now until advance() next strikes (0: at this sample), or a large number
        when the phrase is not running. */
    std::int64_t samplesUntilDue() const noexcept
    {
        return step < 0 ? std::numeric_limits<std::int64_t>::max()
                        : std::max<std::int64_t> (0, countdown - 1);
    }

    /** count calls of advance() at once, when samplesUntilDue() is at least count. */
    void skip (int count) noexcept
    {
        if (step >= 0)
            countdown -= count;
    }

private:
    int step = -1;
    std::int64_t countdown = 0;
};
} // namespace handpan
