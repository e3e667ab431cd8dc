#pragma once

#include "editor/PanelTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace handpan::test
{
/** A key press delivered to a component, as the framework delivers it to the focused one. */
inline bool pressKeyOn (juce::Component& target, const juce::KeyPress& key)
{
    return target.keyPressed (key);
}

/** Opens a combo box's drop-down with a click, moves the highlight from the selected item by the
    given number of items with the arrow keys and picks it with Return. False when no drop-down
    opened. */
inline bool chooseInDropDown (juce::ComboBox& combo, int steps)
{
    click (combo);
    // The drop-down opens through the message loop, as a window of its own.
    const auto menuOpen = [&combo]
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal != &combo && modal->isShowing();
    };
    if (!waitUntil (menuOpen))
        return false;
    juce::Component::SafePointer<juce::Component> menu (juce::Component::getCurrentlyModalComponent());

    for (int i = 0; i < std::abs (steps); ++i)
        menu->keyPressed (juce::KeyPress (steps > 0 ? juce::KeyPress::downKey : juce::KeyPress::upKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The pick, then the box's change notice, arrive through the message loop.
    if (!waitUntil ([&menu] { return menu == nullptr || !menu->isShowing(); }))
        return false;
    flushMessages();
    flushMessages();
    return true;
}

/** Replaces a text editor's content by typing, one key press per character. */
inline void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.selectAll();
    editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    for (auto character : text)
        editor.keyPressed (juce::KeyPress (0, juce::ModifierKeys(), character));
}

/** Paints a component into a PNG named after the state it shows, in the folder named by the
    environment variable HANDPAN_SNAPSHOTS; does nothing when the variable is not set, so that
    ordinary test runs write no files. */
inline void writeSnapshotIfAsked (juce::Component& component, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("HANDPAN_SNAPSHOTS", {});
    if (folder.isEmpty())
        return;

    const juce::File directory (folder);
    directory.createDirectory();
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 2.0f);
    auto file = directory.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}
} // namespace handpan::test
