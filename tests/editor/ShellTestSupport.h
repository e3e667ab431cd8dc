#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/HandpanEditor.h"
#include "support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace handpan::test
{

/** The first component below root of this type that shows the given text (button or label). */
template <typename Type>
Type* findByText (juce::Component& root, const juce::String& text)
{
    if (auto* typed = dynamic_cast<Type*> (&root))
    {
        if constexpr (std::is_base_of_v<juce::Button, Type>)
        {
            if (typed->getButtonText() == text)
                return typed;
        }
        else if (typed->getText() == text)
            return typed;
    }
    for (auto* child : root.getChildren())
        if (auto* found = findByText<Type> (*child, text))
            return found;
    return nullptr;
}

/** Sends real key events through the X server to one window with xdotool, as a user's keyboard
    would (the window's key state changes as with typed keys). Addressed to the window, so that tests
    running side by side on one display never type into each other's windows. */
inline void sendKeys (juce::Component& window, const juce::String& action, const juce::String& keys)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr) << "the component is not on the screen";
    const auto id = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    const auto command = "xdotool " + action + " --window " + id + " " + keys;
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
}

/** Runs the message loop until a timer at the editor's refresh rate has fired the given number
    of times: the editor's own refresh, due as often and started earlier, has then run too,
    however late a loaded machine runs the timers. */
inline void waitForRefreshes (int refreshes = 3)
{
    struct Ticks : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } ticks;
    ticks.startTimerHz (25);
    if (!waitUntil ([&ticks, refreshes] { return ticks.count >= refreshes; }))
        ADD_FAILURE() << "the editor's refresh did not run within 10 s";
}

/** The editor of a processor on temporary files, in a window of its own on the X display, with
    the keyboard focus. */
struct EditorOnScreen
{
    EditorOnScreen()
    {
        editor = std::make_unique<HandpanEditor> (rig.processor);
        editor->setTopLeftPosition (0, 0);
        showOnDesktop (*editor);
        editor->toFront (true);
        waitUntil ([this] { return editor->isShowing(); });
        editor->grabKeyboardFocus();
        // The window takes the keys on its first refresh once it shows: a test starts after it,
        // as the user does, so that it lands on nothing the test has opened or focused since.
        waitForRefreshes();
        takeCommands (rig.processor);
    }

    ~EditorOnScreen()
    {
        close();
        // A key a test left down stays down on the shared X server and would auto-repeat into
        // the next test's window.
        [[maybe_unused]] const auto lifted =
            std::system ("xdotool keyup a s d f g h j k l shift 2>/dev/null");
    }

    void keys (const juce::String& action, const juce::String& keyNames)
    {
        sendKeys (*editor, action, keyNames);
    }

    /** What a host does when the user closes the plug-in window. */
    void close()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    template <typename Type = juce::Component>
    Type& child (const juce::String& id)
    {
        auto* found = dynamic_cast<Type*> (findById (*editor, id));
        if (found == nullptr)
            throw std::runtime_error (("no component " + id).toStdString());
        return *found;
    }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    TestProcessor rig;
    HandpanProcessor& processor = rig.processor;
    std::unique_ptr<HandpanEditor> editor;
};
} // namespace handpan::test
