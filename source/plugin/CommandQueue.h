#pragma once

#include "plugin/Command.h"

#include <juce_core/juce_core.h>

#include <array>

namespace handpan
{
/** The editor's playing actions on their way to the audio thread: one producer (the message
    thread), one consumer (the audio thread), fixed slots, no allocation and no lock. */
class CommandQueue
{
public:
    static constexpr int slots = 128;

    /** Appends one command; false when every slot is taken. [message thread] */
    bool push (const Command& command)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return false;

        commands[(size_t) (size1 > 0 ? start1 : start2)] = command;
        fifo.finishedWrite (1);
        return true;
    }

    /** Hands every waiting command to visit, oldest first, and frees their slots. [audio thread] */
    template <typename Visit>
    void drain (Visit&& visit)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (slots, start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            visit (commands[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            visit (commands[(size_t) (start2 + i)]);
        fifo.finishedRead (size1 + size2);
    }

    /** Drops every waiting command. [audio thread] */
    void discard() { fifo.finishedRead (juce::jmin (slots, fifo.getNumReady())); }

    /** The number of commands waiting. [any thread] */
    int pending() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { slots };
    std::array<Command, slots> commands {};
};
} // namespace handpan
