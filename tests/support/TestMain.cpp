#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
/** The editor tests share one X server without a window manager and run in parallel, so a request
    can name a window another test process has just closed. A host or a desktop shrugs such errors
    off, while Xlib's default handler would end the test process; the framework installs a
    forgiving handler only inside its own applications. */
void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace

// Every test runs with the framework initialised and a message manager on the main thread,
// as inside a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
