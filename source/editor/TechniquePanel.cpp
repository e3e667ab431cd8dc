/*
 * Connects two controls to the processor by different routes. The chooser is tied to a parameter
 * through an attachment, while the Gu button queues a strike command when pressed and a release
 * command when let go, with guDown linking the two.
 */
#include "editor/TechniquePanel.h"

#include "engine/Technique.h"

namespace handpan
{
namespace
{
const juce::Rectangle<int> chooserArea { 0, 0, TechniquePanel::width, 27 };
const juce::Rectangle<int> guArea { 0, 34, TechniquePanel::width, 28 };
} // namespace

TechniquePanel::TechniquePanel (HandpanProcessor& p) : processor (p)
{
    setComponentID ("technique-panel");
    addAndMakeVisible (techniqueBox);
    techniqueBox.setComponentID ("technique-chooser");
    techniqueBox.setBounds (chooserArea);
    // Ids start at 1 because a combo box uses 0 for no selection.
    for (int t = 0; t < techniqueCount; ++t)
        techniqueBox.addItem (techniqueNames[(size_t) t], t + 1);
    techniqueBox.setTitle ("Technique");
    techniqueBox.setTooltip ("How the mouse, the computer keys, chords and arpeggios strike the fields. "
                             "Shift-click a field for a slap, Alt-click for a ghost touch, Ctrl-click for a "
                             "muted stroke without changing this choice. MIDI keys C1 to F#1 choose per "
                             "channel.");
    // The attachment sets the box from the parameter as soon as it is made, so the items must
    // already be there.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.state(), "technique", techniqueBox);

    addAndMakeVisible (gu);
    gu.setComponentID ("gu-button");
    gu.setBounds (guArea);
    gu.setTooltip ("Strike the Gu, the low tone of the bottom port, at the shell's own pitch. Key: Z.");
    // Struck when pressed, released when let go, like a held key.
    gu.setTriggeredOnMouseDown (true);
    gu.onClick = [this]
    {
        guDown = true;
        processor.enqueue ({ Command::guStrike, 0, -1, 0.8f, -1 });
    };
    gu.onStateChange = [this]
    {
        // Hover changes arrive here too. The flag lets a release through only after a strike, and
        // clearing it keeps later changes from sending another.
        if (guDown && gu.getState() != juce::Button::buttonDown)
        {
            guDown = false;
            processor.enqueue ({ Command::guRelease, 0, -1, 0.8f, -1 });
        }
    };
}
} // namespace handpan
