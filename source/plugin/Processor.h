#pragma once

#include "effects/FxModel.h"
#include "effects/StudioEffects.h"
#include "engine/Engine.h"
#include "engine/SampleBank.h"
#include "harmony/ChordLibrary.h"
#include "harmony/Performance.h"
#include "plugin/AuditionPhrase.h"
#include "plugin/Command.h"
#include "plugin/CommandQueue.h"
#include "plugin/Parameters.h"
#include "plugin/ProgramRelay.h"
#include "plugin/UserPresetMemory.h"
#include "presets/PresetLibrary.h"
#include "tunings/Tunings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

namespace handpan
{
/** The instrument as the host sees it: parameters, block processing, editor commands, state. */
class HandpanProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int parameterCount = 115;
    static constexpr int commandSlots = CommandQueue::slots;

    /** Empty files select the default locations of the custom tunings file and preset folder. */
    HandpanProcessor (juce::File tuningsFile, juce::File presetFolder);
    ~HandpanProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    //==============================================================================
    const juce::String getName() const override { return "Kelvo Handpan"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    /** Defined beside the editor (editor/HandpanEditor.cpp), which sits above the processor. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Plain value of a parameter, 0 for an unknown ID. [any thread] */
    float value (juce::StringRef id) const;

    /** Sets a parameter as one editor gesture; unknown IDs are ignored. [message thread]
        (Deliberately unrelated to the framework's deprecated index-based setParameter.) */
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Woverloaded-virtual")
    void setParameter (juce::StringRef id, float plainValue);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** [any thread] */
    void parameterChanged (const juce::String& id, float newValue) override;

    /** Hands a playing action to the audio thread; false when the queue is full. [message thread] */
    bool enqueue (Command command);

    /** Asks the next block to stop every voice, the performer and the effect tails. [message thread] */
    void requestReset() { resetRequest.store (true); }

    /** The queue that enqueue fills and the next block drains; tests that run no audio thread may
        drain it themselves to see what the editor sent. */
    CommandQueue& commandQueue() { return commandsToAudio; }
    /** True while a panic request waits for the next block. [any thread] */
    bool panicPending() const { return panicRequest.load(); }

    juce::AudioProcessorValueTreeState& state() { return parameters; }
    const SampleBank& sampleBank() const { return *bank; }
    const ChordLibrary& chordLibrary() const { return *chords; }

    /** Values published for the editor. [any thread] */
    float outputLevel() const { return level.load(); }
    /** The limiter's gain reduction in decibels (0: none, positive when it works), held and
        decaying like the level. [any thread] */
    float limiterReduction() const { return reduction.load(); }
    double tempoInUse() const { return tempo.load(); }
    /** The factory sound last loaded, -1 once any parameter has changed since (unlike
        getCurrentProgram, which must give hosts a valid index). */
    int loadedFactorySound() const { return currentProgram.load(); }
    int effectPage() const { return shownEffectPage.load(); }
    void setEffectPage (int page) { shownEffectPage.store (juce::jlimit (0, fxPageCount - 1, page)); }
    int performancePage() const { return shownPerformancePage.load(); }
    void setPerformancePage (int page) { shownPerformancePage.store (juce::jlimit (0, 3, page)); }
    /** A pad's decaying strike level (0 to 1) and the note it last sounded, as the audio thread
        last published them. [any thread] */
    float padLevel (int pad) const { return engine.padLevel (pad); }
    int soundingNote (int pad) const { return engine.padNote (pad); }
    /** True while the audition phrase plays, as the audio thread last published it. [any thread] */
    bool phrasePlaying() const { return phraseRunning.load (std::memory_order_relaxed); }
    /** The effect preset last chosen on each effect page, -1 for none or once its values were
        changed; kept in the state so that the name survives a restart. [message thread] */
    int effectPresetOf (FxPage page) const { return chosenEffectPresets[(size_t) page].load(); }
    void forgetEffectPreset (FxPage page) { chosenEffectPresets[(size_t) page].store (-1); }
    /** The custom tunings file's problem found when the instrument started, with the file's
        location, the first time it is asked for; empty afterwards and when there was none.
        [message thread] */
    juce::String takeTuningsProblem();
    /** The MIDI key of the chord the performer sounds, -1 when none. [any thread] */
    int currentChordKey() const { return performance.currentChordKey(); }

    //==============================================================================
    /** Settings records built from the current parameters. [any thread] */
    PlayingSettings playingSettings() const;
    HarmonySettings harmonySettings() const;
    FxSettings effectSettings() const;

    /** The nine tuning parameters, rounded, pad 0 = Ding. [any thread] */
    std::array<int, padCount> tuningNotes() const;

    /** The nine fine tunings in cents, pad 0 = Ding. [any thread] */
    FieldCents tuningCents() const;

    /** The frequency of A4 in use. [any thread] */
    double concertPitch() const;

    /** The tuning playing now: its name (as tuningName), notes and cents. [message thread] */
    TuningPreset currentTuning() const;

    /** The note a strike of the pad sounds now. [message thread] */
    int padNote (int pad) const;

    /** The chord the harmony settings select now. [message thread] */
    ChordShape selectedChord() const;

    /** The current tuning's name, a matching library name, or "Custom tuning". [message thread] */
    juce::String tuningName() const;

    /** Sets all nine tuning parameters from a library tuning as one set; an invalid index does
        nothing. [message thread] */
    void loadTuning (int index);

    /** Sets the nine notes and cents of any tuning (a scale read from a file) as one set and makes
        its name the current one. [message thread] */
    void playTuning (const TuningPreset& tuning);

    /** Stores a custom tuning in the shared file; false with the library's message on failure.
        [message thread] */
    bool saveTuning (const juce::String& name, const std::array<int, padCount>& notes,
                     const FieldCents& cents = {});

    /** Renames or removes the custom tuning of that name; the current tuning's name follows.
        False with the library's message on failure. [message thread] */
    bool renameTuning (const juce::String& name, const juce::String& newName);
    bool deleteTuning (const juce::String& name);

    //==============================================================================
    /** The twelve factory sounds (the host's programs) and the six performance presets. */
    static juce::StringArray presetNames();
    static juce::StringArray performancePresets();

    /** Apply built-in presets through change gestures; invalid indices do nothing. [message thread] */
    void loadPreset (int index);
    void loadPerformancePreset (int index);
    void loadEffectPreset (FxPage page, int index);

    //==============================================================================
    /** The current state as a preset tree (invalid if it cannot be made). [message thread] */
    juce::ValueTree presetSnapshot();

    /** Checks a preset or state tree and adds the parameters an older schema lacks; false with a
        user-facing sentence in error. [message thread] */
    bool validatePreset (juce::ValueTree& tree, juce::String& error) const;

    /** Records which user preset the instrument now holds. [message thread] */
    void rememberUserPreset (const juce::String& name, const juce::String& file, const juce::ValueTree& tree,
                             bool modified);
    juce::String userPresetName() const;
    juce::String userPresetFile() const;
    /** True when a remembered user preset has been changed since it was loaded. [message thread] */
    bool userPresetModified() const;
    /** The message of the last user preset save or load; empty after success. [message thread] */
    juce::String presetError() const;

    bool saveUserPreset (const juce::String& name, const juce::ValueTree& tree, bool overwrite);
    bool loadUserPreset (const juce::File& file);

    /** Renames or removes a preset of the preset folder; the instrument's memory of the loaded
        preset follows a rename. False with the message in presetError(). [message thread] */
    bool renameUserPreset (const juce::File& file, const juce::String& newName);
    bool deleteUserPreset (const juce::File& file);

    //==============================================================================
    TuningLibrary& tuningLibrary() { return tunings; }
    PresetLibrary& presetLibrary() { return presets; }
    const Engine& voiceEngine() const { return engine; }
    const Performance& performer() const { return performance; }
    const StudioEffects& studioEffects() const { return effects; }

private:
    /** A parameter's plain value; a value a host made non-finite reads as the default. */
    float raw (param::Index index) const
    {
        const auto value = cache[(size_t) index]->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : cacheDefaults[(size_t) index];
    }
    bool switchOn (param::Index index) const { return raw (index) > 0.5f; }
    int rounded (param::Index index) const { return (int) std::lround (raw (index)); }

    void fillParameterCache();
    void runCommand (const Command& command, float strikeSetting);

    juce::SharedResourcePointer<SampleBank> bank;
    juce::SharedResourcePointer<ChordLibrary> chords;
    Engine engine;
    Performance performance;
    TuningLibrary tunings;
    PresetLibrary presets;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<int> shownEffectPage { 5 };
    std::atomic<int> shownPerformancePage { 0 };
    std::array<std::atomic<int>, fxPageCount> chosenEffectPresets;
    std::atomic<bool> phraseRunning { false };
    juce::String tuningsProblem;
    std::atomic<int> currentProgram { 0 };
    std::atomic<float> level { 0.0f };
    std::atomic<float> reduction { 0.0f };
    std::atomic<double> tempo { 100.0 };

    CommandQueue commandsToAudio;

    std::atomic<bool> panicRequest { false };
    std::atomic<bool> applying { false };
    std::atomic<bool> resetRequest { false };

    StudioEffects effects;

    std::array<std::atomic<float>*, param::count> cache {};
    std::array<float, param::count> cacheDefaults {};

    juce::CriticalSection tuningLock;
    juce::String currentTuningName { "Recorded D minor" };
    std::array<int, padCount> currentTuningNotes = originalNotes;
    FieldCents currentTuningCents {};
    std::array<int, padCount> audioTuning = originalNotes;
    FieldCents audioCents {};
    std::atomic<std::uint64_t> tuningSequence { 0 };

    double sampleRate = 48000.0;
    AuditionPhrase phrase;
    bool hostWasPlaying = false;

    UserPresetMemory userPreset;

    std::atomic<std::uint64_t> stateSequence { 0 };

    /** The host's program changes, applied on the message thread; last, so that it stops first. */
    ProgramRelay hostPrograms { [this] (int index) { applyHostProgram (index); } };
    void applyHostProgram (int index);
    void announceParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HandpanProcessor)
};
} // namespace handpan
