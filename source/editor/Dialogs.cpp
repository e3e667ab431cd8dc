/*
 * Builds warning, question and name dialogs that run asynchronously: each helper allocates a
 * Dialog, adds its buttons and passes it to launch, which returns while the dialog is still open.
 * The outcome arrives later through a callback holding the button's number. Accepting answers 1,
 * while Cancel answers 0 just as a dismissal by the program does, so the caller's function runs
 * only after a button or its key accepted.
 */
#include "editor/Dialogs.h"

namespace handpan
{
Dialog::Dialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon)
    : juce::AlertWindow (title, message, icon)
{
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);
}

Dialog::~Dialog()
{
    // JUCE requires a LookAndFeel to outlive the components using it, so the window lets go of
    // look before it is torn down.
    setLookAndFeel (nullptr);
}

namespace dialogs
{
void launch (juce::Component& over, Dialog* dialog, std::function<void (int)> answered)
{
    // When over is not on screen there is nothing to centre on, and the dialog keeps the position
    // it has.
    if (over.isShowing())
        dialog->setCentrePosition (over.getScreenBounds().getCentre());
    // The last argument hands ownership to the modal manager, so dialog must come from new and
    // callers must not delete it. This call also makes the dialog visible, which has to happen
    // before the focus requests below can work.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (std::move (answered)), true);
    // Keys go to the field when there is one, else to the dialog's buttons.
    if (auto* field = dialog->getTextEditor ("name"))
        field->grabKeyboardFocus();
    else
        dialog->grabKeyboardFocus();
}

void warn (juce::Component& over, const juce::String& title, const juce::String& message,
           std::function<void()> closed)
{
    auto* dialog = new Dialog (title, message, juce::MessageBoxIconType::WarningIcon);
    // Return and Escape both press this one button, so either key answers 1 and runs closed.
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));
    launch (over, dialog,
            [closed = std::move (closed)] (int answer)
            {
                // A dialog dismissed by the program (the window closing) answers 0.
                if (answer != 0 && closed)
                    closed();
            });
}

void confirm (juce::Component& over, const juce::String& title, const juce::String& message,
              const juce::String& confirmLabel, std::function<void()> confirmed)
{
    auto* dialog = new Dialog (title, message, juce::MessageBoxIconType::QuestionIcon);
    dialog->addButton (confirmLabel, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    launch (over, dialog,
            [confirmed = std::move (confirmed)] (int answer)
            {
                if (answer == 1 && confirmed)
                    confirmed();
            });
}

// An empty or blank name is passed on as it stands, so named has to check what it receives.
void askForName (juce::Component& over, const juce::String& title, const juce::String& message,
                 const juce::String& text, int maxLength, const juce::String& confirmLabel,
                 std::function<void (const juce::String&)> named)
{
    auto* dialog = new Dialog (title, message, juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", text, "Name:");
    if (auto* field = dialog->getTextEditor ("name"))
    {
        // JUCE takes a maxLength of 0 as no limit.
        field->setInputRestrictions (maxLength);
        field->setTitle ("Name");
    }
    dialog->addButton (confirmLabel, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The dialog is deleted after this callback returns, so its field can still be read here.
    launch (over, dialog,
            [dialog, named = std::move (named)] (int answer)
            {
                if (answer == 1 && named)
                    named (dialog->getTextEditorContents ("name"));
            });
}
} // namespace dialogs
} // namespace handpan
