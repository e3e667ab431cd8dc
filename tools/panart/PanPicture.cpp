#include "PanPicture.h"

#include "editor/ToneFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace handpan::panart
{
namespace
{
constexpr float size = (float) pictureSize;
constexpr float centre = size * 0.5f;
constexpr float shellRadius = size * 0.5f - 5.0f; // the shell's outer edge, with a little air
constexpr float rimWidth = 16.0f;                 // the dark seam band where the shells meet
constexpr float bevelWidth = 46.0f;               // the rounded shoulder inside the seam
constexpr float domeHeight = 130.0f;              // height of the shell's crown over its edge
constexpr float pi = 3.14159265358979f;

//==============================================================================
// Deterministic noise: integer hashing only, so every build and machine gives the same pixels.

std::uint32_t hash (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    auto h = (std::uint32_t) x * 0x8da6b343u ^ (std::uint32_t) y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float unit (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    return (float) (hash (x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float smooth (float t)
{
    return t * t * (3.0f - 2.0f * t);
}

/** Smooth value noise in [0, 1) with features about `scale` pixels wide. */
float valueNoise (float x, float y, float scale, std::uint32_t seed)
{
    x /= scale;
    y /= scale;
    const auto ix = (std::int32_t) std::floor (x);
    const auto iy = (std::int32_t) std::floor (y);
    const auto fx = smooth (x - (float) ix);
    const auto fy = smooth (y - (float) iy);
    const auto top = unit (ix, iy, seed) + (unit (ix + 1, iy, seed) - unit (ix, iy, seed)) * fx;
    const auto bottom =
        unit (ix, iy + 1, seed) + (unit (ix + 1, iy + 1, seed) - unit (ix, iy + 1, seed)) * fx;
    return top + (bottom - top) * fy;
}

/** Distance to the nearest of a jittered grid of points, over the cell size: the scalloped
    surface left by a hammer. */
float hammerDistance (float x, float y, float cell, std::uint32_t seed)
{
    const auto gx = (std::int32_t) std::floor (x / cell);
    const auto gy = (std::int32_t) std::floor (y / cell);
    auto nearest = 4.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto cx = gx + dx;
            const auto cy = gy + dy;
            const auto px = ((float) cx + 0.15f + 0.7f * unit (cx, cy, seed)) * cell;
            const auto py = ((float) cy + 0.15f + 0.7f * unit (cx, cy, seed + 1)) * cell;
            const auto d = std::hypot (x - px, y - py) / cell;
            nearest = std::min (nearest, d);
        }
    return nearest;
}

//==============================================================================
/** A tone field in picture pixels: centre, semi-axes and rotation. */
struct Field
{
    float cx, cy, a, b, cosine, sine;

    /** Elliptical radius of a point: 0 at the centre, 1 on the field's outline. */
    float radius (float x, float y) const
    {
        const auto dx = x - cx;
        const auto dy = y - cy;
        const auto u = dx * cosine + dy * sine;
        const auto v = -dx * sine + dy * cosine;
        return std::sqrt ((u / a) * (u / a) + (v / b) * (v / b));
    }
};

std::vector<Field> picturedFields()
{
    std::vector<Field> fields;
    for (const auto& field : toneFields)
        fields.push_back ({ field.x * size, field.y * size, field.width * size * 0.5f,
                            field.height * size * 0.5f, std::cos (field.rotation),
                            std::sin (field.rotation) });
    return fields;
}

float bump (float distance, float width)
{
    return std::exp (-(distance * distance) / (width * width));
}

/** Height of the shell above the picture plane at a point inside the shell, in pixels. */
float shellHeight (float x, float y, const std::vector<Field>& fields)
{
    const auto r = std::hypot (x - centre, y - centre);
    const auto t = r / shellRadius;
    auto h = domeHeight * (1.0f - t * t);

    // The rounded shoulder falling away into the seam.
    const auto shoulderStart = shellRadius - rimWidth - bevelWidth;
    if (r > shoulderStart)
    {
        const auto s = std::min (1.0f, (r - shoulderStart) / bevelWidth);
        h -= 26.0f * (1.0f - std::sqrt (std::max (0.0f, 1.0f - s * s)));
    }

    // The seam: a low bead around the edge.
    const auto seam = shellRadius - rimWidth * 0.5f;
    h += 5.0f * bump (r - seam, rimWidth * 0.45f) - 2.0f * bump (r - (seam - rimWidth * 0.6f), 3.0f);

    // The Ding: a raised dome inside a shallow groove.
    {
        const auto q = fields[0].radius (x, y);
        if (q < 0.93f)
            h += 40.0f * std::pow (1.0f - (q / 0.93f) * (q / 0.93f), 0.75f);
        h -= 3.5f * bump (q - 1.0f, 0.07f);
    }

    // The tone fields: a flattened, slightly hollow area, a hammered border groove and a central
    // dimple pressed into the steel with a soft lip around it.
    for (size_t i = 1; i < fields.size(); ++i)
    {
        const auto q = fields[i].radius (x, y);
        if (q > 1.6f)
            continue;
        if (q < 1.0f)
            h -= 7.0f * smooth (1.0f - q * q);
        h -= 3.0f * bump (q - 1.0f, 0.08f);
        h += 1.2f * bump (q - 1.12f, 0.07f);

        // A smooth bowl (flat-bottomed, no point at its centre) with a soft lip.
        const auto dimple = q / 0.42f;
        if (dimple < 1.0f)
        {
            const auto w = 1.0f - dimple * dimple;
            h -= 15.0f * w * w * (1.0f + 0.6f * dimple * dimple);
        }
        h += 1.6f * bump (dimple - 1.05f, 0.16f);
    }

    // Hammer marks everywhere, finer on the fields' borders where the maker worked hardest.
    const auto marks = hammerDistance (x, y, 14.0f, 17u);
    h += 0.32f * marks * marks;
    h += 0.12f * (valueNoise (x, y, 4.0f, 29u) - 0.5f);
    return h;
}

//==============================================================================
struct Vec
{
    float x, y, z;
};

Vec normalised (Vec v)
{
    const auto length = std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
    return { v.x / length, v.y / length, v.z / length };
}

float dot (Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float toSrgb (float linear)
{
    linear = std::clamp (linear, 0.0f, 1.0f);
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow (linear, 1.0f / 2.4f) - 0.055f;
}

std::uint8_t toByte (float value)
{
    return (std::uint8_t) std::lround (std::clamp (value, 0.0f, 1.0f) * 255.0f);
}
} // namespace

juce::Image renderPanPicture()
{
    const auto fields = picturedFields();
    const auto width = pictureSize + 2; // one pixel of margin for the gradients
    std::vector<float> height ((size_t) (width * width), 0.0f);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto px = (float) x - 0.5f;
            const auto py = (float) y - 0.5f;
            if (std::hypot (px - centre, py - centre) < shellRadius + 2.0f)
                height[(size_t) (y * width + x)] = shellHeight (px, py, fields);
        }

    // The studio the steel reflects: a large soft box up and to the left (the key light), a smaller
    // one down and to the right (the fill), and a room that is darker towards the floor.
    const auto keyLight = normalised ({ -0.3f, -0.38f, 0.875f });
    const auto fillLight = normalised ({ 0.6f, 0.5f, 0.62f });
    const auto softBox = [] (Vec direction, Vec light, float radius, float edge)
    {
        const auto angle = std::acos (std::clamp (dot (direction, light), -1.0f, 1.0f));
        return 1.0f - smooth (std::clamp ((angle - radius) / edge + 0.5f, 0.0f, 1.0f));
    };

    juce::Image picture (juce::Image::ARGB, pictureSize, pictureSize, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pictureSize; ++y)
        for (int x = 0; x < pictureSize; ++x)
        {
            const auto px = (float) x + 0.5f;
            const auto py = (float) y + 0.5f;
            const auto r = std::hypot (px - centre, py - centre);
            const auto coverage = std::clamp (shellRadius - r + 0.5f, 0.0f, 1.0f);
            if (coverage <= 0.0f)
                continue;

            const auto at = [&] (int dx, int dy)
            { return height[(size_t) ((y + 1 + dy) * width + x + 1 + dx)]; };
            const auto gx = (at (1, 0) - at (-1, 0)) * 0.5f;
            const auto gy = (at (0, 1) - at (0, -1)) * 0.5f;
            const auto curvature = at (1, 0) + at (-1, 0) + at (0, 1) + at (0, -1) - 4.0f * at (0, 0);
            const auto normal = normalised ({ -gx, -gy, 1.0f });
            // The viewer looks straight down; this is the direction the steel mirrors.
            const Vec reflected { 2.0f * normal.z * normal.x, 2.0f * normal.z * normal.y,
                                  2.0f * normal.z * normal.z - 1.0f };

            // Bronze-coloured nitrided steel with patina: broad darker clouds, fine mottling, a
            // darker seam; grooves and dimple floors hold a little more of it.
            const auto cloud = valueNoise (px, py, 150.0f, 5u);
            const auto mottle = valueNoise (px, py, 18.0f, 11u);
            const auto patina = std::clamp (0.9f * cloud + 0.3f * mottle - 0.1f, 0.0f, 1.0f);
            const auto seamMix = 0.8f * bump (r - (shellRadius - rimWidth * 0.5f), rimWidth * 0.55f);
            const auto cavity = std::clamp (1.0f - 0.3f * curvature, 0.7f, 1.1f);
            const auto clean = (1.0f - 0.6f * patina) * (1.0f - seamMix) * cavity;

            const Vec metal { 0.62f, 0.38f, 0.19f };   // the steel's tint of what it reflects
            const Vec matte { 0.20f, 0.105f, 0.045f }; // the oxide's own colour under diffuse light

            const auto room = 0.035f + 0.085f * smooth (std::clamp (0.5f - 0.5f * reflected.y, 0.0f, 1.0f));
            const auto key = 1.6f * softBox (reflected, keyLight, 0.36f, 0.34f) +
                             3.2f * softBox (reflected, keyLight, 0.12f, 0.16f);
            const auto fill = 0.45f * softBox (reflected, fillLight, 0.28f, 0.3f);
            const auto mirror = (room + key + fill) * (0.35f + 0.65f * clean);
            const auto diffuse = std::max (0.0f, dot (normal, keyLight)) * cavity;

            const auto red = toSrgb (metal.x * mirror + matte.x * diffuse);
            const auto green = toSrgb (metal.y * mirror + matte.y * diffuse);
            const auto blue = toSrgb (metal.z * mirror + matte.z * diffuse);

            const auto alpha = toByte (coverage);
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            pixel->setARGB (alpha, toByte (red * coverage), toByte (green * coverage),
                            toByte (blue * coverage));
        }

    return picture;
}

juce::MemoryBlock encodePanPicture (const juce::Image& picture)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream (picture, stream))
        return {};
    return stream.getMemoryBlock();
}
} // namespace handpan::panart
