#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** Gives the keyboard back to the instrument when the user leaves a text box: Escape in any text
    box of the window, or a click anywhere outside it that takes no keyboard focus of its own (the
    background, a card, a caption), hands the focus to the window, whose keys play the fields again.
    Text boxes that edit a knob's value close on Escape by themselves and are left to their knob.
    [message thread] */
class KeysToInstrument : private juce::MouseListener,
                         private juce::FocusChangeListener,
                         private juce::TextEditor::Listener
{
public:
    /** Watches every text box and click within `window`, which must want the keyboard focus. */
    explicit KeysToInstrument (juce::Component& window);
    ~KeysToInstrument() override;

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void globalFocusChanged (juce::Component* focused) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& box) override;

    /** The window's text box that has the keyboard focus, or null. */
    juce::TextEditor* focusedTextBox() const;
    void returnKeys();

    juce::Component& window;
    juce::Component::SafePointer<juce::TextEditor> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeysToInstrument)
};
} // namespace handpan
