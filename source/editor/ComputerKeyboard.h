#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace handpan
{
/** Plays the nine fields from the computer keys A S D F G H J K L, and the Gu from Z, the key
    below A: one strike when a key goes down (auto-repeat is ignored) and one release, with the
    note that was struck, when it comes up. [message thread] */
class ComputerKeyboard
{
public:
    explicit ComputerKeyboard (HandpanProcessor& processor);
    /** Releases every key still held, so that no field keeps sounding after the editor closes. */
    ~ComputerKeyboard();

    /** The field a key strikes (a = Ding 0 ... l = 8; Shift does not matter), or -1. */
    static int fieldFor (const juce::KeyPress& key);

    /** The key that strikes the Gu. */
    static constexpr char guKey = 'z';

    /** Strikes the key's field (or the Gu) unless its key is held already; false for keys that
        are not one of the ten letters. */
    bool keyDown (const juce::KeyPress& key);

    /** Releases every held key that is no longer down. */
    void releaseLiftedKeys();

    /** Releases every held key. A key released here while still down strikes again only after
        it has come up: the X server's auto-repeat of a key held while the keyboard went to
        another window must not strike it once more. */
    void releaseAll();

private:
    void release (int field);
    void releaseGu();

    HandpanProcessor& processor;
    std::array<bool, padCount> held {};
    std::array<int, padCount> heldNotes {};
    std::array<bool, padCount> waitingForLift {};
    bool guHeld = false, guWaitingForLift = false;
};
} // namespace handpan
