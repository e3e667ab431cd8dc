/*
 * Checks which face the editor's text is drawn with and whether that text fits. Fonts are built
 * through font() and through plain juce::Font constructors, then asked for their typeface's name
 * and style, or measured in pixels against the box of the text. The last test loads Open Sans a
 * second time straight from its embedded bytes and uses that bare face as the yardstick, both for
 * the characters it lacks and for Latin widths that must stay the same.
 */
#include "EditorFonts.h"
#include "editor/EditorTypeface.h"
#include "editor/FallbackTypeface.h"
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
    // Nothing below names this object, so whatever it changes for the fonts happens in its
    // constructor.
    HandpanLook look;
    // Fonts as framework controls and the about card build them: default typeface, by name, bolded.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Open Sans");
    EXPECT_EQ (juce::Font (14.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (juce::Font ("Segoe UI", 12.0f, juce::Font::plain).getTypefacePtr()->getName(), "Open Sans");
    // The bold font is derived from a regular one here, so the weight has to be looked up anew
    // instead of staying with the regular face.
    EXPECT_EQ (font (12.0f, false).boldened().getTypefacePtr()->getStyle(), "Bold");
}

TEST (EditorTypeface, TheLongestTextsFitTheirBoxes)
{
    struct Case
    {
        const char* text;
        float size;
        bool bold;
        // The widest the text may measure, in pixels; a text that fills its box exactly still
        // passes.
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

namespace handpan
{
namespace
{
/** The ink a text leaves on a dark picture, as a label of the window draws it. */
juce::Image drawn (const juce::String& text, const juce::Font& f)
{
    // The image starts out cleared to black, so every pixel that is not black belongs to the text.
    juce::Image image (juce::Image::RGB, 240, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (f);
    // Left alignment starts each text at the same x, so pictures of two characters differ by their
    // shapes and not by their position.
    g.drawText (text, image.getBounds(), juce::Justification::centredLeft, false);
    return image;
}
} // namespace

// Names in other scripts, symbols and emoji draw with a system face that has them, not as the
// embedded face's boxes; Latin text measures exactly as with Open Sans alone.
TEST (EditorTypeface, CharactersTheEmbeddedFaceLacksComeFromTheSystemsFonts)
{
    skipWhereTheDesignTypefaceExists();
    // This face has no fallbacks attached, which makes it the measure of what Open Sans can draw
    // alone.
    const auto openSans = juce::Typeface::createSystemTypefaceFor (
        EditorFonts::OpenSansRegular_ttf, (size_t) EditorFonts::OpenSansRegular_ttfSize);
    const auto fallbacks = FallbackTypeface::systemFallbacks (false);
    ASSERT_FALSE (fallbacks.isEmpty()) << "no system font for other scripts (scripts/setup.sh installs them)";

    const juce::String samples[] { juce::String::fromUTF8 ("手鼓 ♪"), juce::String::fromUTF8 ("Ханг"),
                                   juce::String::fromUTF8 ("Χάλκινο"), juce::String::fromUTF8 ("😀") };
    int lackedByOpenSans = 0;
    for (const bool bold : { false, true })
    {
        auto& face = *font (16.0f, bold).getTypefacePtr();
        for (const auto& sample : samples)
            for (const auto character : sample)
            {
                // The first sample holds a space, which has no ink and would say nothing about
                // coverage.
                if (juce::CharacterFunctions::isWhitespace (character))
                    continue;
                lackedByOpenSans += FallbackTypeface::covers (*openSans, character) ? 0 : 1;
                EXPECT_TRUE (FallbackTypeface::covers (face, character))
                    << sample << ": U+" << juce::String::toHexString ((int) character)
                    << (bold ? " bold" : "");
            }
        // Two different characters no longer draw the same box.
        const auto first = drawn (juce::String::fromUTF8 ("手"), font (16.0f, bold));
        const auto second = drawn (juce::String::fromUTF8 ("鼓"), font (16.0f, bold));
        int different = 0;
        for (int y = 0; y < first.getHeight(); ++y)
            for (int x = 0; x < first.getWidth(); ++x)
                different += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;
        // Two identical boxes would differ in 0 of the 9600 pixels; more than 20 means two real
        // glyphs.
        EXPECT_GT (different, 20);
    }

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("HANDPAN_SNAPSHOTS", {});
        folder.isNotEmpty())
    {
        juce::Image picture (juce::Image::RGB, 240, 40 * 4, true);
        juce::Graphics g (picture);
        // Rows 1 and 3 are bold, so the one picture shows both weights.
        for (int row = 0; row < 4; ++row)
            g.drawImageAt (drawn (samples[row], font (18.0f, row % 2 == 1)), 0, 40 * row);
        juce::File (folder).createDirectory();
        auto file = juce::File (folder).getChildFile ("names-in-other-scripts.png");
        // A FileOutputStream appends to a file that exists, so an older picture has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }
    // In each weight 手, 鼓, ♪ and 😀 are counted, which makes 2 * 4 = 8. Without this check the
    // coverage test could pass with no fallback at work.
    EXPECT_GE (lackedByOpenSans, 2 * 4)
        << "the Chinese characters, the note and the emoji come from elsewhere";

    // A font made from a typeface has its own default height, hence withHeight below before widths
    // are compared.
    const juce::Font plain (openSans);
    // The second text is full of kerned pairs such as AV and To, whose spacing would shift if the
    // text were split between faces.
    for (const auto* latin : { "Natural bronze", "AVATAR Wave To", "Slow mandala / 3 of 4 notes" })
        EXPECT_FLOAT_EQ (font (14.0f, false).getStringWidthFloat (latin),
                         plain.withHeight (14.0f).getStringWidthFloat (latin))
            << latin;
}
} // namespace handpan
