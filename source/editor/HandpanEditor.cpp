#include "editor/HandpanEditor.h"

#include <cmath>

namespace handpan
{
HandpanEditor::HandpanEditor (HandpanProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setWantsKeyboardFocus (true);

    addAndMakeVisible (canvas);
    canvas.setSize (EditorCanvas::width, EditorCanvas::height);

    // Children in the order they stack, later ones on top.
    canvas.addAndMakeVisible (panSurface);
    panSurface.setBounds (24, 105, 626, 584);
    panSurface.setWantsKeyboardFocus (true);
    canvas.addAndMakeVisible (card);
    card.setBounds (PerformanceCard::x, PerformanceCard::y, PerformanceCard::width, PerformanceCard::height);
    canvas.addAndMakeVisible (effectsPanel);
    effectsPanel.setBounds (678, 363, 470, 326);
    canvas.addAndMakeVisible (pianoStrip);
    pianoStrip.setBounds (24, 885, 1132, 54);
    canvas.addAndMakeVisible (presetBar);
    presetBar.setBounds (494, 14, 482, 66);
    canvas.addAndMakeVisible (playPhrase);
    playPhrase.setBounds (342, 40, 132, 32);
    playPhrase.setComponentID ("audition-phrase");
    playPhrase.setTooltip ("Play a sixteen-strike phrase at the host tempo, or the standalone tempo.");
    playPhrase.onClick = [this] { processor.enqueue ({ Command::phraseStart, 0, -1, 0.8f, -1 }); };
    canvas.addAndMakeVisible (stop);
    stop.setBounds (994, 40, 72, 32);
    stop.setComponentID ("panic");
    stop.setTooltip ("Stop all voices, the phrase and effect tails. Escape also stops.");
    stop.onClick = [this] { processor.enqueue ({ Command::panic, 0, -1, 0.8f, -1 }); };
    canvas.addAndMakeVisible (harmonyPanel);
    harmonyPanel.setBounds (24, 705, 1132, 146);
    canvas.addAndMakeVisible (statusLine);
    statusLine.setBounds (StatusLine::x, StatusLine::y, StatusLine::width, StatusLine::height);
    canvas.addAndMakeVisible (meter);
    meter.setBounds (MasterMeter::x, MasterMeter::y, MasterMeter::width, MasterMeter::height);
    canvas.addAndMakeVisible (about.getOpenButton());
    about.getOpenButton().setBounds (231, 40, 90, 32);
    canvas.addChildComponent (about);
    about.setBounds (canvas.getLocalBounds());

    // Installed once every child is in place, so that each control takes the look's colours.
    setLookAndFeel (&look);
    card.showPerformance (processor.performancePage());

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (EditorCanvas::width, EditorCanvas::height);

    timerCallback();
    startTimerHz (25);
}

HandpanEditor::~HandpanEditor()
{
    stopTimer();
    keyboard.releaseAll();
    setLookAndFeel (nullptr);
}

void HandpanEditor::resized()
{
    // The whole design, as large as fits, centred: the rest is letter-box.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (w / (float) EditorCanvas::width, h / (float) EditorCanvas::height);
    canvas.setTransform (juce::AffineTransform::scale (s).translated (
        (w - (float) EditorCanvas::width * s) / 2.0f, (h - (float) EditorCanvas::height * s) / 2.0f));
}

void HandpanEditor::paint (juce::Graphics& g)
{
    // The letter-box colour; the canvas draws the design on top of it.
    g.fillAll (juce::Colour (0xff10191c));
}

bool HandpanEditor::keyPressed (const juce::KeyPress& key)
{
    if (about.isVisible())
    {
        if (key == juce::KeyPress::escapeKey)
            about.close();
        // Tab still moves the focus between the overlay's own buttons.
        return key != juce::KeyPress::tabKey;
    }

    // Linux reports Ctrl+F with the key code 'f', other systems with 'F'.
    if (key.getModifiers().isCommandDown() &&
        juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'F')
    {
        presetBar.getNavigator().show();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        processor.enqueue ({ Command::panic, 0, -1, 0.8f, -1 });
        return true;
    }
    if (key == juce::KeyPress::spaceKey)
    {
        processor.enqueue ({ Command::phraseStart, 0, -1, 0.8f, -1 });
        return true;
    }
    return keyboard.keyDown (key);
}

bool HandpanEditor::keyStateChanged (bool)
{
    keyboard.releaseLiftedKeys();
    return false;
}

void HandpanEditor::focusLost (FocusChangeType)
{
    if (!hasKeyboardFocus (true))
        keyboard.releaseAll();
}

void HandpanEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    focusLost (cause);
}

void HandpanEditor::timerCallback()
{
    card.refresh();
    takeFocusOnceShown();
    // A key lifted while another window had the keyboard is seen here, so that it strikes again.
    keyboard.releaseLiftedKeys();

    if (!isShowing() && getPeer() != nullptr)
        return;

    refreshSurface();
    meter.showLevel (processor.outputLevel());
}

void HandpanEditor::refreshSurface()
{
    const auto settings = processor.playingSettings();
    const auto tuningName = processor.tuningName();
    const auto chord = processor.selectedChord();
    const int chordMode = processor.value ("midiPlay") > 0.5f ? 1 : 0;
    const auto chordKey = processor.currentChordKey();

    bool statusDirty = false;
    if (settings.notes != shownTuning || settings.cents != shownCents ||
        settings.transpose != shownTranspose || tuningName != shownTuningName || chordMode != shownChordMode)
    {
        panSurface.repaint();
        statusDirty = true;
    }
    else
    {
        statusDirty =
            settings.mapping != shownMapping || settings.baseKey != shownBaseKey || chordKey != shownChordKey;
        if (chordMode == 1 && (chord.root != shownChordRoot || chord.quality != shownChordQuality))
            panSurface.repaint();
    }
    if (statusDirty)
        statusLine.repaint();

    shownTuning = settings.notes;
    shownCents = settings.cents;
    shownTranspose = settings.transpose;
    shownTuningName = tuningName;
    shownChordMode = chordMode;
    shownMapping = settings.mapping;
    shownBaseKey = settings.baseKey;
    shownChordKey = chordKey;
    shownChordRoot = chord.root;
    shownChordQuality = chord.quality;

    bool keysDirty = statusDirty;
    for (int field = 0; field < padCount; ++field)
    {
        const auto level = (int) std::lround (processor.padLevel (field) * 100.0f);
        const auto note = processor.soundingNote (field);
        if (level != shownLevels[(size_t) field] || note != shownNotes[(size_t) field])
        {
            shownLevels[(size_t) field] = level;
            shownNotes[(size_t) field] = note;
            panSurface.repaintField (field);
            keysDirty = true;
        }
    }
    if (keysDirty)
        pianoStrip.repaint();
}

void HandpanEditor::takeFocusOnceShown()
{
    // Once the window is up, the computer keys play at once without a click first.
    if (focusTaken || !isShowing())
        return;
    focusTaken = true;
    if (!hasKeyboardFocus (true))
        grabKeyboardFocus();
}

juce::AudioProcessorEditor* HandpanProcessor::createEditor()
{
    return new HandpanEditor (*this);
}
} // namespace handpan
