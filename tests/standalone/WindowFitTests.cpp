#include "standalone/WindowFit.h"

#include <gtest/gtest.h>

namespace handpan::test
{
TEST (WindowFit, OpensAsLargeAsTheScreenAllowsAndKeepsARememberedSizeThatFits)
{
    const juce::BorderSize<int> frame { 30, 4, 4, 4 }; // title bar and borders
    struct Case
    {
        int screenWidth, screenHeight, rememberedWidth, rememberedHeight, width, height;
    };
    const Case cases[] {
        { 1920, 1200, 0, 0, 1180, 960 },      // room for the design: its own size, not larger
        { 1280, 800, 0, 0, 941, 766 },        // a laptop: scaled down to fit, in proportion
        { 1280, 800, 1000, 750, 1000, 750 },  // the size the user left it at
        { 1280, 800, 1600, 1300, 941, 766 },  // remembered on a larger screen: fit this one
        { 1920, 1200, 300, 200, 1180, 960 },  // below the smallest size: not a real size
        { 1920, 1200, 5000, 900, 1180, 960 }, // beyond the largest size
        { 800, 600, 0, 0, 885, 720 },         // a tiny screen: never below the smallest size
    };
    for (const auto& c : cases)
    {
        const auto size = fittedEditorSize ({ 0, 0, c.screenWidth, c.screenHeight }, frame, c.rememberedWidth,
                                            c.rememberedHeight);
        EXPECT_EQ (size.getWidth(), c.width) << c.screenWidth << " x " << c.screenHeight;
        EXPECT_EQ (size.getHeight(), c.height) << c.screenWidth << " x " << c.screenHeight;
    }
}
} // namespace handpan::test
