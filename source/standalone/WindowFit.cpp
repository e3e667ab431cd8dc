/*
 * Chooses the editor's opening size from the screen area left inside the window frame, preferring
 * a remembered size that lies within all limits.
 */
#include "standalone/WindowFit.h"

#include "editor/EditorCanvas.h"
#include "editor/HandpanEditor.h"

namespace handpan
{
juce::Rectangle<int> fittedEditorSize (juce::Rectangle<int> screen, juce::BorderSize<int> frame,
                                       int rememberedWidth, int rememberedHeight)
{
    const auto roomWidth = screen.getWidth() - frame.getLeftAndRight();
    const auto roomHeight = screen.getHeight() - frame.getTopAndBottom();
    if (rememberedWidth >= HandpanEditor::minWidth && rememberedHeight >= HandpanEditor::minHeight &&
        rememberedWidth <= juce::jmin (roomWidth, HandpanEditor::maxWidth) &&
        rememberedHeight <= juce::jmin (roomHeight, HandpanEditor::maxHeight))
        return { rememberedWidth, rememberedHeight };

    // The tighter direction decides: room for half the design width and three quarters of its
    // height gives 0.5.
    const auto scale = juce::jmin (1.0, (double) roomWidth / EditorCanvas::width,
                                   (double) roomHeight / EditorCanvas::height);
    // Rounding down stays within the room; on a very small screen the minimum wins over fitting.
    return { juce::jmax (HandpanEditor::minWidth, (int) std::floor (EditorCanvas::width * scale)),
             juce::jmax (HandpanEditor::minHeight, (int) std::floor (EditorCanvas::height * scale)) };
}
} // namespace handpan
