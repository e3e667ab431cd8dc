/*
 * Draws the editor's controls in its palette and gives text the editor's typeface. paintCard() and
 * font() are free functions that panels call directly, while HandpanLook is installed on the
 * editor, and JUCE calls its overrides whenever a button, dial, bar slider or alert box needs
 * painting. The constructor hands the palette to the framework controls by colour ID; the drawing
 * methods mix those IDs with fixed colours of their own. None of the drawing methods keeps state
 * between calls: each works from the bounds, position and flags it is given.
 */
#include "editor/HandpanLook.h"

#include "editor/EditorTypeface.h"

namespace handpan
{
// Goes through the one shared EditorTypeface, so this look and the panels that call font() get
// their text from the same source.
juce::Font font (float size, bool bold)
{
    return EditorTypeface::get().font (size, bold);
}

// The heading may take half the card's width, 566 pixels on a card 1132 wide, and ends in an
// ellipsis beyond that.
void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& heading)
{
    constexpr float corner = 12.0f;
    const auto area = bounds.toFloat();
    g.setColour (panel);
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (0xff3a4748));
    // A one-pixel line straddles its path, so the half-pixel inset keeps the outline inside the
    // card and sharp.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
    g.setColour (gold);
    g.setFont (font (13.0f, true));
    g.drawText (heading, bounds.getX() + 18, bounds.getY() + 12, bounds.getWidth() / 2, 24,
                juce::Justification::centredLeft, true);
}

HandpanLook::HandpanLook()
{
    // Framework controls resolve their fonts as they are built, so the stand-in comes first.
    EditorTypeface::get();
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff303b3e));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff6c5238));
    setColour (juce::TextButton::textColourOffId, ink);
    setColour (juce::TextButton::textColourOnId, gold);
    // drawLinearSlider() reads this background and the outline below as well, so a change here
    // reaches bar sliders and drop-downs together.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff172023));
    setColour (juce::ComboBox::textColourId, ink);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff435052));
    setColour (juce::ComboBox::arrowColourId, gold);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff20282b));
    setColour (juce::PopupMenu::textColourId, ink);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff66503a));
    setColour (juce::PopupMenu::highlightedTextColourId, ink);
    setColour (juce::ToggleButton::textColourId, ink);
    setColour (juce::ToggleButton::tickColourId, gold);
    setColour (juce::Slider::textBoxTextColourId, gold);
    // Outline and background are both transparent: a slider's value sits straight on whatever is
    // painted behind it.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff20282b));
    setColour (juce::TooltipWindow::textColourId, ink);
}

// The toggle state wins over the mouse: a lit button keeps its fill while hovered or pressed, and
// only an unlit one brightens. The colour the framework passes in is ignored.
void HandpanLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    auto r = button.getLocalBounds().toFloat();
    // Inset by half a pixel for a sharp outline. The clamp turns the -1 that a button of no width
    // would give into 0.
    r = juce::Rectangle<float> (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                juce::jmax (0.0f, r.getHeight() - 1.0f));
    const bool on = button.getToggleState();
    const auto fill = on ? juce::Colour (0xff5b4935)
                         : (highlighted || down ? juce::Colour (0xff3b484a) : juce::Colour (0xff2b3639));
    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (on ? gold.withAlpha (0.65f) : juce::Colour (0xff465355));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

juce::Font HandpanLook::getComboBoxFont (juce::ComboBox&)
{
    return font (14.0f, false);
}

void HandpanLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                    juce::Slider& slider)
{
    // The smaller side decides: 60 x 60 gives min (48, 52) = 48, a radius of 24. The 8 pixels
    // taken off the height leave 4 below the dial, enough for the shadow's drop of 3.
    const auto d = (float) juce::jmin (width - 12, height - 8);
    const auto radius = d / 2.0f;
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillEllipse (cx - radius + 1.0f, cy - radius + 3.0f, d, d);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff465354), cx - radius, cy - radius,
                                             juce::Colour (0xff182023), cx + radius, cy + radius, false));
    g.fillEllipse (cx - radius, cy - radius, d, d);
    g.setColour (juce::Colour (0xff65716a));
    g.drawEllipse (cx - radius, cy - radius, d, d, 1.0f);

    // Angles run clockwise from straight up, hence sine for x and minus cosine for y below. From
    // 1.2 pi to 2.8 pi, a slider at 0.5 gives 2 pi, and the pointer stands upright.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto accent = gold.withAlpha (slider.isEnabled() ? 1.0f : 0.3f);
    juce::Path arc;
    // Covers only the way from the start to the value, so it has no length at the minimum. Its
    // 2.5-pixel stroke, centred 3 pixels inside the rim, stays clear of the rim's line.
    arc.addCentredArc (cx, cy, radius - 3.0f, radius - 3.0f, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accent);
    g.strokePath (arc,
                  juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawLine (cx + std::sin (angle) * 0.38f * radius, cy - std::cos (angle) * 0.38f * radius,
                cx + std::sin (angle) * 0.7f * radius, cy - std::cos (angle) * 0.7f * radius, 2.0f);
}

// Paints the whole box: background, outline, icon, then text. The text area passed in is unused,
// as the position is worked out here from the icon column.
void HandpanLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                juce::TextLayout& textLayout)
{
    // The framework keeps an 80-pixel column left of the text for the icon (its own drawing
    // overflows the window's corner); the icon sits whole in that column, level with the title.
    constexpr int iconColumn = 80, iconSize = 40, textTop = 30;
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    const auto type = alert.getAlertType();
    int textLeft = 0;
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // x is (80 - 40) / 2 + 4 = 24 and y is 26, so the icon spans 24 to 64 and ends 16 pixels
        // before the text.
        const juce::Rectangle<float> icon ((float) (iconColumn - iconSize) / 2.0f + 4.0f,
                                           (float) textTop - 4.0f, (float) iconSize, (float) iconSize);
        juce::Path shape;
        juce::juce_wchar mark = '!';
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(),
                               icon.getBottom());
            shape = shape.createPathWithRoundedCorners (4.0f);
            g.setColour (juce::Colour (0xffc28255));
        }
        else
        {
            shape.addEllipse (icon);
            mark = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            g.setColour (gold.withAlpha (0.85f));
        }
        g.fillPath (shape);
        g.setColour (panel);
        g.setFont (font (iconSize * 0.62f, true));
        // A triangle is widest at its foot, so its mark is centred in the lower three quarters:
        // trimming 10 of 40 pixels moves it down by 5.
        g.drawText (
            juce::String::charToString (mark),
            icon.withTrimmedTop (type == juce::MessageBoxIconType::WarningIcon ? iconSize * 0.25f : 0.0f),
            juce::Justification::centred, false);
        textLeft = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // Without an icon textLeft is still 0, and the text gets the column too. The height leaves out
    // the button row.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, textTop, alert.getWidth(),
                                              alert.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

void HandpanLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    const auto box = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (0.5f);
    // Asks the look itself and not the slider, so a colour set on a single slider has no effect
    // here.
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    const auto middle = (float) x + (float) width * 0.5f;
    // Ordering the two ends lets the mark grow either way: in a bar from 0 to 100, a position of
    // 80 fills 50 to 80 and one of 20 fills 20 to 50. At the centre it keeps a width of one pixel
    // and stays visible.
    const auto from = juce::jmin (middle, sliderPos), to = juce::jmax (middle, sliderPos);
    g.setColour (gold.withAlpha (0.8f));
    g.fillRect (juce::Rectangle<float> (from, box.getBottom() - 3.5f, juce::jmax (1.0f, to - from), 2.0f));
}

// Adapts the framework's label for bar sliders only; other styles keep it as built. The slider
// takes ownership of the returned label.
juce::Label* HandpanLook::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    if (slider.getSliderStyle() == juce::Slider::LinearBar)
    {
        label->setFont (font (12.0f, false));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, ink);
        label->setBorderSize ({});
    }
    return label;
}
} // namespace handpan
