#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The pan picture with its nine tone fields, played with the mouse: a click strikes the field
    under the pointer, louder the lower in the field it lands, and a drag rolls from field to field.
    Shift-, Alt- and Ctrl-clicks (Cmd on a Mac) strike with a slap, a ghost touch and a muted
    stroke, leaving the technique chosen for the other strikes as it is.
    Each field glows with its pad level and carries a label with its computer key and note.
    Everything runs on the message thread. */
class PanSurface : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PanSurface (HandpanProcessor& processor);

    /** Where the picture is drawn, in component coordinates. */
    static inline const juce::Rectangle<float> photographBounds { 63.0f, 42.0f, 500.0f, 500.0f };

    static juce::Point<float> centre (int field);
    /** The field's rotated ellipse. */
    static juce::Path outline (int field);
    /** The field under a point, -1 for none; where fields overlap the lower number (the Ding) wins. */
    static int hit (juce::Point<float> point);
    /** The technique a click with these modifiers strikes: Command::parameterTechnique without one. */
    static int techniqueFor (const juce::ModifierKeys& modifiers);
    /** The area that a change of one field's glow or label repaints. */
    static juce::Rectangle<int> fieldArea (int field);

    /** Moves the mouse's strike to a field (-1 = none) entered at height y. */
    void play (int field, float y);
    /** Repaints one field's glow and label. */
    void repaintField (int field);
    /** The heading's right-hand text: the chord in Chord keys mode, else the tuning and transpose. */
    juce::String subtitle() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void paint (juce::Graphics& g) override;

private:
    void send (Command::Type type, int pad, int note, float velocity, int pitch);
    void paintField (juce::Graphics& g, int field);
    void paintGlow (juce::Graphics& g, int field, float level);

    HandpanProcessor& processor;
    juce::Image photograph;
    juce::String caption;
    int pressedField = -1;
    int heldNote = -1;
    int hoveredField = -1;
    int strokeTechnique = Command::parameterTechnique; ///< of the click being played

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanSurface)
};
} // namespace handpan
