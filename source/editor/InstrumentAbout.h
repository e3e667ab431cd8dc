#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvo
{
/** The about box: a modal card over the dimmed window that names the instrument, its maker and
    version and links to the maker's web sites. It owns the button that opens it, which the window
    places on its own canvas. Everything runs on the message thread. */
class InstrumentAbout : public juce::Component
{
public:
    /** The overlay's own buttons: dark glass tinted with the accent. */
    class GlassButton : public juce::TextButton
    {
    public:
        GlassButton (const juce::String& label, juce::Colour accent);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        juce::Colour accent;
    };

    InstrumentAbout (juce::Colour accent, juce::String subtitle);

    static constexpr int cardWidth = 430;
    static constexpr int cardHeight = 275;
    /** The card, centred in the overlay. */
    juce::Rectangle<int> cardBounds() const;

    /** The card's last two lines: the copyright with the licence, and the credit for the typeface. */
    static juce::StringArray noticeLines();

    /** The "ABOUT" button; the window adds it to its canvas. */
    GlassButton& getOpenButton() { return openButton; }
    GlassButton& getCloseButton() { return closeButton; }

    /** Shows the card modally and focuses "CLOSE"; nothing when already open. */
    void open();
    /** Hides the card and focuses "ABOUT"; nothing when already closed. */
    void close();

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    juce::Colour accent;
    juce::String subtitle;
    GlassButton openButton;
    GlassButton closeButton;
    juce::HyperlinkButton makerLink;
    juce::HyperlinkButton instrumentLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentAbout)
};
} // namespace kelvo
