#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace handpan
{
/** A typeface that draws every character its primary face has with that face, and each character
    it lacks (other scripts, symbols, emoji) with the first of the fallback faces that has it, so
    that a name like "手鼓 ♪" never shows as boxes. Runs of text go to their face whole, so text in
    the primary face measures and kerns exactly as before. [message thread] */
class FallbackTypeface : public juce::Typeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr primary, const juce::Array<juce::Typeface::Ptr>& fallbacks);

    /** The installed system faces that cover other scripts, in order of preference: Latin,
        Cyrillic and Greek extensions, Chinese, Japanese and Korean, symbols, emoji. */
    static juce::Array<juce::Typeface::Ptr> systemFallbacks (bool bold);

    /** True when `face` has a glyph of its own for the character (not its missing-glyph box). */
    static bool covers (juce::Typeface& face, juce::juce_wchar character);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                            juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;

private:
    /** The face that draws a character: its index in `faces` (the primary when nobody has it). */
    int faceFor (juce::juce_wchar character);

    // A glyph number carries its face above the bits of the face's own glyph number.
    static constexpr int faceShift = 22;
    static constexpr int glyphMask = (1 << faceShift) - 1;

    std::vector<juce::Typeface::Ptr> faces; ///< the primary first
    std::map<juce::juce_wchar, int> chosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
} // namespace handpan
