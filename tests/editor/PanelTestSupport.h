#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/HandpanLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan::test
{
/** A press and release in the middle of a component, as a left click delivers them. */
inline void click (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseAt (component, centre));
    component.mouseUp (mouseAt (component, centre, juce::ModifierKeys::noModifiers));
}

/** Types text into a text field key by key. */
inline void typeText (juce::TextEditor& editor, const juce::String& text)
{
    for (auto character : text)
        editor.keyPressed (juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}

inline bool pressKey (juce::Component& component, int keyCode)
{
    return component.keyPressed (juce::KeyPress (keyCode));
}

/** Opens a slider's value box, replaces its text by typing and confirms with Return. */
inline void typeIntoSlider (juce::Slider& slider, const juce::String& text)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->showEditor();

            if (auto* editor = box->getCurrentTextEditor())
            {
                editor->selectAll();
                typeText (*editor, text);

                pressKey (*editor, juce::KeyPress::returnKey);
                flushMessages(); // a text field reports Return through its message queue
            }
            return;
        }
}

/** Keeps a component in a window of its own on the X display while the test runs, drawn with the
    editor's look. */
class OnScreen
{
public:
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.setLookAndFeel (&look);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~OnScreen()
    {
        component.removeFromDesktop();
        component.setLookAndFeel (nullptr);
    }

private:
    HandpanLook look;
    juce::Component& component;
};

/** Closes every dialog a test left open and lets the framework delete them. */
inline void closeDialogs()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    flushMessages();
}
} // namespace handpan::test
