#pragma once

#include "core/Pads.h"
#include "engine/BodyResonance.h"
#include "engine/ChannelControls.h"
#include "engine/SampleBank.h"
#include "engine/SympatheticResonance.h"
#include "engine/TakeReader.h"
#include "engine/Technique.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace handpan
{
struct ChordShape;

/** How the engine plays: rebuilt from the parameters every block and handed over by value. */
struct PlayingSettings
{
    float strike = 0.8f;                             ///< strike strength 0 to 1 (scales MIDI velocities)
    float human = 0.12f;                             ///< human variation 0 to 1
    float damping = 0.0f;                            ///< hand damping 0 to 1
    float releaseMs = 250.0f;                        ///< release time; values below 10 act as 10
    float velocityExponent = 1.0f;                   ///< exponent of the velocity curve
    float impact = 0.0f;                             ///< impact control -1 to 1
    float sympathy = 0.4f;                           ///< sympathetic resonance 0 to 1
    bool letRing = true;                             ///< released keys keep ringing
    int mapping = 0;                                 ///< 0 = instrument notes, 1 = consecutive pads
    int baseKey = 48;                                ///< first pad MIDI key for consecutive pads
    int transpose = 0;                               ///< semitones added to every pad's note
    std::array<int, padCount> notes = originalNotes; ///< tuned MIDI note of each pad (0 = Ding)
    Technique technique = Technique::tone;           ///< how fields are struck unless a key switch chose
    FieldCents cents {};                             ///< each pad's fine tuning, whatever note it sounds
    double concertHz = standardConcertHz;            ///< the frequency of A4

    bool operator== (const PlayingSettings& other) const noexcept
    {
        return strike == other.strike && human == other.human && damping == other.damping &&
               releaseMs == other.releaseMs && velocityExponent == other.velocityExponent &&
               impact == other.impact && sympathy == other.sympathy && letRing == other.letRing &&
               mapping == other.mapping && baseKey == other.baseKey && transpose == other.transpose &&
               notes == other.notes && technique == other.technique && cents == other.cents &&
               concertHz == other.concertHz;
    }
    bool operator!= (const PlayingSettings& other) const noexcept { return !(*this == other); }
};

/** Plays the recorded takes as up to 64 voices: take alternation, resampling to the tuned pitch,
    velocity curve, human variation, impact shaping, hand damping, release, click-free stealing and
    the per-channel MIDI controllers. Each field is placed where the player hears it; the shell's
    cavity and the fields ringing in sympathy sound after the voices. Rendered in runs of samples
    between events, each voice through a whole run at a time.

    Everything runs on the audio thread except padLevel() and padNote(), which the editor reads. */
class Engine
{
public:
    static constexpr int maxVoices = 64;
    static constexpr int tailLength = 128;
    static constexpr int midiChannels = 16;

    /** keyNote or pitch of strikePad: the pad's tuned note plus transpose. */
    static constexpr int tunedNote = -1;
    /** tag of strikePad: the voice belongs to no harmony. */
    static constexpr int noHarmony = -1;
    /** pitch of releaseHarmony: every pitch of the harmony. */
    static constexpr int everyPitch = -1;
    /** Voice::pad of the Gu, the bottom port's low tone. */
    static constexpr int guPad = padCount;
    /** The pitch the Gu sounds, the cavity's nearest note (89 Hz: F2), whatever the tuning. */
    static constexpr int guNote = 41;

    /** Whether the shell's cavity and the sympathetic fields sound after the voices. */
    enum class Body
    {
        sounding,
        silent ///< the voices alone, for measuring them
    };

    struct Voice
    {
        const Recording* recording = nullptr; ///< the take being played; null = free
        double position = 0.0;                ///< read position in samples
        double increment = 1.0;               ///< position step per output sample
        float gain = 0.0f;
        float envelope = 1.0f;
        float fadeIn = 0.0f; ///< declick ramp 0 to 1
        float dampLeft = 0.0f, dampRight = 0.0f;
        float impactLeft = 0.0f, impactRight = 0.0f;
        float placeLeft = 1.0f, placeRight = 1.0f; ///< the pad's place in the stereo picture
        float releaseCoefficient = 0.999f;         ///< per-sample envelope factor while releasing
        float envelopeFactor = 1.0f; ///< the factor in force, gliding to the one its state asks for
        float vibrato = 0.0f;        ///< smoothed vibrato amount 0 to 1
        int keyNote = 0;             ///< the MIDI key that holds the voice
        int channel = 0;             ///< MIDI channel index 0 to 15
        int pad = 0;
        int pitch = 0; ///< the MIDI note being sounded
        int tag = -1;  ///< harmony tag set by the performer; -1 = none
        bool held = false;
        bool releasing = false;
        std::uint64_t serial = 0; ///< strike order, for voice stealing

        // Derived from the recording when the voice starts, so the render loop reads them directly.
        const std::int16_t* frames = nullptr; ///< the tier being read, at its first frame
        int tier = 0;                         ///< the take's tier being read
        double tierUntil = 0.0;               ///< the position where the next tier takes over
        double tierStep = 1.0;                ///< tier frames per frame of the take (2^-shift)
        double tierBase = 0.0;                ///< the tier frame at `frames`
        float scale = 1.0f;                   ///< sample value of one step of the frames
        double lastReadable = 0.0;            ///< the voice ends once its position reaches this
        double readableUntil = 0.0; ///< below this the take is decoded far enough to read (and fade)
        float stallGain = 1.0f;     ///< falls to 0 while the take is not decoded far enough, rises after
        bool stalled = false;       ///< the voice reached frames not yet decoded
        double impactEnd = 0.0;     ///< position where the impact window reaches 0
        double impactOnset = 0.0;
        double impactScale = 0.0;   ///< 1 / (0.09 × the take's sample rate)
        float vibratoTarget = 0.0f; ///< what the vibrato glides to; follows the channel's controllers

        // What tick() reads while only the position, envelope, filters and vibrato move: set once
        // the voice's fade-in is over, cleared by every call that changes a voice, a channel or
        // the settings.
        double plainUntil = 0.0; ///< lastReadable while the cache holds, else 0 (the position is never below)
        bool plainVibrato = false; ///< the vibrato or its target is above 0
        double plainStep = 0.0;    ///< bend × increment
        float plainBend = 1.0f;
        float plainGain = 0.0f;   ///< gain × channel volume × channel expression
        float plainFactor = 1.0f; ///< the envelope's per-sample factor
        float plainTimbre = 0.0f; ///< the channel's impact amount added to the impact control's

        // The wide plain path's own form of the position and the damping's state, kept while
        // nothing else moves them so that where a run stops (the decoder's pace, say) leaves no
        // trace in the sound: valid while position, dampLeft and dampRight are what it left.
        std::int64_t wideAt = 0;             ///< the position in 2^-32 frames of the tier
        int wideTier = -1;                   ///< the tier of wideAt; -1 = none kept
        double wideLeftAt = -1.0;            ///< the position it left
        float wideInput = 0.0f;              ///< the damping's input gain its lanes are divided by
        float wideLeftDamp[2] {};            ///< the damping's state it left
        float wideLeftImpact[2] {};          ///< the impact shaping's low-pass state it left
        alignas (32) float wideDamp[8] {};   ///< the damping's state as the eight lanes it sums to
        alignas (32) float wideImpact[8] {}; ///< the impact low-pass state the same way
    };

    /** Controller state of one MIDI channel, as the MIDI set it (the voices hear it glide). */
    using ChannelState = ChannelControls::ChannelState;

    /** All state initial; coefficients for 48 kHz until prepare(). [message thread] */
    explicit Engine (const SampleBank& bank);

    /** Sets the sample rate, recomputes every coefficient and frees every voice. [audio thread] */
    void prepare (double sampleRate);

    /** Takes the settings of the coming block; tuning or mapping changes fade the sounding voices
        within 25 ms. [audio thread] */
    void setSettings (const PlayingSettings& newSettings);

    /** Starts a voice on a pad. keyNote or pitch below 0 (tunedNote) mean the pad's tuned note plus
        transpose; tag noHarmony means no harmony tag. Channel 1 to 16. [audio thread] */
    void strikePad (int pad, float strength, int channel, int keyNote, int pitch, int tag);

    /** The same with the takes of a chosen technique, whatever the channel's technique is; a field
        without takes of it plays its plain tones. [audio thread] */
    void strikePad (Technique technique, int pad, float strength, int channel, int keyNote, int pitch,
                    int tag);

    /** Strikes the Gu at the cavity's pitch, held by keyNote (tunedNote: guKey()). Nothing sounds
        when the bank has no Gu takes. Channel 1 to 16. [audio thread] */
    void strikeGu (float strength, int channel, int keyNote);

    /** Key-up of keyNote on a channel (1 to 16): releases unless the note rings or is sustained.
        [audio thread] */
    void releaseNote (int keyNote, int channel);

    /** Releases the voices of a harmony tag on a channel, only those sounding pitch when pitch is
        0 or more (everyPitch: all of them). releaseMs <= 0 uses the release setting. Ignores letRing and
       sustain. [audio thread] */
    void releaseHarmony (int tag, int channel, int pitch, float releaseMs);

    /** Re-tags sounding voices of earlier harmonies that match the enabled tones of shape (bit i of
        mask = tone i) and fades the other harmony voices of the channel. Returns the mask of the
        tones that were carried over. [audio thread] */
    unsigned connectChord (const ChordShape& shape, unsigned mask, int tag, int channel);

    /** Renders numSamples stereo samples, overwriting left and right: the same as numSamples
        calls of tick() with nothing in between. [audio thread] */
    void render (float* left, float* right, int numSamples);

    /** Renders one stereo sample, overwriting left and right. [audio thread] */
    void tick (float& left, float& right) { render (&left, &right, 1); }

    /** Frees every voice at once and resets controllers, tail, vibrato and published values.
        [audio thread] */
    void stop();

    /** Lets the body (cavity and sympathy) sound or keeps it silent; it sounds from construction.
        [audio thread] */
    void setBody (Body newBody);

    /** Restarts the take rotation and the human variation from their seeds, so that a part played
        again from the start sounds again the same; what still rings of the body below hearing
        falls silent for the same reason. [audio thread] */
    void restartVariation();

    /** One MIDI message: notes, pitch wheel, pressure, controllers 1, 6, 7, 11, 38, 64, 74, 98 to
        101, 120, 121, 123 (registered parameters 0, pitch-bend range, and 6, MPE zones).
        [audio thread] */
    void handle (const juce::MidiMessage& message);

    /** The pad that key strikes under the settings in force, or -1. [audio thread] */
    int padForNote (int key) const;

    /** The key that strikes the Gu: the key below the first pad with consecutive pads, else the
        cavity's note. A field tuned to the same key wins. [audio thread] */
    int guKey() const;

    /** The technique a key switch chooses (keys 24 to 30), or -1 for keys that are not switches
        under the settings in force: a field or the Gu on the key wins. [audio thread] */
    int keySwitchFor (int key) const;

    /** The technique strikes on a channel (1 to 16) play: the last key switch on it, or the
        parameter's once it changes after that. [audio thread] */
    Technique techniqueOn (int channel) const;

    /** Impact control to impact amount: negative unchanged, else 10^(12x / 20) - 1. [any thread] */
    static float impactAmount (float impact);

    /** 1 up to the take's onset, falling smoothly to 0 at 90 ms after it. [any thread] */
    static float impactWindow (const Recording& recording, double position);

    /** The last strike strength of a pad, decaying (0 to 1). [any thread] */
    float padLevel (int pad) const;

    /** The last pitch struck on a pad. [any thread] */
    int padNote (int pad) const;

    // Inspection, for the processor and tests. [audio thread]
    const PlayingSettings& settings() const noexcept { return current; }
    double sampleRate() const noexcept { return rate; }
    int slotsInUse() const noexcept { return slots; }
    const Voice& voice (int index) const { return voices[(size_t) index]; }
    const ChannelState& channelState (int channelIndex) const { return controls.state (channelIndex); }
    const ChannelControls& controllers() const noexcept { return controls; }
    float releaseCoefficient() const noexcept { return releaseCoeff; }
    bool bodyResting() const noexcept { return cavity.resting() && sympathy.resting(); }

    /** Rendering that need not keep pace with a clock (a host's offline export, a render of a
        score): a voice that reaches frames not yet decoded then waits for them instead of
        fading out. [audio thread] */
    void setOffline (bool offline) noexcept { waitsForDecoding = offline; }

    /** How often a voice reached frames not yet decoded and faded out until they came.
        [any thread] */
    int stalls() const noexcept { return stallCount.load (std::memory_order_relaxed); }

    /** Reads with the processor's widest instructions when it has them (the default), or with
        the baseline ones, so that tests can compare the two. [audio thread] */
    void setWideReads (bool wide) noexcept { wideReads = wide && TakeReader::wideAvailable(); }

private:
    /** The takes of a field that a technique plays: the technique's own, else the plain tones.
        A view in the field's order, as the take choice reads a list. */
    struct TechniqueTakes
    {
        /** The most takes of one technique a field plays; more are left out. */
        static constexpr int capacity = 64;

        const std::vector<Recording>* all = nullptr;
        bool everyTake = false; ///< the field has neither; every take plays
        int count = 0;
        std::array<std::uint8_t, capacity> indices {}; ///< the field's takes played, in order

        static TechniqueTakes on (const std::vector<Recording>& takes, Technique wanted);
        int size() const noexcept { return count; }
        const Recording& operator[] (size_t nth) const { return (*all)[(size_t) indexOf ((int) nth)]; }
        /** The index in the field's takes of the nth take played. */
        int indexOf (int nth) const noexcept { return everyTake ? nth : indices[(size_t) nth]; }
        /** The place among the takes played of the field's take at index; -1 = not one of them. */
        int positionOf (int index) const noexcept;
    };

    /** Takes the settings and recomputes what follows from them, whether they changed or not. */
    void applySettings (const PlayingSettings& newSettings);
    /** Starts a voice on the recording: pad guPad is the Gu, which sounds at its recorded pitch. */
    void startVoice (const Recording& recording, float normalisation, int pad, float strength, int channel,
                     int keyNote, int pitch, int tag);
    /** The take's attack is decoded; an offline render waits for it, a live one counts a stall
        and returns false. */
    bool attackReady (const Recording& recording);
    /** Ends a voice with a 128-sample fade into the tail buffer. */
    void retire (Voice& voice);
    /** Starts releasing one voice; releaseMs <= 0 uses the release setting. */
    void release (Voice& voice, float releaseMs);
    /** Impact shaping of one sample with its 700 Hz low-pass state. */
    float shapeImpact (float x, float& lowState, float amount) const;
    /** One step of the engine's xorshift generator, in [0, 1). */
    float random();

    /** The longest run rendered at once; render() splits longer ones. */
    static constexpr int runLength = 64;
    /** The voices, the tail and the meters over up to runLength samples. */
    void renderVoices (float* left, float* right, int count);
    template <bool wide>
    void renderVoicesWith (float* left, float* right, int count);
#if HANDPAN_READER_WIDE
    HANDPAN_WIDE_TARGET void renderVoicesWide (float* left, float* right, int count);
#endif
    /** Renders a plain voice (its cache valid) into the interleaved mix from sample `first`
        while it stays plain; returns the sample where it stopped (count when it went through). */
    template <bool wide>
    int renderPlain (Voice& voice, float* mix, int first, int count, const float* impactNow,
                     const float* lfo);
    /** Moves the voice to the tier of the take that holds its position. */
    void followTiers (Voice& voice) const noexcept;
    void enterTier (Voice& voice, int tier) const noexcept;
    void freeVoice (Voice& voice);
    void dropPlainState() noexcept; ///< makes tick() re-read every voice's controllers and settings
    void recomputeCoefficients();
    float vibratoTargetOf (const Voice& voice) const;
    void refreshVibratoTargets (int channelIndex);
    /** Releases the voices that no key or pedal holds on the channels of the mask (bit c =
        channel index c); everyChannel releases on every channel whose pedal is up. */
    void releaseUnheld (unsigned channelMask);
    static constexpr unsigned everyChannel = ~0u;
    struct StereoSample
    {
        float left, right;
    };
    /** The voice's interpolated, damped and impact-shaped sample at its read position; advances
        the filter states but not the position. */
    StereoSample readVoice (Voice& voice, float impactNow) const;
    float coefficientForMs (float milliseconds) const;
    /** Moves the voice's readable limit up to what its take has decoded; in offline rendering
        waits until its position is readable. */
    void refreshReadable (Voice& voice);
    /** One voice's weighted sample for tick(), whatever its state: frees a voice that has ended,
        applies the fade-in and impact shaping and fills the plain-path cache once the fade-in is
        over. Kept out of line so that tick()'s loop over plain voices keeps its sums in registers. */
    StereoSample renderShaped (Voice& voice, float impactNow, float lfo);
    /** The voice's take read at a position of its tier (followTiers() first). */
    static TakeReader::Stereo readTake (const Voice& voice, double position) noexcept;

    /** Linear ramp of the impact amount, stepping like juce::SmoothedValue's linear mode. */
    struct ImpactRamp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int stepsLeft = 0, rampLength = 0;
    };

    const SampleBank& bank;
    PlayingSettings current;
    double rate = 48000.0;
    int slots = 0;
    std::array<Voice, maxVoices> voices {};
    ChannelControls controls;
    std::array<std::array<float, 128>, midiChannels> keyPressure {};
    std::array<std::array<float, tailLength>, 2> tail {};
    int tailPosition = 0;
    int tailSamplesLeft = 0;        ///< ticks until everything retired into the tail has played
    bool padLevelsDecaying = false; ///< some pad level is above 0
    std::array<int, padCount> lastTake {};
    int lastGuTake = -1;
    std::array<int, midiChannels> keySwitched {}; ///< technique chosen by a key switch; -1 = the parameter's
    static constexpr std::uint32_t randomSeed = 0x712369abu;
    std::uint32_t randomState = randomSeed;
    std::uint64_t serialCounter = 0;

    /** Semitones each pad sounds above its MIDI note: its fine tuning and the concert pitch. */
    std::array<double, padCount> pitchShift {};

    float releaseCoeff = 0.0f;
    float fastReleaseCoeff = 0.0f; ///< 25 ms, for tuning changes and chord connections
    float dampingDecay = 1.0f;
    float dampingLowPass = 0.0f;
    float dampingInputGain = 1.0f; ///< 1 - dampingLowPass

    float padLevelDecay = 0.999f;
    float vibratoSmoothing = 0.999f;
    float impactLowPass = 0.0f;
    float impactInputGain = 1.0f; ///< 1 - impactLowPass
    float fadeInStep = 0.0f;
    float factorGlide = 0.0f; ///< per-sample glide of a voice's envelope factor, so a release has no corner
    double vibratoPhase = 0.0;
    bool vibratoWanted = true;  ///< some voice may need the vibrato oscillator in the next tick
    bool shapedVibrato = false; ///< renderShaped() met vibrato in this tick
    double vibratoPhaseStep = 0.0;
    ImpactRamp impact;
    Body body = Body::sounding;
    BodyResonance cavity;
    SympatheticResonance sympathy;
    bool waitsForDecoding = false;
    bool wideReads = TakeReader::wideAvailable();
    std::atomic<int> stallCount { 0 };

    std::array<std::atomic<float>, padCount> padLevels {};
    std::array<std::atomic<int>, padCount> padNotes {};
};
} // namespace handpan
