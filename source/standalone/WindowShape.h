#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace handpan
{
/** The editor size in the design's proportions that a requested size asks for: the side that
    moved most since the previous size sets the scale, which stays within the editor's limits. */
juce::Rectangle<int> proportionalEditorSize (juce::Rectangle<int> requested, juce::Rectangle<int> previous);

/** Keeps the standalone window in the design's proportions between the editor's smallest and
    largest size, and tells the window manager (its size hints: minimum, maximum, aspect), so that
    dragging an edge scales the design rather than opening empty bands beside it. A window manager
    that ignores the hints is followed by one correcting resize. [message thread] */
class WindowShape : private juce::ComponentListener
{
public:
    explicit WindowShape (juce::ResizableWindow& window);
    ~WindowShape() override;

    /** Writes the size hints now. The framework writes hints of its own only for windows with a
        native title bar, and overwrites them whenever the window moves, so they follow every move. */
    void announce();

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    juce::BorderSize<int> frame() const;

    juce::ResizableWindow& window;
    juce::Rectangle<int> lastEditorSize;
    bool correcting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowShape)
};
} // namespace handpan
