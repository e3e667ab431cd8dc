#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace handpan::detail
{
/** Circular delay line with linearly interpolated reads, shared by every delay in the effects chain.
    Sized by prepare (message thread); write, read and advance never allocate. */
class FractionalDelayLine
{
public:
    /** Sizes the line to the given number of samples, zeroed. [message thread] */
    void prepare (int lengthInSamples);

    /** Zeroes the contents and rewinds the write position. [audio thread] */
    void reset() noexcept;

    /** Stores one sample and moves on. [audio thread] */
    void write (float sample) noexcept
    {
        buffer[(std::size_t) writeIndex] = sample;
        if (++writeIndex >= (int) buffer.size())
            writeIndex = 0;
    }

    /** A read position relative to the write position: what read() derives from a delay, kept
        for delays that stay put for a while. */
    struct Tap
    {
        int whole = 1;         ///< samples back from the write position to the earlier neighbour
        float fraction = 0.0f; ///< weight of the later neighbour
    };

    /** The tap for a delay, clamped to 1..length - 2 so no value can read outside the line. */
    Tap tapFor (float delay) const noexcept
    {
        const auto size = (int) buffer.size();
        const auto clamped = std::max (1.0f, std::min (delay, (float) (size - 2)));

        // Split the delay rather than the read position: a float position next to an index of a
        // few hundred thousand samples would lose the fraction. Both parts are exact.
        const auto whole = (int) clamped;
        const auto part = clamped - (float) whole;
        return part > 0.0f ? Tap { whole + 1, 1.0f - part } : Tap { whole, 0.0f };
    }

    /** The input at a tap, interpolated linearly. [audio thread] */
    float read (Tap tap) const noexcept
    {
        const auto size = (int) buffer.size();
        if (size == 0)
            return 0.0f;

        auto index = writeIndex - tap.whole;
        if (index < 0)
            index += size;
        const auto next = index + 1 < size ? index + 1 : 0;

        const auto a = buffer[(std::size_t) index];
        const auto b = buffer[(std::size_t) next];
        return a + (b - a) * tap.fraction;
    }

    /** The input of `delay` samples ago when called before this sample's write, interpolated
        linearly; the delay is clamped to 1..length - 2 so no value can read outside the line.
        [audio thread] */
    float read (float delay) const noexcept { return read (tapFor (delay)); }

    /** The input of a whole number of samples ago, 1..length - 2, without interpolation: the
        latency alignment's read. [audio thread] */
    float readWhole (int delay) const noexcept
    {
        const auto size = (int) buffer.size();
        if (size == 0)
            return 0.0f;
        auto index = writeIndex - std::max (1, std::min (delay, size - 2));
        if (index < 0)
            index += size;
        return buffer[(std::size_t) index];
    }

    /** Moves the write position on by n samples without touching the contents (idle path).
        [audio thread] */
    void advance (int numSamples) noexcept;

    int length() const noexcept { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
};
} // namespace handpan::detail
