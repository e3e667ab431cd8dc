#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The editor's palette: every editor file takes its colours from here. */
inline const juce::Colour gold { 0xffdfb67d };     ///< accents: headings, outlines, dial arcs, meter
inline const juce::Colour ink { 0xfff0eade };      ///< primary text
inline const juce::Colour muted { 0xff9aa9ab };    ///< secondary text
inline const juce::Colour limiting { 0xffe8825f }; ///< the limiter's gain reduction on the meter
inline const juce::Colour panel { 0xff20282b };    ///< card backgrounds

/** The editor's typeface ("Segoe UI", or its embedded stand-in) at a height in pixels of the
    1180 x 960 design. [message thread] */
juce::Font font (float size, bool bold);

/** Every card of the window alike: the rounded panel, its outline and its numbered heading in the
    top-left corner, for example "02   PERFORMANCE". */
void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& heading);

/** The look-and-feel the editor installs on itself: the palette on every framework control, its
    own button backgrounds and rotary dials. */
class HandpanLook : public juce::LookAndFeel_V4
{
public:
    HandpanLook();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getComboBoxFont (juce::ComboBox& comboBox) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** Dialogs: the icon whole, inside the space the framework keeps for it beside the text. */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    /** Bar sliders (fine tuning, concert pitch) look like the drop-downs beside them, with a thin
        gold mark from the centre of their range to the value. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
} // namespace handpan
