#include "editor/KeysToInstrument.h"

namespace handpan
{
namespace
{
/** A knob's value box: a text box inside a label, which closes itself on Escape. */
bool editsALabel (const juce::TextEditor& box)
{
    return dynamic_cast<juce::Label*> (box.getParentComponent()) != nullptr;
}
} // namespace

KeysToInstrument::KeysToInstrument (juce::Component& w) : window (w)
{
    window.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeysToInstrument::~KeysToInstrument()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (watched != nullptr)
        watched->removeListener (this);
    window.removeMouseListener (this);
}

juce::TextEditor* KeysToInstrument::focusedTextBox() const
{
    auto* box = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    return box != nullptr && window.isParentOf (box) ? box : nullptr;
}

void KeysToInstrument::globalFocusChanged (juce::Component*)
{
    auto* box = focusedTextBox();
    if (box == watched.getComponent())
        return;
    if (watched != nullptr)
        watched->removeListener (this);
    watched = box != nullptr && !editsALabel (*box) ? box : nullptr;
    if (watched != nullptr)
        watched->addListener (this);
}

void KeysToInstrument::textEditorEscapeKeyPressed (juce::TextEditor& box)
{
    if (box.hasKeyboardFocus (false))
        returnKeys();
}

void KeysToInstrument::mouseDown (const juce::MouseEvent& e)
{
    // The framework has already moved the focus for this click: a control that wants the keyboard
    // took it, so a text box that still has it was clicked beside, not on.
    auto* box = focusedTextBox();
    if (box == nullptr || editsALabel (*box))
        return;
    auto* clicked = e.eventComponent;
    if (clicked == box || box->isParentOf (clicked))
        return;
    // A pop-up that holds the text box (the sound search) keeps its own field.
    for (auto* c = clicked; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::CallOutBox*> (c) != nullptr)
            return;
    returnKeys();
}

void KeysToInstrument::returnKeys()
{
    if (window.isShowing())
        window.grabKeyboardFocus();
}
} // namespace handpan
