#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** What a window tells the window manager about the sizes it accepts, in logical pixels. */
struct SizeHints
{
    juce::Rectangle<int> minimum, maximum;
    juce::BorderSize<int> frame;   ///< taken off before the proportion applies
    int aspectWidth, aspectHeight; ///< the proportion of the size within the frame
};

/** Writes the hints to the window manager (the X11 size-hints property); nothing where the
    platform has none. [message thread] */
void announceSizeHints (juce::ComponentPeer& peer, const SizeHints& hints);
} // namespace handpan
