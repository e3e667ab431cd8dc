/*
 * Decides once, in the constructor, whether the design font is installed or the embedded pair
 * takes its place. The editor asks font() directly, while other text reaches the same faces
 * through the default look-and-feel, which calls substituteFor().
 */
#include "editor/EditorTypeface.h"

#include "EditorFonts.h"
#include "editor/FallbackTypeface.h"

namespace handpan
{
EditorTypeface* EditorTypeface::instance = nullptr;

EditorTypeface& EditorTypeface::get()
{
    // The desktop must exist first, so that it is deleted after this object at shutdown.
    juce::Desktop::getInstance();
    if (instance == nullptr)
        instance = new EditorTypeface();
    return *instance;
}

EditorTypeface::EditorTypeface()
{
    designTypefaceInstalled = juce::Font::findAllTypefaceNames().contains (designTypefaceName);
    // Both faces stay null and the look is not installed here, so the other methods test this flag
    // before using them.
    if (designTypefaceInstalled)
        return;

    // Characters Open Sans lacks (names in other scripts, symbols) come from the system's fonts.
    regular = new FallbackTypeface (
        juce::Typeface::createSystemTypefaceFor (EditorFonts::OpenSansRegular_ttf,
                                                 (size_t) EditorFonts::OpenSansRegular_ttfSize),
        FallbackTypeface::systemFallbacks (false));
    bold =
        new FallbackTypeface (juce::Typeface::createSystemTypefaceFor (
                                  EditorFonts::OpenSansBold_ttf, (size_t) EditorFonts::OpenSansBold_ttfSize),
                              FallbackTypeface::systemFallbacks (true));
    juce::Desktop::getInstance().setDefaultLookAndFeel (&look);
    // Fonts resolved before the swap keep their old face in the framework's cache.
    juce::Typeface::clearTypefaceCache();
}

EditorTypeface::~EditorTypeface()
{
    // The look is a member and dies with this object, so the desktop must not keep pointing to it.
    // A default set by someone else is left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
    instance = nullptr;
}

juce::Font EditorTypeface::font (float height, bool wantBold) const
{
    if (designTypefaceInstalled)
        return juce::Font (designTypefaceName, height, wantBold ? juce::Font::bold : juce::Font::plain);
    return juce::Font (wantBold ? bold : regular).withHeight (height);
}

juce::Typeface::Ptr EditorTypeface::substituteFor (const juce::Font& font) const
{
    if (designTypefaceInstalled)
        return nullptr;
    const auto& name = font.getTypefaceName();
    // Three names are replaced: the default sans-serif, the design font and the embedded face
    // itself. A font that names another family, such as a monospaced one, gets null and resolves
    // as usual.
    if (name != juce::Font::getDefaultSansSerifFontName() && name != designTypefaceName &&
        name != regular->getName())
        return nullptr;
    return font.isBold() ? bold : regular;
}

juce::Typeface::Ptr EditorTypeface::SubstitutingLook::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = typeface.substituteFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
} // namespace handpan
