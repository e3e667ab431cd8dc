#pragma once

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

    /** The input of `delay` samples ago when called before this sample's write, interpolated
        linearly; the delay is clamped to 1..length - 2 so no value can read outside the line.
        [audio thread] */
    float read (float delay) const noexcept;

    /** Moves the write position on by n samples without touching the contents (idle path).
        [audio thread] */
    void advance (int numSamples) noexcept;

    int length() const noexcept { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
};
} // namespace handpan::detail
