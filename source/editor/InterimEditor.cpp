/*
 * Lays out the pan, the strip and the about card once in fixed design coordinates and lets a
 * single transform on the canvas fit them to the window. After that a timer drives the display:
 * each tick asks the processor for its current state, compares it with what was last shown and
 * repaints just the parts that differ.
 */
#include "editor/InterimEditor.h"

namespace handpan
{
namespace
{
constexpr int designWidth = 1180;
constexpr int designHeight = 960;
const juce::Rectangle<int> panArea { 24, 105, 626, 584 };
const juce::Rectangle<int> stripArea { 24, 885, 1132, 54 };
const juce::Rectangle<int> aboutButtonArea { 231, 40, 90, 32 };
const juce::Colour letterBox { 0xff10191c };
} // namespace

InterimEditor::InterimEditor (HandpanProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), pan (p), strip (p), about (gold, "Acoustic Handpan")
{
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);
    pan.setWantsKeyboardFocus (true);

    addAndMakeVisible (canvas);
    canvas.setSize (designWidth, designHeight);
    canvas.addAndMakeVisible (pan);
    pan.setBounds (panArea);
    canvas.addAndMakeVisible (strip);
    strip.setBounds (stripArea);
    canvas.addAndMakeVisible (about.getOpenButton());
    about.getOpenButton().setBounds (aboutButtonArea);
    // Added without being made visible: an overlay shown here would not be modal, and its open()
    // would return at once because it takes visible for open.
    canvas.addChildComponent (about);
    about.setBounds (canvas.getLocalBounds());

    setResizable (true, true);
    setResizeLimits (designWidth * 3 / 4, designHeight * 3 / 4, designWidth * 3 / 2, designHeight * 3 / 2);
    setSize (designWidth, designHeight);
    // Fills the remembered state right away instead of waiting 40 ms for the first tick.
    timerCallback();
    startTimerHz (25);
}

InterimEditor::~InterimEditor()
{
    stopTimer();
    // The look is a member and is destroyed before the base class, which must not be left pointing
    // at it.
    setLookAndFeel (nullptr);
}

void InterimEditor::paint (juce::Graphics& g)
{
    g.fillAll (letterBox);
    // The background is filled before this, in window coordinates, so that it also covers the
    // margins; the titles after it scale with the canvas.
    g.addTransform (canvas.getTransform());
    g.setColour (gold);
    g.setFont (font (12.0f, true));
    g.drawText ("KELVO AUDIO", 26, 15, 400, 22, juce::Justification::centredLeft);
    g.setColour (ink);
    g.setFont (font (39.0f, true));
    g.drawText ("Handpan", 24, 33, 420, 46, juce::Justification::centredLeft);
}

void InterimEditor::resized()
{
    // The smaller ratio wins, so the whole canvas fits. A window of 1770 x 960 gives min(1.5, 1) =
    // 1 and a margin of 295 left and right.
    const auto scale =
        juce::jmin ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight);
    canvas.setTransform (juce::AffineTransform::scale (scale).translated (
        ((float) getWidth() - (float) designWidth * scale) / 2.0f,
        ((float) getHeight() - (float) designHeight * scale) / 2.0f));
}

void InterimEditor::timerCallback()
{
    const auto settings = processor.playingSettings();
    const auto chord = processor.selectedChord();
    juce::String panKey;
    // The spaces keep neighbouring numbers apart; without them 1, 23 and 12, 3 would give the same
    // key.
    for (auto note : settings.notes)
        panKey << note << ' ';
    panKey << settings.transpose << ' ' << settings.mapping << ' ' << settings.baseKey << ' '
           << processor.value ("midiPlay") << ' ' << chord.root << ' ' << chord.quality << ' '
           << processor.currentChordKey() << ' ' << processor.tuningName();
    bool stripDirty = panKey != shownPanKey;
    if (stripDirty)
    {
        shownPanKey = panKey;
        pan.repaint();
    }

    for (int field = 0; field < padCount; ++field)
    {
        // Whole percents are compared, so a drift from 0.504 to 0.496, both 50, costs no repaint.
        const auto level = juce::roundToInt (processor.padLevel (field) * 100.0f);
        const auto note = processor.soundingNote (field);
        if (level == shownLevels[(size_t) field] && note == shownNotes[(size_t) field])
            continue;
        shownLevels[(size_t) field] = level;
        shownNotes[(size_t) field] = note;
        pan.repaintField (field);
        stripDirty = true;
    }
    if (stripDirty)
        strip.repaint();
}
} // namespace handpan
