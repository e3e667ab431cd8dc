#pragma once

#include "engine/Engine.h"
#include "engine/SampleBank.h"
#include "harmony/ChordLibrary.h"
#include "harmony/Performance.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace handpan::test
{
/** One voice start seen in the real engine, on the performer's sample clock. */
struct ObservedStrike
{
    std::int64_t time = 0;
    int pad = 0;
    int pitch = 0;
    int tag = -1;
    int keyNote = 0;
    int channel = 1;         // 1-16
    float level = 0;         // the engine's published strike level (the strength asked for, up to 1)
    float takeStrength = -1; // the strength the take played was rendered at (-1 = unknown)
};

/** Four seconds of constant level on every pad: strikes, releases and envelopes show directly in
    the rendered output. */
inline const SampleBank& constantBank()
{
    static const auto bank = []
    {
        auto b = std::make_unique<SampleBank> (SampleBank::Empty {});
        constexpr int length = 4 * 48000;
        for (auto& takes : b->recordings)
        {
            juce::AudioBuffer<float> audio (2, length);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, length);
            auto take = Recording::fromAudio (audio, 48000.0);
            take.peak = 0.5f;
            take.onset = 0;
            takes.push_back (std::move (take));
        }
        return b;
    }();
    return *bank;
}

/** A performer driving the real engine at 48 kHz, with human variation off, that records every
    voice the engine starts and the rendered left channel. */
class PerformanceRig
{
public:
    static constexpr double rate = 48000.0;

    /** By default over constantBank(); the bank must outlive the rig. */
    explicit PerformanceRig (const SampleBank& bank = constantBank()) : engine (bank)
    {
        engine.prepare (rate);
        engine.setBody (Engine::Body::silent); // the voices the performer starts, without the pan's body
        PlayingSettings playing;
        playing.human = 0.0f;
        engine.setSettings (playing);
        performance.prepare (rate);
        settings.human = 0.0f;
        settings.strike = 1.0f;
        apply();
    }

    void apply() { performance.setSettings (settings, 0); }

    /** Ticks the performer and renders the engine, sample by sample, as the processor does. */
    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            performance.tick();
            collectStrikes (performance.sampleClock() - 1);
            float left = 0, right = 0;
            engine.tick (left, right);
            if (!std::isfinite (left) || !std::isfinite (right))
                nonFinite = true;
            if (recordOutput)
                output.push_back (left);
        }
    }

    void send (const juce::MidiMessage& message) { performance.handle (message); }
    void keyDown (int note, int midiChannel = 1, float velocity = 1.0f)
    {
        send (juce::MidiMessage::noteOn (midiChannel, note, velocity));
    }
    void keyUp (int note, int midiChannel = 1) { send (juce::MidiMessage::noteOff (midiChannel, note)); }
    void sustainPedal (bool down, int midiChannel = 1)
    {
        send (juce::MidiMessage::controllerEvent (midiChannel, 64, down ? 127 : 0));
    }

    std::int64_t now() const { return performance.sampleClock(); }

    /** Strikes observed at or after a time. */
    std::vector<ObservedStrike> strikesSince (std::int64_t from) const
    {
        std::vector<ObservedStrike> result;
        for (const auto& s : strikes)
            if (s.time >= from)
                result.push_back (s);
        return result;
    }

    /** Pitches of the tones of the current chord. */
    std::vector<int> chordPitches() const
    {
        std::vector<int> pitches;
        const auto& chord = performance.currentChord();
        for (int i = 0; i < chord.count; ++i)
            pitches.push_back (chord.tones[(size_t) i].note);
        return pitches;
    }

    std::vector<int> orderEntries() const
    {
        std::vector<int> entries;
        for (int i = 0; i < performance.orderLength(); ++i)
            entries.push_back (performance.orderEntry (i));
        return entries;
    }

    /** Busy voices of a harmony that are releasing with the given fade. */
    int voicesReleasingWith (int harmony, float fadeMs) const
    {
        const auto expected = (float) std::exp (-6.907755 / (rate * fadeMs * 0.001));
        int n = 0;
        for (int v = 0; v < Engine::maxVoices; ++v)
        {
            const auto& voice = engine.voice (v);
            if (voice.recording != nullptr && voice.tag == harmony && voice.releasing &&
                std::abs (voice.releaseCoefficient - expected) < 1.0e-6f)
                ++n;
        }
        return n;
    }

    int busyVoices (int harmony) const
    {
        int n = 0;
        for (int v = 0; v < Engine::maxVoices; ++v)
            if (engine.voice (v).recording != nullptr && engine.voice (v).tag == harmony)
                ++n;
        return n;
    }

    juce::SharedResourcePointer<ChordLibrary> library;
    Engine engine;
    Performance performance { engine, *library };
    HarmonySettings settings;

    std::vector<ObservedStrike> strikes;
    std::vector<float> output;
    bool recordOutput = false;
    bool nonFinite = false;

private:
    void collectStrikes (std::int64_t time)
    {
        std::vector<const Engine::Voice*> started;
        for (int v = 0; v < Engine::maxVoices; ++v)
        {
            const auto& voice = engine.voice (v);
            if (voice.recording != nullptr && voice.serial > lastSerial)
                started.push_back (&voice);
        }
        std::sort (started.begin(), started.end(), [] (auto* a, auto* b) { return a->serial < b->serial; });
        for (auto* voice : started)
        {
            strikes.push_back ({ time, voice->pad, voice->pitch, voice->tag, voice->keyNote,
                                 voice->channel + 1, engine.padLevel (voice->pad),
                                 voice->recording->strength });
            lastSerial = voice->serial;
        }
    }

    std::uint64_t lastSerial = 0;
};
} // namespace handpan::test
