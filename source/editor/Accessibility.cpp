/*
 * Supplies the words a screen reader speaks: one part wraps a callback as a read-only value, the
 * other walks a component tree and fills in empty titles. The value is fetched anew at each query,
 * so it follows the component's state without being pushed. Titles are copied once and do not
 * follow later changes of a name or tooltip.
 */
#include "editor/Accessibility.h"

namespace handpan
{
namespace
{
class ReadOnlyValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadOnlyValue (std::function<juce::String()> read) : text (std::move (read)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValueAsString (const juce::String&) override {}

private:
    // Runs at every query, so whatever it captures must live as long as the handler.
    std::function<juce::String()> text;
};

// Text without a full stop comes back whole, only trimmed.
juce::String firstSentence (const juce::String& text)
{
    return text.upToFirstOccurrenceOf (".", false, false).trim();
}
} // namespace

std::unique_ptr<juce::AccessibilityHandler> readOnlyHandler (juce::Component& component,
                                                             juce::AccessibilityRole role,
                                                             std::function<juce::String()> value)
{
    return std::make_unique<juce::AccessibilityHandler> (
        component, role, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyValue> (std::move (value)) });
}

void titleControls (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (child->getTitle().isEmpty())
        {
            juce::String title;
            if (auto* button = dynamic_cast<juce::Button*> (child))
                title = button->getButtonText();
            else if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
                title =
                    combo->getName().isNotEmpty() ? combo->getName() : firstSentence (combo->getTooltip());
            else if (auto* slider = dynamic_cast<juce::Slider*> (child))
                title = slider->getName();
            else if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                title = field->getName().isNotEmpty() ? field->getName() : field->getTextToShowWhenEmpty();
            // Reached when the control's own text is empty or its type is none of the above.
            if (title.isEmpty())
                if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child))
                    title = firstSentence (tip->getTooltip());
            if (title.isNotEmpty())
                child->setTitle (title);
        }
        // Titled children are entered too, since controls inside them may still lack a title.
        titleControls (*child);
    }
}
} // namespace handpan
