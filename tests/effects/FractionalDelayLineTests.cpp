#include "effects/FractionalDelayLine.h"

#include <gtest/gtest.h>

namespace handpan::detail
{
TEST (FractionalDelayLine, ReadsPastInputWithInterpolationAndClampedDelays)
{
    FractionalDelayLine line;
    EXPECT_EQ (line.read (3.0f), 0.0f); // empty line

    line.prepare (16);
    for (int i = 1; i <= 40; ++i) // wraps more than twice
        line.write ((float) i);

    // Before writing the next sample, read(d) is the input of d samples ago.
    EXPECT_FLOAT_EQ (line.read (1.0f), 40.0f);
    EXPECT_FLOAT_EQ (line.read (5.0f), 36.0f);
    EXPECT_FLOAT_EQ (line.read (2.25f), 38.75f);
    EXPECT_FLOAT_EQ (line.read (0.0f), 40.0f);   // held at 1
    EXPECT_FLOAT_EQ (line.read (-7.0f), 40.0f);  // held at 1
    EXPECT_FLOAT_EQ (line.read (14.0f), 27.0f);  // the longest delay, N - 2
    EXPECT_FLOAT_EQ (line.read (900.0f), 27.0f); // held at N - 2

    line.advance (5);
    EXPECT_FLOAT_EQ (line.read (6.0f), 40.0f);
    line.reset();
    EXPECT_EQ (line.read (6.0f), 0.0f);
}
} // namespace handpan::detail
