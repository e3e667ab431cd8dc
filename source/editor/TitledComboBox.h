#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** A drop-down list that a screen reader names by its title and reads by what it shows, also
    when nothing is chosen ("Custom sound"): the framework's own names a list by its chosen
    item's text, which leaves such a list without any name. [message thread] */
class TitledComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    /** What the list shows: the chosen item's text, else the text for nothing chosen. */
    juce::String shownText() const { return getSelectedId() != 0 ? getText() : getTextWhenNothingSelected(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

private:
    struct Value : juce::AccessibilityTextValueInterface
    {
        explicit Value (TitledComboBox& c) : combo (c) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return combo.shownText(); }
        void setValueAsString (const juce::String&) override {}
        TitledComboBox& combo;
    };

    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (TitledComboBox& c)
            : juce::AccessibilityHandler (
                  c, juce::AccessibilityRole::comboBox,
                  juce::AccessibilityActions()
                      .addAction (juce::AccessibilityActionType::press, [&c] { c.showPopup(); })
                      .addAction (juce::AccessibilityActionType::showMenu, [&c] { c.showPopup(); }),
                  Interfaces { std::make_unique<Value> (c) }),
              combo (c)
        {
        }
        juce::String getTitle() const override
        {
            return combo.getTitle().isNotEmpty() ? combo.getTitle() : combo.shownText();
        }
        juce::String getHelp() const override { return combo.getTooltip(); }
        TitledComboBox& combo;
    };
};
} // namespace handpan
