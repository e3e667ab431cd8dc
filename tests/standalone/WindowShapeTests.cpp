#include "standalone/WindowShape.h"

#include <gtest/gtest.h>

namespace handpan
{
// A window edge dragged to any size gives the editor the design's proportions: the side the user
// moved sets the scale, within the smallest and largest editor.
TEST (WindowShape, ADraggedSizeKeepsTheDesignsProportionsWithinTheLimits)
{
    struct Case
    {
        juce::Rectangle<int> requested, previous, expected;
    };
    const Case cases[] {
        { { 1300, 720 }, { 885, 720 }, { 1300, 1058 } },   // wider: the width leads
        { { 1180, 1200 }, { 1180, 960 }, { 1475, 1200 } }, // taller: the height leads
        { { 2000, 1000 }, { 1180, 960 }, { 1770, 1440 } }, // beyond the largest
        { { 500, 500 }, { 885, 720 }, { 885, 720 } },      // below the smallest
        { { 1180, 960 }, { 1180, 960 }, { 1180, 960 } },   // already in proportion
        { { 1000, 1300 }, { 1180, 960 }, { 1598, 1300 } }, // narrower and taller: the larger move leads
    };
    for (const auto& c : cases)
    {
        const auto size = proportionalEditorSize (c.requested, c.previous);
        EXPECT_EQ (size, c.expected) << c.requested.toString() << " after " << c.previous.toString();
        EXPECT_NEAR ((double) size.getWidth() / size.getHeight(), 1180.0 / 960.0, 0.002);
    }
}
} // namespace handpan
