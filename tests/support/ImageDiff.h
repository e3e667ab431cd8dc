#pragma once

#include <juce_graphics/juce_graphics.h>

namespace handpan::test
{
/** The smallest rectangle holding every pixel in which two pictures of one size differ; empty when
    they are the same. */
inline juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}
} // namespace handpan::test
