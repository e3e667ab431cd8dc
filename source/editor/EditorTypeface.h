#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The editor's typeface. The design asks for "Segoe UI"; where the system lacks it, the embedded
    Open Sans (plain and bold) stands in, both for the editor's own fonts and, through the default
    look-and-feel, for every framework font that names no typeface, so that the window looks the
    same and its text fits its boxes on every computer.

    One per process, made on first use and deleted when the framework shuts down. [message thread] */
class EditorTypeface : private juce::DeletedAtShutdown
{
public:
    static EditorTypeface& get();

    /** True when "Segoe UI" is installed and the embedded typeface is not used. */
    bool systemHasDesignTypeface() const { return designTypefaceInstalled; }

    /** The design typeface at a height in pixels, in the embedded face when it stands in. */
    juce::Font font (float height, bool bold) const;

    /** The embedded face that replaces a font's typeface, or null to keep the font's own. */
    juce::Typeface::Ptr substituteFor (const juce::Font& font) const;

    static constexpr const char* designTypefaceName = "Segoe UI";

private:
    EditorTypeface();
    ~EditorTypeface() override;

    /** The default look-and-feel resolves every font in the process; this one only swaps faces. */
    struct SubstitutingLook : juce::LookAndFeel_V4
    {
        explicit SubstitutingLook (const EditorTypeface& owner) : typeface (owner) {}
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
        const EditorTypeface& typeface;
    };

    bool designTypefaceInstalled = false;
    juce::Typeface::Ptr regular, bold;
    SubstitutingLook look { *this };

    static EditorTypeface* instance;
};
} // namespace handpan
