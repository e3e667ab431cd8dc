#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace handpan::test
{
/** Puts a component on the screen as a real window. A bare X server has no window manager, so some
    of the window properties the framework sets name atoms that do not exist; a host or a desktop
    ignores those errors, while Xlib's default handler would end the test process. */
inline void showOnDesktop (juce::Component& component)
{
    static const bool tolerant = []
    {
        using Handler = int (*) (void*, void*);
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (tolerant);
    component.addToDesktop (0);
    component.setVisible (true);
}
} // namespace handpan::test
