/*
 * Keeps a resizable window at the proportion of the editor canvas. The size limits and the ratio
 * are announced to the window manager, and a resize that still arrives out of proportion is
 * corrected afterwards by a posted resize. The last accepted editor size is remembered to tell
 * which edge the user moved.
 */
#include "standalone/WindowShape.h"

#include "editor/EditorCanvas.h"
#include "editor/HandpanEditor.h"
#include "standalone/SizeHints.h"

#include <cmath>

namespace handpan
{
juce::Rectangle<int> proportionalEditorSize (juce::Rectangle<int> requested, juce::Rectangle<int> previous)
{
    const auto widthScale = (double) requested.getWidth() / EditorCanvas::width;
    const auto heightScale = (double) requested.getHeight() / EditorCanvas::height;
    // Compares the changes relative to the design size, cross-multiplied to stay in integers. On a
    // 1000 by 500 canvas, 30 wider and 20 higher gives 15000 against 20000, so the height leads; a
    // tie goes to the width.
    const bool widthMoved = std::abs (requested.getWidth() - previous.getWidth()) * EditorCanvas::height >=
                            std::abs (requested.getHeight() - previous.getHeight()) * EditorCanvas::width;
    // Both sides come from one clamped scale, so the limits cannot distort the proportion.
    const auto scale = juce::jlimit ((double) HandpanEditor::minWidth / EditorCanvas::width,
                                     (double) HandpanEditor::maxWidth / EditorCanvas::width,
                                     widthMoved ? widthScale : heightScale);
    return { (int) std::lround (EditorCanvas::width * scale),
             (int) std::lround (EditorCanvas::height * scale) };
}

WindowShape::WindowShape (juce::ResizableWindow& w) : window (w)
{
    window.addComponentListener (this);
    lastEditorSize = frame().subtractedFrom (window.getLocalBounds()).withZeroOrigin();
    announce();
}

WindowShape::~WindowShape()
{
    window.removeComponentListener (this);
}

juce::BorderSize<int> WindowShape::frame() const
{
    return window.getContentComponentBorder();
}

void WindowShape::announce()
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    const auto border = frame();
    announceSizeHints (
        *peer, { border.addedTo (juce::Rectangle<int> (HandpanEditor::minWidth, HandpanEditor::minHeight)),
                 border.addedTo (juce::Rectangle<int> (HandpanEditor::maxWidth, HandpanEditor::maxHeight)),
                 border, EditorCanvas::width, EditorCanvas::height });
}

void WindowShape::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Repeated on moves too, since the hints depend on the peer and its scale factor.
    announce();
    if (!wasResized || correcting)
        return;

    const auto border = frame();
    const auto editorSize = border.subtractedFrom (window.getLocalBounds()).withZeroOrigin();
    const auto wanted = proportionalEditorSize (editorSize, lastEditorSize);
    // Stored even when no correction follows, as the base for judging the next resize.
    lastEditorSize = wanted;
    // Rounding to whole pixels can be off by one; correcting that would cause needless resizes.
    if (std::abs (wanted.getWidth() - editorSize.getWidth()) <= 1 &&
        std::abs (wanted.getHeight() - editorSize.getHeight()) <= 1)
        return;

    // After the window manager's resize has settled, one resize of our own restores the proportion.
    juce::Component::SafePointer<juce::ResizableWindow> safeWindow (&window);
    const auto size = border.addedTo (wanted);
    juce::MessageManager::callAsync (
        [this, safeWindow, size]
        {
            if (safeWindow == nullptr)
                return;
            // Marks the resize as our own, so the notification it triggers does not start another
            // correction.
            correcting = true;
            safeWindow->setSize (size.getWidth(), size.getHeight());
            correcting = false;
        });
}
} // namespace handpan
