#include "editor/Dial.h"

#include "editor/HandpanLook.h"

namespace handpan
{
Dial::Dial (HandpanProcessor& processor, const juce::String& parameterId, const juce::String& captionText,
            int page)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      shownOnPage (page)
{
    setComponentID (parameterId);
    setName (captionText);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setFont (font (13.0f, false));
    caption.setColour (juce::Label::textColourId, ink);
    caption.setJustificationType (juce::Justification::centred);
    caption.setInterceptsMouseClicks (false, false);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.state(),
                                                                                         parameterId, *this);

    if (auto* parameter = processor.state().getParameter (parameterId))
        setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    // The attachment installs the parameter's own texts; the card shows its units instead.
    textFromValueFunction = [parameterId] (double value) { return valueText (parameterId, value); };
    // A typed text without a number keeps the value rather than jumping to zero.
    valueFromTextFunction = [this] (const juce::String& text)
    {
        const auto number = text.retainCharacters ("+-.0123456789");
        return number.containsAnyOf ("0123456789") ? number.getDoubleValue() : getValue();
    };
    updateText();
}

void Dial::place (int x, int y, int width, int height)
{
    caption.setBounds (x, y, width, 18);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, width - 4, 20);
    setBounds (x, y + 18, width, height - 18);
}

void Dial::showAsMidiKey()
{
    textFromValueFunction = [] (double value) { return midiKeyText ((int) value); };
    // Typed keys may be a number or the shown form "C4 (60)"; the number in brackets wins.
    valueFromTextFunction = [this] (const juce::String& text)
    {
        const auto inBrackets =
            text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
        const auto digits = (inBrackets.isNotEmpty() ? inBrackets : text).trim();
        return digits.containsOnly ("0123456789") && digits.isNotEmpty() ? digits.getDoubleValue()
                                                                         : getValue();
    };
    updateText();
}

juce::String Dial::valueText (const juce::String& parameterId, double value)
{
    // Integer parameters (the transpose) show their whole number with the unit.
    if (parameterId == "transpose")
        return juce::String ((long long) std::round (value)) + " st";
    // The others round and name their unit exactly as the host shows them.
    if (const auto* row = parameterRow (parameterId))
        return handpan::valueText (row->text, value);
    return juce::String (value, 0);
}

juce::String Dial::midiKeyText (int key)
{
    return noteName (key) + " (" + juce::String (key) + ")";
}
} // namespace handpan
