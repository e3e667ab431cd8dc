/*
 * Turns key presses into strike and release commands for the processor, keeping for each field and
 * for the Gu whether its key is held or must first be lifted. keyDown strikes and marks the key
 * held; releaseLiftedKeys polls the real key state and releases what has come up; releaseAll
 * releases everything and blocks those keys until the poll sees them up. Releases are sent only
 * for held keys, so each one answers an earlier strike. Nothing here listens for key changes, so
 * the owner has to call releaseLiftedKeys.
 */
#include "editor/ComputerKeyboard.h"

#include "editor/ToneFields.h"

#include <cstring>

namespace handpan
{
ComputerKeyboard::ComputerKeyboard (HandpanProcessor& p) : processor (p) {}

ComputerKeyboard::~ComputerKeyboard()
{
    releaseAll();
}

int ComputerKeyboard::fieldFor (const juce::KeyPress& key)
{
    const auto character = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    // Zero must not reach strchr, which would match the string's terminator and give an index past
    // the last key.
    if (character <= 0 || character > 127)
        return -1;
    const auto* found = std::strchr (computerKeys, (int) character);
    return found != nullptr ? (int) (found - computerKeys) : -1;
}

bool ComputerKeyboard::keyDown (const juce::KeyPress& key)
{
    // Ctrl+Z and Alt+Z belong to the editor's commands, not to the Gu.
    const auto commandKey = key.getModifiers().isCommandDown() || key.getModifiers().isAltDown();
    if (!commandKey &&
        juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) == (juce::juce_wchar) guKey)
    {
        if (!guHeld && !guWaitingForLift)
        {
            guHeld = true;
            processor.enqueue ({ Command::guStrike, 0, -1, 0.8f, -1 });
        }
        return true;
    }

    const auto field = fieldFor (key);
    if (field < 0)
        return false;

    if (waitingForLift[(size_t) field])
        return true;
    if (!held[(size_t) field])
    {
        held[(size_t) field] = true;
        const auto note = processor.padNote (field);
        // Kept for the release, since padNote may give another note by the time the key comes up.
        heldNotes[(size_t) field] = note;
        processor.enqueue ({ Command::padStrike, field, note, 0.8f, note });
    }
    return true;
}

void ComputerKeyboard::releaseLiftedKeys()
{
    if (!juce::KeyPress::isKeyCurrentlyDown (
            (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) guKey)))
    {
        guWaitingForLift = false;
        if (guHeld)
            releaseGu();
    }
    for (int field = 0; field < padCount; ++field)
    {
        const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) computerKeys[field]);
        if (juce::KeyPress::isKeyCurrentlyDown ((int) letter))
            continue;
        // The block ends only here, once the key is seen up; its next press is a new strike.
        waitingForLift[(size_t) field] = false;
        if (held[(size_t) field])
            release (field);
    }
}

void ComputerKeyboard::releaseAll()
{
    if (guHeld)
    {
        releaseGu();
        guWaitingForLift = true;
    }
    for (int field = 0; field < padCount; ++field)
        if (held[(size_t) field])
        {
            release (field);
            waitingForLift[(size_t) field] = true;
        }
}

void ComputerKeyboard::releaseGu()
{
    guHeld = false;
    processor.enqueue ({ Command::guRelease, 0, -1, 0.8f, -1 });
}

void ComputerKeyboard::release (int field)
{
    held[(size_t) field] = false;
    processor.enqueue ({ Command::keyRelease, field, heldNotes[(size_t) field], 0.8f, -1 });
}
} // namespace handpan
