#pragma once

#include "core/Pads.h"
#include "harmony/ChordLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace handpan
{
class Engine;

/** What the performer plays, rebuilt from the parameters once per block. */
struct HarmonySettings
{
    int midiPlay = 0;     ///< 0 "Notes" (single pads), 1 "Chord keys" (each key plays a chord on it)
    int chordRoot = 2;    ///< pitch class of the panel chord
    int chordQuality = 1; ///< row of the quality table
    int chordVoicing = 0; ///< index into the ranked voicings
    int chordBass = -1;   ///< -1 any bass, else the bass pitch class
    int chordOctave = 4;  ///< 2-6, 4 = no shift
    int chordTuning = 1;  ///< 0 "Instrument notes", 1 "Chromatic resampling"
    int stroke = 0;       ///< 0 "Strike down", 1 "Strike up", 2 "Arpeggio"
    int arpPattern = 0;   ///< 0 ascending, 1 descending, 2 pendulum, 3 outside in, 4 inside out, 5 random
    int arpRate = 1;      ///< index into the step-length table (1 = "1/8")
    bool arp = false;     ///< the arpeggio repeats while the chord lasts
    bool arpHold = false; ///< chord and arpeggio continue after the key is released
    bool smoothChords = false;  ///< carry common pitches from chord to chord
    bool ring = true;           ///< struck notes are never damped by the performer
    float strumTime = 60.0f;    ///< first-to-last strike time of a stroke, milliseconds
    float arpStrength = 0.8f;   ///< strength factor of arpeggio notes, 0-1
    float strike = 0.866f;      ///< overall strike strength, 0-1
    float swing = 0.0f;         ///< 0-0.7
    float gate = 0.8f;          ///< fraction of a step an arpeggio note sounds when ring is off
    float human = 0.12f;        ///< human variation, 0-1
    double tempo = 100.0;       ///< beats per minute
    std::uint16_t voices = 511; ///< bit i enables chord tone i (tone 0 is the lowest)
    std::array<int, padCount> tuning = originalNotes; ///< MIDI note of each pad
};

/** The chord strokes, numbered as the "stroke" parameter numbers them. */
enum Stroke : int
{
    strokeDown = 0,
    strokeUp = 1,
    strokeArpeggio = 2
};

/** The chord the settings ask for on this root, triggered by key (-1 for the panel chord) under
    the whole-instrument transposition. The request points into settings. [any thread] */
ChordRequest chordRequest (const HarmonySettings& settings, int root, int key, int transpose) noexcept;

/** The performer: turns chord keys and stroke commands into timed strikes of the voice engine.
    Plays strokes spread over the strum time, single arpeggio passes and running arpeggios locked
    to the tempo; tracks held chord keys per channel (with sustain) so that releasing the latest
    falls back to the previous one; and carries common pitches across smooth chord changes.

    Everything runs on the audio thread and is sized at construction: the event queue, the held
    table and the arpeggio order are fixed members. Only the sounding chord's key is shared, as an
    atomic, with the editor. */
class Performance
{
public:
    /** One queued action, on the performer's own sample clock. */
    struct Event
    {
        std::int64_t time = 0; ///< sample at which the event fires
        ChordTone tone;        ///< pad and note to strike or release
        int key = -1;          ///< MIDI key owning the chord, -1 for a panel chord
        int harmony = -1;      ///< harmony id of the chord
        int channel = 1;       ///< MIDI channel 1-16
        float strength = 0.0f; ///< strike strength 0-1 (0 for releases)
        bool release = false;  ///< true: gate end, false: strike
        int toneIndex = -1;    ///< index of the tone in the chord, -1 for releases
    };

    static constexpr int queueCapacity = 256;
    static constexpr int maxOrderLength = 16; // a pendulum over nine tones: 2 * 9 - 2
    static constexpr int channelCount = 16;
    static constexpr int firstPanelHarmony = 128; // panel ids never collide with MIDI keys
    static constexpr int lastPanelHarmony = 1000000;

    // Named arguments of play().
    static constexpr bool panelChord = true;    ///< fromPanel: the harmony panel's chord
    static constexpr bool keyChord = false;     ///< fromPanel: a chord key's chord
    static constexpr int noKey = -1;            ///< key of a panel chord
    static constexpr bool newChord = false;     ///< replay: a new stroke
    static constexpr bool replayedChord = true; ///< replay: the settings changed under the chord

    /** Keeps references to both; they must outlive the performer. [message thread] */
    Performance (Engine& engine, const ChordLibrary& library);

    /** Stores the sample rate, then stop(). [message thread, audio stopped] */
    void prepare (double newSampleRate);

    /** Forgets everything that is playing: queue, arpeggio, chord ownership, held keys and sustain.
        The clock, the chord shape, the channel and the settings stay. [audio thread] */
    void stop();

    /** Releases the current chord with a 30 ms fade, then stop(). [audio thread] */
    void transportStopped();

    /** Restarts the generator behind strum jitter, arpeggio strength variation and the random
        pattern from its seed. [audio thread] */
    void restartVariation() noexcept { randomState = randomSeed; }

    /** Applies the settings of a new block: replays, ends or re-orders the chord and stretches a
        running step when the tempo, rate or swing changes. [audio thread] */
    void setSettings (const HarmonySettings& newSettings, int wholeInstrumentTranspose);

    /** Chord-key tracking, sustain and resets; everything not consumed goes on to the engine.
        Takes short messages only (at most three bytes). [audio thread] */
    void handle (const juce::MidiMessage& message);

    /** Starts a chord. stroke: a Stroke; key noKey for a panel chord; velocity 0-1; replay is true
        when a settings change re-voices the chord that sounds. [audio thread] */
    void play (int stroke, bool fromPanel, int key, int channel, float velocity, bool replay);

    /** One sample: arpeggio step, due events, clock. Call before the engine renders the sample.
        [audio thread] */
    void tick();

    /** Samples from now until tick() next has something to do (0: at this sample), or a large
        number when nothing is due. [audio thread] */
    std::int64_t samplesUntilDue() const noexcept;

    /** count calls of tick() at once, when samplesUntilDue() is at least count. [audio thread] */
    void skip (int count) noexcept { clock += count; }

    /** Length of arpeggio step number `step` in samples, with swing. [audio thread] */
    double interval (int step) const noexcept;

    /** Sorted insertion (after every event of the same or an earlier time). Returns false and
        drops the event when the queue is full. [audio thread] */
    bool schedule (const Event& event);

    /** MIDI key of the sounding chord, -1 when none or when it came from the panel. [any thread] */
    int currentChordKey() const noexcept { return currentKey.load (std::memory_order_relaxed); }

    // Read-only views of the audio-thread state, for the processor and for tests. [audio thread]
    const HarmonySettings& currentSettings() const noexcept { return settings; }
    const ChordShape& currentChord() const noexcept { return chord; }
    int currentHarmony() const noexcept { return harmony; }
    int queuedEventCount() const noexcept { return queueLength; }
    const Event& queuedEvent (int index) const noexcept { return queue[static_cast<size_t> (index)]; }
    int orderLength() const noexcept { return orderCount; }
    int orderEntry (int index) const noexcept { return order[static_cast<size_t> (index)]; }
    bool arpeggioRunning() const noexcept { return arpRunning; }
    std::uint32_t carriedTones() const noexcept { return carried; }
    std::int64_t sampleClock() const noexcept { return clock; }

private:
    struct HeldKey
    {
        bool down = false;
        float velocity = 0.0f;
        std::uint64_t order = 0; // press number, to find the latest key still down
    };

    /** Rebuilds the arpeggio order from the chord, the voice mask and the pattern. */
    void makeOrder();
    /** Removes the queued events of that harmony on that channel. */
    void cancelOwner (int harmonyId, int midiChannel);
    /** After a key-up: falls back to the latest key still down, or ends the chord. */
    void updateAfterRelease();
    /** Next number of the performer's own generator, in [0, 1). */
    float random() noexcept;

    static double stepLength (const HarmonySettings& settings, double sampleRate, int step) noexcept;
    static bool voiceEnabled (const HarmonySettings& settings, int toneIndex) noexcept;

    bool recentlyReleased() const noexcept;
    bool keyStillHeld (bool arpHold) const noexcept;
    bool chordKeyAlive (bool arpHold) const noexcept;
    int enabledTones (std::array<int, padCount>& list) const noexcept;
    void scheduleTone (std::int64_t time, int toneIndex, float strikeStrength, bool isRelease);
    void scheduleStrike (std::int64_t time, int toneIndex, float strikeStrength);
    void scheduleRelease (std::int64_t time, int toneIndex);
    void startRunningArpeggio();
    void fire (const Event& event);
    void clearChannel (int midiChannel);

    std::atomic<int> currentKey { -1 };

    Engine& engine;
    const ChordLibrary& library;
    HarmonySettings settings;
    int transpose = 0;

    ChordShape chord;

    std::array<Event, queueCapacity> queue {};
    int queueLength = 0;

    std::array<std::array<HeldKey, 128>, channelCount> held {};
    std::array<bool, channelCount> sustain {};
    std::uint64_t pressCounter = 0;

    std::array<int, maxOrderLength> order {};
    int orderCount = 0;

    int step = 0;
    double nextStep = 0.0;

    int harmony = -1;
    int key = -1;
    int channel = 1;
    int nextHarmony = firstPanelHarmony;

    float strength = 0.85f;

    bool arpRunning = false;
    bool fromPanel = false;
    bool releasedSmooth = false;
    std::int64_t releasedAt = -1;

    std::uint32_t carried = 0;

    std::int64_t clock = 0;
    double sampleRate = 48000.0;
    static constexpr std::uint32_t randomSeed = 0x153795AAu;
    std::uint32_t randomState = randomSeed;

    JUCE_DECLARE_NON_COPYABLE (Performance)
};
} // namespace handpan
