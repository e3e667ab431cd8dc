// The tests' private X server runs no window manager, so the atoms a window manager would have
// created do not exist yet. The framework looks up WM_PROTOCOLS and its kin "if they exist" once, when it
// opens the display, and then sets a property of that name on every new window: with no such
// atom the server rejects the request and the test process dies. Creating the atoms before the
// framework opens the display lets tests put windows (dialogs, menus, panels) on the screen. The
// connection stays open for the life of the process: a server with no clients left resets and
// forgets its atoms.

#include <dlfcn.h>
#include <initializer_list>

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));

        if (open != nullptr && intern != nullptr)
            if (auto* display = open (nullptr))
            {
                for (const auto* name :
                     { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                       "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                       "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
                    intern (display, name, 0);
            }
    }
};

const WindowManagerAtoms atoms;
} // namespace
