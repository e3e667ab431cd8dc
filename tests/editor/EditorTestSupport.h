#pragma once

#include "support/ProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace handpan::test
{
/** Every command the editor has queued since the last call, oldest first (no audio thread runs in
    editor tests, so the test may drain the queue itself). */
inline std::vector<Command> takeCommands (HandpanProcessor& processor)
{
    std::vector<Command> taken;
    processor.commandQueue().drain ([&] (const Command& command) { taken.push_back (command); });
    return taken;
}

/** A mouse event at a point in the component's own coordinates, from the desktop's main mouse
    source, as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, modifiers, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             clicks, false);
}

/** Any component below root with this component ID (the editor nests its parts in the canvas and
    the performance card). */
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

/** Runs the message loop for a while so that timers, asynchronous updates and callbacks fire. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until every message posted so far has been delivered (they arrive in
    order), however slowly a crowded machine delivers them. */
inline void flushMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (!*delivered && juce::Time::getMillisecondCounter() < giveUp)
        pumpMessages (2);
    if (!*delivered)
        ADD_FAILURE() << "the message loop did not deliver within 10 s";
}

/** Runs the message loop until the condition holds, however slowly a loaded machine runs the
    timers, windows and callbacks it waits for; false when it still does not after ten seconds. */
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = 10000)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        pumpMessages (5);
    }
    return true;
}
} // namespace handpan::test
