#pragma once

#include "editor/ComputerKeyboard.h"
#include "editor/EditHistory.h"
#include "editor/EditorCanvas.h"
#include "editor/EffectsPanel.h"
#include "editor/HandpanLook.h"
#include "editor/HarmonyPanel.h"
#include "editor/InstrumentAbout.h"
#include "editor/KeysToInstrument.h"
#include "editor/MasterMeter.h"
#include "editor/PanSurface.h"
#include "editor/PerformanceCard.h"
#include "editor/PianoStrip.h"
#include "editor/PresetBar.h"
#include "editor/StatusLine.h"
#include "editor/TechniquePanel.h"
#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace handpan
{
/** The plug-in window: the fixed 1180 x 960 design scaled, centred and letter-boxed within any
    window from 885 x 720 to 1770 x 1440. It plays the fields from the computer keyboard and keeps
    the display in step with the audio thread 25 times a second. [message thread] */
class HandpanEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int minWidth = 885, minHeight = 720, maxWidth = 1770, maxHeight = 1440;

    explicit HandpanEditor (HandpanProcessor& processor);
    ~HandpanEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    /** A key that goes up while another window has the keyboard never reaches the editor, so held
        keys are released as soon as the keyboard leaves the editor. */
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** Undo and redo of the user's edits (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y). */
    EditHistory& editHistory() noexcept { return history; }

private:
    void timerCallback() override;
    /** The display's frame clock: once it runs, it drives the refresh and the timer stops, so that
        an idle window wakes the computer no more often than the display already does. */
    void displayFrame();
    /** The 25 Hz refresh: the display in step with the audio thread and the processor. */
    void tick();
    void refreshSurface();
    void takeFocusOnceShown();
    void showPhraseState();

    HandpanProcessor& processor;
    EditHistory history { processor };
    HandpanLook look;
    EditorCanvas canvas;
    PerformanceCard card { processor };
    MasterMeter meter;
    StatusLine statusLine { processor };
    PanSurface panSurface { processor };
    TechniquePanel techniquePanel { processor };
    PianoStrip pianoStrip { processor };
    EffectsPanel effectsPanel { processor };
    PresetBar presetBar { processor };
    HarmonyPanel harmonyPanel { processor };
    kelvo::InstrumentAbout about { gold, "Acoustic Handpan" };
    juce::TextButton playPhrase { "Play phrase" }, stop { "Stop" };

    // What the display last showed, so that each tick repaints only what changed.
    std::array<int, padCount> shownLevels {}, shownNotes {};
    std::array<int, padCount> shownTuning {};
    FieldCents shownCents {};
    int shownTranspose = -100;
    juce::String shownTuningName;
    int shownChordMode = -1, shownMapping = -1, shownBaseKey = -1, shownChordKey = -1, shownChordRoot = -1,
        shownChordQuality = -1;

    ComputerKeyboard keyboard { processor };
    KeysToInstrument keysToInstrument { *this };
    juce::TooltipWindow tooltips { this, 600 };
    bool focusTaken = false;
    double lastTick = 0.0;
    juce::VBlankAttachment frameClock { this, [this] { displayFrame(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HandpanEditor)
};
} // namespace handpan
