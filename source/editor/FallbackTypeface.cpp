/*
 * Joins several typefaces into one: each character is drawn by the first face that has it, with
 * the primary face first. Text is split into runs by face, and each resulting glyph number carries
 * the face's index above the face's own glyph number. The outline and edge table methods take that
 * number apart again and pass the request to the right face. Choices are cached per character,
 * since testing a face means fetching outlines.
 */
#include "editor/FallbackTypeface.h"

namespace handpan
{
namespace
{
/** A code point that no font draws: what a face shows for it is its missing-glyph box. */
constexpr juce::juce_wchar nowhere = 0x10fffd;

juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar character, bool& found)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (character), numbers, offsets);
    juce::Path outline;
    // No glyph or a negative number means the face has nothing to draw; the caller then gets an
    // empty path.
    found = !numbers.isEmpty() && numbers[0] >= 0;
    if (found)
        face.getOutlineForGlyph (numbers[0], outline);
    return outline;
}
} // namespace

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primary,
                                    const juce::Array<juce::Typeface::Ptr>& fallbacks)
    : juce::Typeface (primary->getName(), primary->getStyle())
{
    // The primary face must not be null and is always index 0; null fallbacks are dropped, so
    // later indices count the faces kept.
    faces.push_back (primary);
    for (const auto& face : fallbacks)
        if (face != nullptr)
            faces.push_back (face);
}

juce::Array<juce::Typeface::Ptr> FallbackTypeface::systemFallbacks (bool bold)
{
    static const char* const families[] {
        "DejaVu Sans",         "Noto Sans",         "Noto Sans CJK SC",   "Noto Sans CJK JP",
        "Droid Sans Fallback", "Noto Sans Symbols", "Noto Sans Symbols2", "Symbola",
    };
    const auto installed = juce::Font::findAllTypefaceNames();
    juce::Array<juce::Typeface::Ptr> found;
    // The order of the names is the order of preference, as faceFor() takes the first face that
    // covers a character.
    for (const auto* family : families)
        if (installed.contains (family))
            if (auto face = juce::Typeface::createSystemTypefaceFor (
                    juce::Font (family, 12.0f, bold ? juce::Font::bold : juce::Font::plain)))
                found.add (face);
    return found;
}

bool FallbackTypeface::covers (juce::Typeface& face, juce::juce_wchar character)
{
    bool found = false;
    const auto outline = outlineOf (face, character, found);
    if (!found)
        return false;
    // A space has a glyph with an empty outline, which the test below would take for a missing
    // one.
    if (juce::CharacterFunctions::isWhitespace (character))
        return true;
    // An empty outline or the missing-glyph box means the face lacks the character.
    bool boxFound = false;
    return !outline.isEmpty() && outline != outlineOf (face, nowhere, boxFound);
}

int FallbackTypeface::faceFor (juce::juce_wchar character)
{
    // Plain ASCII is the primary face's, always.
    if (character < 0x80)
        return 0;
    if (const auto known = chosen.find (character); known != chosen.end())
        return known->second;
    // A character that no face covers stays with the primary face, which shows its own
    // missing-glyph box. That result is cached as well.
    int face = 0;
    for (int i = 0; i < (int) faces.size(); ++i)
        if (covers (*faces[(size_t) i], character))
        {
            face = i;
            break;
        }
    chosen[character] = face;
    return face;
}

// Line metrics come from the primary face, so text that falls back to another face keeps the same
// line height.
float FallbackTypeface::getAscent() const
{
    return faces.front()->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return faces.front()->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return faces.front()->getHeightToPointsFactor();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    glyphs.clearQuick();
    xOffsets.clearQuick();
    // There is one more offset than glyphs: the leading 0 is the start of the first glyph and the
    // last entry is the width of the text, which getStringWidth() returns.
    xOffsets.add (0.0f);

    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        // The longest run of characters that one face draws goes to that face whole.
        const auto face = faceFor (*p);
        auto end = p;
        // The first character matches its own face, so a run holds at least one character and the
        // outer loop moves on.
        while (!end.isEmpty() && faceFor (*end) == face)
            ++end;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        faces[(size_t) face]->getGlyphPositions (juce::String (p, end), runGlyphs, runOffsets);
        const auto x = xOffsets.getLast();
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            // Glyphs of face 0 keep their plain numbers. A face's glyph number has to fit in
            // glyphMask, or its upper bits are lost.
            glyphs.add ((face << faceShift) | (runGlyphs[i] & glyphMask));
            // Run offsets start at 0 and are shifted to where the previous run ended: after a run
            // ending at 15, offsets 0, 9 add the entry 24.
            xOffsets.add (x + runOffsets[i + 1]);
        }
        p = end;
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // A negative glyph number becomes a huge index when cast and fails the range check, as does a
    // face that does not exist.
    const auto face = (size_t) (glyphNumber >> faceShift);
    return face < faces.size() && faces[face]->getOutlineForGlyph (glyphNumber & glyphMask, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber,
                                                         const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    const auto face = (size_t) (glyphNumber >> faceShift);
    return face < faces.size()
               ? faces[face]->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight)
               : nullptr;
}
} // namespace handpan
