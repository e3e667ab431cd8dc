// The shipped pan picture is the generator's output, and it puts every tone field where the pan
// surface plays it.

#include "PanArt.h"
#include "PanPicture.h"
#include "editor/ToneFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using handpan::panart::pictureSize;

const juce::Image& shippedPicture()
{
    static const juce::Image picture =
        juce::ImageFileFormat::loadFrom (PanArt::handpan_bronze_png, (size_t) PanArt::handpan_bronze_pngSize);
    return picture;
}

float luminance (const juce::Image::BitmapData& pixels, int x, int y)
{
    const auto colour = pixels.getPixelColour (x, y);
    return 0.2126f * colour.getFloatRed() + 0.7152f * colour.getFloatGreen() +
           0.0722f * colour.getFloatBlue();
}

TEST (PanPicture, ShippedPictureIsTheGeneratorsOutputByteForByte)
{
    const auto generated = handpan::panart::encodePanPicture (handpan::panart::renderPanPicture());
    const juce::MemoryBlock shipped (PanArt::handpan_bronze_png, (size_t) PanArt::handpan_bronze_pngSize);
    EXPECT_TRUE (generated == shipped) << "run the regenerate-panart target and commit the picture";
}

TEST (PanPicture, IsASquareRgbaShellTransparentOutside)
{
    const auto& picture = shippedPicture();
    ASSERT_EQ (picture.getWidth(), pictureSize);
    ASSERT_EQ (picture.getHeight(), pictureSize);
    EXPECT_TRUE (picture.hasAlphaChannel());

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto centre = pictureSize * 0.5;
    for (int step = 0; step < 360; ++step)
    {
        const auto angle = juce::degreesToRadians ((double) step);
        const auto at = [&] (double radius, int& x, int& y)
        {
            x = (int) std::floor (centre + radius * std::cos (angle));
            y = (int) std::floor (centre + radius * std::sin (angle));
        };
        int x, y;
        at (centre - 1.0, x, y); // the last pixels before the picture's edge
        EXPECT_EQ (pixels.getPixelColour (x, y).getAlpha(), 0)
            << "outside the shell at " << step << " degrees";
        at (centre - 30.0, x, y); // on the shell's seam
        EXPECT_EQ (pixels.getPixelColour (x, y).getAlpha(), 255) << "on the shell at " << step << " degrees";
    }
    for (const auto& corner :
         { juce::Point<int> (0, 0), juce::Point<int> (pictureSize - 1, 0),
           juce::Point<int> (0, pictureSize - 1), juce::Point<int> (pictureSize - 1, pictureSize - 1) })
        EXPECT_EQ (pixels.getPixelColour (corner.x, corner.y).getAlpha(), 0);
}

// A ring in the steel, lit from one side, shows as a dark and a bright line: the two walls of a
// tone field's dimple, or of the groove around the Ding. Looking outwards from a point in the
// field, the midpoint of the darkest and the brightest pixel within a band of the planned outline
// (`inner` to `outer` times its distance) lies on the ring, and the mean of those points over
// evenly spaced directions is the centre of the ring the picture really shows (looking again from
// that mean until it settles). So the test finds the fields from the shading alone.
juce::Point<float> ringCentre (const juce::Image::BitmapData& pixels, const handpan::ToneField& field,
                               float inner, float outer)
{
    const auto size = (float) pictureSize;
    const auto a = field.width * size * 0.5f;
    const auto b = field.height * size * 0.5f;
    juce::Point<float> centre (field.x * size, field.y * size);
    constexpr int directions = 90;

    for (int pass = 0; pass < 4; ++pass)
    {
        juce::Point<float> sum;
        for (int i = 0; i < directions; ++i)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / directions;
            // The planned outline's distance in this direction, from the field's own axes.
            const auto u = std::cos (angle - field.rotation);
            const auto v = std::sin (angle - field.rotation);
            const auto outline = 1.0f / std::sqrt ((u / a) * (u / a) + (v / b) * (v / b));
            const juce::Point<float> direction (std::cos (angle), std::sin (angle));

            auto darkest = centre + direction * outline, brightest = darkest;
            auto darkestTone = 2.0f, brightestTone = -1.0f;
            for (auto distance = inner * outline; distance <= outer * outline; distance += 0.5f)
            {
                const auto point = centre + direction * distance;
                const auto tone = luminance (pixels, (int) point.x, (int) point.y);
                if (tone < darkestTone)
                    darkestTone = tone, darkest = point;
                if (tone > brightestTone)
                    brightestTone = tone, brightest = point;
            }
            sum += (darkest + brightest) * 0.5f;
        }
        centre = sum / (float) directions;
    }
    return centre;
}

TEST (PanPicture, EveryFieldSitsOnItsPlannedCentre)
{
    const auto& picture = shippedPicture();
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto size = (float) pictureSize;

    for (size_t pad = 0; pad < handpan::toneFields.size(); ++pad)
    {
        const auto& field = handpan::toneFields[pad];
        const juce::Point<float> planned (field.x * size, field.y * size);
        // The Ding's groove lies on its outline, a dimple's walls within the inner half of the field.
        const auto found =
            pad == 0 ? ringCentre (pixels, field, 0.9f, 1.1f) : ringCentre (pixels, field, 0.2f, 0.5f);
        // 6 pixels here are 2.4 on the editor's 500-pixel pan.
        EXPECT_LT (found.getDistanceFrom (planned), 6.0f)
            << "field " << pad << " planned at " << planned.toString() << ", found at " << found.toString();
    }
}
} // namespace
