// The X11 headers define macros (None, Bool, Status) that clash with the framework's other
// modules, so this file includes nothing of the instrument but its own header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "standalone/SizeHints.h"

#include <cmath>

namespace handpan
{
void announceSizeHints (juce::ComponentPeer& peer, const SizeHints& wanted)
{
#if JUCE_LINUX || JUCE_BSD
    auto* x11 = juce::XWindowSystem::getInstance();
    if (x11 == nullptr || x11->getDisplay() == nullptr)
        return;

    // The callers think in logical pixels but X11 in physical ones: at scale 1.5 a width of 400
    // becomes 600. No size drops below 1.
    const auto scale = peer.getPlatformScaleFactor();
    auto physical = [scale] (int size) { return juce::jmax (1, (int) std::lround (size * scale)); };

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* symbols = juce::X11Symbols::getInstance();
    if (auto* hints = symbols->xAllocSizeHints())
    {
        // The window manager heeds only the fields whose flags are set here.
        hints->flags = PMinSize | PMaxSize | PAspect | PBaseSize;
        hints->min_width = physical (wanted.minimum.getWidth());
        hints->min_height = physical (wanted.minimum.getHeight());
        hints->max_width = physical (wanted.maximum.getWidth());
        hints->max_height = physical (wanted.maximum.getHeight());
        // The base size is subtracted before the aspect is tested, so the proportion holds for the
        // content and not for the framed window.
        hints->base_width = physical (wanted.frame.getLeftAndRight());
        hints->base_height = physical (wanted.frame.getTopAndBottom());
        // Equal lower and upper limits pin the ratio; being a ratio, it needs no scaling.
        hints->min_aspect.x = hints->max_aspect.x = wanted.aspectWidth;
        hints->min_aspect.y = hints->max_aspect.y = wanted.aspectHeight;
        // Xlib copies the values into the window's property, so the structure can be freed at
        // once.
        symbols->xSetWMNormalHints (x11->getDisplay(), (::Window) peer.getNativeHandle(), hints);
        symbols->xFree (hints);
    }
#else
    juce::ignoreUnused (peer, wanted);
#endif
}
} // namespace handpan
