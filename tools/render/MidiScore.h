#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace handpan::render
{
/** Tempo as a function of time: constant-tempo segments from the MIDI file's tempo events. */
class TempoMap
{
public:
    struct Segment
    {
        double startSeconds = 0.0;
        double startQuarters = 0.0;
        double bpm = 120.0;
    };

    TempoMap() : TempoMap (120.0) {}
    /** A single tempo for the whole time line. */
    explicit TempoMap (double bpm);
    explicit TempoMap (std::vector<Segment> segments);

    double bpmAt (double seconds) const;
    double quartersAt (double seconds) const;

private:
    const Segment& segmentAt (double seconds) const;

    std::vector<Segment> segments;
};

/** One short MIDI message at its sample on the render's time line. */
struct ScheduledEvent
{
    std::int64_t sample = 0;
    std::array<juce::uint8, 3> bytes {};
    int size = 0;
};

/** What a render plays: events in time order, how long the music lasts and its tempo. */
struct MidiScore
{
    std::vector<ScheduledEvent> events;
    std::int64_t lengthSamples = 0; ///< the music's end; the tail follows
    TempoMap tempo;
    bool startPhrase = false; ///< plays the instrument's audition phrase from the start
};

/** Reads a standard MIDI file of format 0 or 1 and places its channel messages on samples at the
    given rate, through the file's tempo map. False with a user-facing sentence in error. */
bool readMidiScore (const juce::File& file, double sampleRate, MidiScore& score, juce::String& error);

/** The same from bytes already in memory; name is used in messages. */
bool readMidiScore (const void* data, size_t size, const juce::String& name, double sampleRate,
                    MidiScore& score, juce::String& error);

/** The audition phrase: sixteen strikes, an eighth note apart at the given tempo. */
MidiScore phraseScore (double sampleRate, double bpm);
} // namespace handpan::render
