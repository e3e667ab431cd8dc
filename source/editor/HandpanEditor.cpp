#include "editor/HandpanEditor.h"

#include "editor/Accessibility.h"
#include "editor/Dialogs.h"

#include <cmath>

namespace handpan
{
namespace
{
constexpr double tickMilliseconds = 40.0; // 25 refreshes a second
} // namespace

HandpanEditor::HandpanEditor (HandpanProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setWantsKeyboardFocus (true);

    addAndMakeVisible (canvas);
    canvas.setComponentID ("canvas");
    canvas.setSize (EditorCanvas::width, EditorCanvas::height);

    // Children in the order they stack, later ones on top.
    canvas.addAndMakeVisible (panSurface);
    panSurface.setBounds (24, 105, 626, 584);
    // In the pan card's lower left corner, beside the pan.
    canvas.addAndMakeVisible (techniquePanel);
    techniquePanel.setBounds (38, 578, TechniquePanel::width, TechniquePanel::height);
    panSurface.setWantsKeyboardFocus (true);
    canvas.addAndMakeVisible (card);
    card.setBounds (PerformanceCard::x, PerformanceCard::y, PerformanceCard::width, PerformanceCard::height);
    canvas.addAndMakeVisible (effectsPanel);
    effectsPanel.setBounds (670, 363, EffectsPanel::width, EffectsPanel::height);
    canvas.addAndMakeVisible (pianoStrip);
    pianoStrip.setTooltip (
        "Keys with a dot strike a tone field; the name under such a key is the note it plays.");
    pianoStrip.setBounds (24, 885, 1132, 54);
    canvas.addAndMakeVisible (presetBar);
    presetBar.setEditHistory (&history);
    presetBar.setBounds (494, 14, 482, 66);
    canvas.addAndMakeVisible (playPhrase);
    playPhrase.setBounds (342, 40, 132, 32);
    playPhrase.setComponentID ("audition-phrase");
    playPhrase.setTooltip ("Play a sixteen-strike phrase at the host tempo, or the standalone tempo.");
    playPhrase.onClick = [this] { processor.enqueue ({ Command::phraseStart, 0, -1, 0.8f, -1 }); };
    playPhrase.setTitle ("Play phrase");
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
    meter.setComponentID ("master-meter");
    meter.setTitle ("Master level");
    meter.setTooltip ("Master output: the peak level in dBFS (decibels below digital full scale). The bar "
                      "spans -48 dBFS to 0 dBFS.");
    meter.setBounds (MasterMeter::x, MasterMeter::y, MasterMeter::width, MasterMeter::height);
    canvas.addAndMakeVisible (about.getOpenButton());
    about.getOpenButton().setBounds (231, 40, 90, 32);
    canvas.addChildComponent (about);
    about.setBounds (canvas.getLocalBounds());

    // Tab walks the window as it reads: the header from left to right, then the cards.
    int focusOrder = 0;
    for (auto* part : std::initializer_list<juce::Component*> {
             &about.getOpenButton(), &playPhrase, &presetBar, &stop, &panSurface, &techniquePanel, &card,
             &effectsPanel, &harmonyPanel, &pianoStrip })
        part->setExplicitFocusOrder (++focusOrder);
    titleControls (canvas);

    // Installed once every child is in place, so that each control takes the look's colours.
    setLookAndFeel (&look);
    card.showPerformance (processor.performancePage());

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // Hosts and the window's own corner scale the design; no empty bands open beside it.
    getConstrainer()->setFixedAspectRatio ((double) EditorCanvas::width / EditorCanvas::height);
    setSize (EditorCanvas::width, EditorCanvas::height);

    tick();
    // Until the window is on a display whose frames can drive the refresh.
    startTimer ((int) tickMilliseconds);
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
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (key.getModifiers().isCommandDown() && letter == 'F')
    {
        presetBar.getNavigator().show();
        return true;
    }
    // A focused text field takes these keys first, for its own text.
    if (key.getModifiers().isCommandDown() && (letter == 'Z' || letter == 'Y'))
    {
        if (letter == 'Y' || key.getModifiers().isShiftDown())
            history.redo();
        else
            history.undo();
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
    tick();
}

void HandpanEditor::displayFrame()
{
    stopTimer();
    // Frames come at the display's rate; the refresh keeps its own, about every 40 ms.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastTick < tickMilliseconds - 6.0)
        return;
    tick();
}

void HandpanEditor::tick()
{
    lastTick = juce::Time::getMillisecondCounterHiRes();
    card.refresh();
    takeFocusOnceShown();
    // A key lifted while another window had the keyboard is seen here, so that it strikes again.
    keyboard.releaseLiftedKeys();

    if (!isShowing() && getPeer() != nullptr)
        return;

    refreshSurface();
    effectsPanel.refresh();
    harmonyPanel.refresh();
    meter.showLevel (processor.outputLevel());
    meter.showReduction (processor.limiterReduction());
    showPhraseState();
}

void HandpanEditor::showPhraseState()
{
    const bool playing = processor.phrasePlaying();
    if (playPhrase.getToggleState() == playing)
        return;
    playPhrase.setToggleState (playing, juce::dontSendNotification);
    playPhrase.setButtonText (playing ? "Playing phrase" : "Play phrase");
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
    // A dialog that opened over the window before this keeps the keys it was given.
    if (!hasKeyboardFocus (true) && !isCurrentlyBlockedByAnotherModalComponent())
        grabKeyboardFocus();

    // Reported once the window is up, so that the message sits over the instrument it concerns.
    if (const auto problem = processor.takeTuningsProblem(); problem.isNotEmpty())
        dialogs::warn (*this, "Custom tunings were not loaded", problem);
}

juce::AudioProcessorEditor* HandpanProcessor::createEditor()
{
    return new HandpanEditor (*this);
}
} // namespace handpan
