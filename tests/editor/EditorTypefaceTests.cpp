#include "editor/EditorTypeface.h"
#include "editor/HandpanLook.h"

#include <gtest/gtest.h>

namespace handpan
{
namespace
{
void skipWhereTheDesignTypefaceExists()
{
    if (EditorTypeface::get().systemHasDesignTypeface())
        GTEST_SKIP() << "Segoe UI is installed; the embedded typeface is not used";
}
} // namespace

TEST (EditorTypeface, EditorFontsUseTheEmbeddedFaceInBothWeights)
{
    skipWhereTheDesignTypefaceExists();
    for (const bool bold : { false, true })
    {
        const auto f = font (13.0f, bold);
        EXPECT_EQ (f.getTypefacePtr()->getName(), "Open Sans");
        EXPECT_EQ (f.getTypefacePtr()->getStyle(), bold ? "Bold" : "Regular");
        EXPECT_FLOAT_EQ (f.getHeight(), 13.0f);
    }
}

TEST (EditorTypeface, FrameworkFontsThatNameNoTypefaceResolveToIt)
{
    skipWhereTheDesignTypefaceExists();
    HandpanLook look;
    // Fonts as framework controls and the about card build them: default typeface, by name, bolded.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Open Sans");
    EXPECT_EQ (juce::Font (14.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (juce::Font ("Segoe UI", 12.0f, juce::Font::plain).getTypefacePtr()->getName(), "Open Sans");
    EXPECT_EQ (font (12.0f, false).boldened().getTypefacePtr()->getStyle(), "Bold");
}

TEST (EditorTypeface, TheLongestTextsFitTheirBoxes)
{
    struct Case
    {
        const char* text;
        float size;
        bool bold;
        float width;
    };
    const Case cases[] = {
        { "Click a tone field  /  sweep across to roll  /  A S D F G H J K L", 13.0f, false, 586.0f },
        { "01   THE INSTRUMENT", 13.0f, true, 320.0f },
        { "CHORD KEYS / C#m7b5", 13.0f, false, 344.0f },
        { "A#4", 20.0f, true, 63.0f },   // the Ding's note label
        { "C#5", 16.0f, true, 49.0f },   // a tone field's note label
        { "C#10", 13.5f, false, 29.0f }, // a piano key at the strip's narrowest shown range
    };
    for (const auto& c : cases)
        EXPECT_LE (font (c.size, c.bold).getStringWidthFloat (c.text), c.width) << c.text;
}
} // namespace handpan
