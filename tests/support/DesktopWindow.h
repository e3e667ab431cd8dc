#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan::test
{
/** Puts a component on the screen as a real window, as a host shows an editor. */
inline void showOnDesktop (juce::Component& component)
{
    component.addToDesktop (0);
    component.setVisible (true);
}
} // namespace handpan::test
