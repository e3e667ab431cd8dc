#pragma once

#include "editor/HandpanLook.h"

#include <functional>

namespace handpan
{
/** An alert window drawn with the editor's look. It owns that look, because an answer may come
    after the editor that opened it has closed. Return answers with the first button, Escape with
    the last, and Tab moves between the field and the buttons. */
class Dialog : public juce::AlertWindow
{
public:
    Dialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon);
    ~Dialog() override;

private:
    HandpanLook look;
};

namespace dialogs
{
/** Shows the dialog modally over a component and hands the button's result to answered; the
    dialog deletes itself once answered. It is placed by hand rather than given the component as
    its associate, because it may outlive the component. [message thread] */
void launch (juce::Component& over, Dialog* dialog, std::function<void (int)> answered);

/** A warning with one "OK" button; closed runs when the user dismisses it. [message thread] */
void warn (juce::Component& over, const juce::String& title, const juce::String& message,
           std::function<void()> closed = {});

/** A question with a confirming button and "Cancel"; confirmed runs only for the former. [message thread] */
void confirm (juce::Component& over, const juce::String& title, const juce::String& message,
              const juce::String& confirmLabel, std::function<void()> confirmed);

/** Asks for a name in a field holding text; named receives the text as typed when the
    confirming button is chosen. [message thread] */
void askForName (juce::Component& over, const juce::String& title, const juce::String& message,
                 const juce::String& text, int maxLength, const juce::String& confirmLabel,
                 std::function<void (const juce::String&)> named);
} // namespace dialogs
} // namespace handpan
