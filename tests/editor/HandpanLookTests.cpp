/*
 * Paints a button background and a rotary dial into off-screen images through HandpanLook, then
 * samples single pixels instead of comparing whole pictures. Flat areas must match exactly, while
 * thin or curved strokes are compared by colour distance, because antialiasing blends them with
 * their surroundings.
 */
#include "editor/HandpanLook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace handpan
{
namespace
{
juce::Image blank (int width, int height)
{
    // The last argument clears the image, so unpainted pixels are transparent black and count as
    // far from gold.
    juce::Image image (juce::Image::ARGB, width, height, true);
    return image;
}

int distance (juce::Colour a, juce::Colour b)
{
    // Sums the red, green and blue differences, giving 0 to 765. Alpha is ignored.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (HandpanLook, ButtonBackgroundShowsTheToggleStateWhateverTheMouseDoes)
{
    // On wins over hover and press. When off, hover or press alone gives the same lighter fill.
    struct Case
    {
        bool on, highlighted, down;
        juce::uint32 fill;
    };
    const Case cases[] = {
        { true, false, false, 0xff5b4935 }, { true, true, false, 0xff5b4935 },
        { true, true, true, 0xff5b4935 },   { false, true, false, 0xff3b484a },
        { false, false, true, 0xff3b484a }, { false, false, false, 0xff2b3639 },
    };
    HandpanLook look;
    juce::TextButton button ("Playing");
    button.setSize (108, 30);
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        auto image = blank (108, 30);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        // The centre is far from the outline and rounded corners, so an exact match is possible.
        EXPECT_EQ (image.getPixelAt (54, 15), juce::Colour (c.fill)) << c.on << c.highlighted << c.down;
        // The outline: gold at 0.65 when on, grey otherwise; never the passed colour.
        const auto edge = image.getPixelAt (54, 0);
        EXPECT_LT (distance (edge, c.on ? juce::Colour (0xff5b4935).interpolatedWith (gold, 0.65f)
                                        : juce::Colour (0xff465355)),
                   90);
    }
}

TEST (HandpanLook, DialArcAndPointerDimWhenDisabledAndStartEmpty)
{
    HandpanLook look;
    juce::Slider dial (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // Taking the angles from the slider keeps the painted dial and the sampled points in
    // agreement.
    const auto params = dial.getRotaryParameters();
    const auto paint = [&] (float position, bool enabled)
    {
        dial.setEnabled (enabled);
        auto image = blank (100, 100);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 100, 100, position, params.startAngleRadians, params.endAngleRadians,
                               dial);
        return image;
    };
    // R = 44 around (50, 50): the pointer's middle at 0.54 R and the arc at R - 3, both along angle a.
    const auto at = [] (const juce::Image& image, float angle, float radius)
    {
        // Angle 0 points up and grows clockwise, hence sine for x and minus cosine for y: radius
        // 41 at angle 0 reads (50, 9).
        return image.getPixelAt (juce::roundToInt (50.0f + std::sin (angle) * radius),
                                 juce::roundToInt (50.0f - std::cos (angle) * radius));
    };
    const auto middle = (params.startAngleRadians + params.endAngleRadians) / 2.0f;

    const auto enabled = paint (0.5f, true);
    const auto disabled = paint (0.5f, false);
    EXPECT_LT (distance (at (enabled, middle, 0.54f * 44.0f), gold), 40);
    EXPECT_GT (distance (at (disabled, middle, 0.54f * 44.0f), gold), 150);
    // At half travel, 0.3 radians past the start lies well inside the filled arc.
    EXPECT_LT (distance (at (enabled, params.startAngleRadians + 0.3f, 41.0f), gold), 60);

    const auto empty = paint (0.0f, true);
    EXPECT_GT (distance (at (empty, middle, 41.0f), gold), 150); // no arc past the start
    // The pointer is still drawn at position 0, resting on the start angle.
    EXPECT_LT (distance (at (empty, params.startAngleRadians, 0.54f * 44.0f), gold), 40);
}
} // namespace handpan
