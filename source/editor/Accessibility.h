#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace handpan
{
/** A screen reader's view of one of the instrument's own components: its role, its title (the
    component's) and a value that it reads aloud but cannot set. [message thread] */
std::unique_ptr<juce::AccessibilityHandler> readOnlyHandler (juce::Component& component,
                                                             juce::AccessibilityRole role,
                                                             std::function<juce::String()> value);

/** Gives every framework control below root that has no title of its own one from what it shows:
    a button its text, a dial its caption, a list its name or heading, a text field its hint.
    [message thread] */
void titleControls (juce::Component& root);
} // namespace handpan
