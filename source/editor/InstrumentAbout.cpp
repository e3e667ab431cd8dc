/*
 * Draws the about card in the middle of a dimming overlay and runs its opening and closing. The
 * constructor wires the opening button, which sits outside the overlay, and the closing button to
 * open() and close(), and leaves the overlay hidden. The closing button, Escape and a click beside
 * the card all end in close(), which undoes what open() did: modal state, visibility and keyboard
 * focus. Text is painted while the links and the closing button are children, so paint() and
 * resized() each shift card-relative rectangles by the corner that cardBounds() gives.
 */
#include "editor/InstrumentAbout.h"

namespace kelvo
{
namespace
{
const juce::String instrumentName { "Kelvo Handpan" };
const juce::String makerName { "Kelvo Audio" };
const juce::String version { "5.2.0" };
const juce::String makerSite { "kelvo-audio.example" };
const juce::String instrumentSite { "handpan.kelvo-audio.example" };

const juce::Colour cardBase { 0xff0a0d13 };
const juce::Colour glassBase { 0xff0a0a11 };
const juce::Colour titleColour { 0xffeeeef5 };
const juce::Colour secondaryColour { 0xffb5b1c2 };
const juce::Colour buttonText { 0xfff0eff5 };

// Card-relative places of the overlay's children.
const juce::Rectangle<int> makerLinkArea { 24, 178, 382, 23 };
const juce::Rectangle<int> instrumentLinkArea { 24, 201, 382, 23 };
const juce::Rectangle<int> closeArea { 165, 237, 100, 30 };
// The rows in paint() add up to 156, so the text ends at 174 within the card, 4 above
// makerLinkArea; taller rows would run into the links.
const juce::Rectangle<int> textArea { 24, 18, 382, 239 };

void setUpLink (juce::HyperlinkButton& link, const juce::String& host, juce::Colour accent)
{
    link.setButtonText (host);
    // The host doubles as the caption, so it must be passed without a scheme.
    link.setURL (juce::URL ("https://" + host));
    link.setColour (juce::HyperlinkButton::textColourId, accent);
    link.setFont (juce::Font (14.0f), false, juce::Justification::centred);
}
} // namespace

InstrumentAbout::GlassButton::GlassButton (const juce::String& label, juce::Colour accentColour)
    : juce::TextButton (label), accent (accentColour)
{
}

void InstrumentAbout::GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto r = getLocalBounds().toFloat();
    // The inset of 1.5 on each side keeps the whole outline inside the bounds, and the clamp stops
    // a button narrower than 3 from getting a negative width.
    r = { r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax (0.0f, r.getWidth() - 3.0f),
          juce::jmax (0.0f, r.getHeight() - 3.0f) };
    // Keyboard focus lights the button just as hovering does, so that moving by Tab stays visible;
    // a press outranks both.
    const bool lit = highlighted || hasKeyboardFocus (false);
    const auto mix = down ? 0.42f : lit ? 0.28f : 0.16f;

    // The last argument makes the gradient radial: the accent glows at the centre and has faded to
    // the base colour at the corner.
    juce::ColourGradient glass (glassBase.interpolatedWith (accent, mix), r.getCentre(), glassBase,
                                r.getTopRight(), true);
    glass.addColour (0.62, glassBase.interpolatedWith (accent, 0.38f * mix));
    g.setGradientFill (glass);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (accent.withAlpha (lit ? 0.95f : 0.52f));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    g.setColour (buttonText);
    g.setFont (juce::Font (14.0f).withExtraKerningFactor (0.11f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

InstrumentAbout::InstrumentAbout (juce::Colour accentColour, juce::String subtitleText)
    : accent (accentColour), subtitle (std::move (subtitleText)), openButton ("ABOUT", accentColour),
      closeButton ("CLOSE", accentColour)
{
    setComponentID ("instrument-about");
    setTitle ("About " + instrumentName);
    setDescription (instrumentName + " by " + makerName + ". Version " + version + " / 2027 reissue. " +
                    subtitle);
    // Keeps Tab moving among the card's own links and button.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    openButton.setComponentID ("open-about");
    openButton.setTitle (getTitle());
    openButton.onClick = [this] { open(); };
    closeButton.setComponentID ("close-about");
    closeButton.setTitle ("Close About");
    closeButton.onClick = [this] { close(); };

    setUpLink (makerLink, makerSite, accent);
    setUpLink (instrumentLink, instrumentSite, accent);
    addAndMakeVisible (makerLink);
    addAndMakeVisible (instrumentLink);
    addAndMakeVisible (closeButton);
    setVisible (false);
}

juce::Rectangle<int> InstrumentAbout::cardBounds() const
{
    // In an overlay of 1180 x 960 the card's corner lands at (375, 342), the odd half pixel being
    // dropped.
    return { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };
}

void InstrumentAbout::open()
{
    // Visibility is the open flag, so a second call cannot enter the modal state twice.
    if (isVisible())
        return;
    setVisible (true);
    toFront (false);
    enterModalState (false, nullptr, false);
    // Only a component on screen can take the focus, and nothing above has moved it: toFront and
    // enterModalState were both told not to.
    if (isShowing())
        closeButton.grabKeyboardFocus();
}

void InstrumentAbout::close()
{
    if (!isVisible())
        return;
    // The modal state ends first, so that the opening button behind the card is no longer blocked
    // when it gets the focus.
    exitModalState (0);
    setVisible (false);
    if (openButton.isShowing())
        openButton.grabKeyboardFocus();
}

void InstrumentAbout::mouseUp (const juce::MouseEvent& e)
{
    const auto card = cardBounds().toFloat();
    // Both the press and the release must lie outside the card, so a drag that starts or ends on
    // it does not close it.
    if (!card.contains (e.position) && !card.contains (e.mouseDownPosition))
        close();
}

bool InstrumentAbout::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so they can travel on to the parent.
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

juce::StringArray InstrumentAbout::noticeLines()
{
    return { juce::String::fromUTF8 ("\xc2\xa9 2026 ") + makerName + "  /  Licence GPL-3.0-or-later",
             "Typeface Open Sans (Apache License 2.0)" };
}

void InstrumentAbout::resized()
{
    const auto origin = cardBounds().getPosition();
    makerLink.setBounds (makerLinkArea + origin);
    instrumentLink.setBounds (instrumentLinkArea + origin);
    closeButton.setBounds (closeArea + origin);
}

void InstrumentAbout::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.68f));

    const auto card = cardBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (card.translated (0.0f, 8.0f), 18.0f);

    juce::ColourGradient fill (cardBase.interpolatedWith (accent, 0.14f), card.getTopLeft(), cardBase,
                               card.getBottomRight(), false);
    fill.addColour (0.48, cardBase.interpolatedWith (accent, 0.07f));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (card, 18.0f);
    g.setColour (accent.withAlpha (0.36f));
    g.drawRoundedRectangle (card, 18.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // The radius shrinks with the inset, 18 - 3 = 15, which keeps the inner line parallel to the
    // outer one at the corners.
    g.drawRoundedRectangle (card.reduced (3.0f), 15.0f, 1.0f);

    struct Row
    {
        juce::String text;
        int height;
        float fontHeight;
        juce::Colour colour;
    };
    const Row rows[] = {
        { instrumentName, 34, 26.0f, titleColour },
        { "by " + makerName, 22, 15.0f, secondaryColour },
        { {}, 7, 0.0f, {} },
        { "Version " + version + "  /  2027 reissue", 24, 15.0f, accent },
        { {}, 7, 0.0f, {} },
        { subtitle, 22, 15.0f, titleColour },
        { noticeLines()[0], 22, 14.0f, secondaryColour },
        { noticeLines()[1], 18, 12.0f, secondaryColour },
    };

    auto block = textArea + cardBounds().getPosition();
    for (const auto& row : rows)
    {
        // The row's height is taken off before the text is tested, so a row with no text serves as
        // a gap.
        const auto area = block.removeFromTop (juce::jmin (row.height, block.getHeight()));
        if (row.text.isEmpty())
            continue;
        g.setColour (row.colour);
        g.setFont (juce::Font (row.fontHeight));
        g.drawText (row.text, area, juce::Justification::centred, false);
    }
}
} // namespace kelvo
