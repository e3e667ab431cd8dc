/*
 * Turns a standard MIDI file into short messages at sample positions, with a length and a tempo
 * map. The path version of readMidiScore loads the bytes and hands them to the in-memory version,
 * which gathers the tempo events of the whole file into a TickClock, collects the messages track
 * by track, sorts them by tick and converts ticks to samples. The same clock also builds the
 * TempoMap, whose lookups search a sorted list of segments. phraseScore needs no file and fills in
 * only the phrase flag, tempo and length.
 */
#include "MidiScore.h"

#include <algorithm>
#include <cmath>

namespace handpan::render
{
TempoMap::TempoMap (double bpm) : segments { Segment { 0.0, 0.0, bpm } } {}

// The list must be in rising order of startSeconds, because segmentAt searches it by bisection.
TempoMap::TempoMap (std::vector<Segment> segmentList) : segments (std::move (segmentList))
{
    // segmentAt starts its search one past the first segment, so there must be at least one.
    if (segments.empty())
        segments.push_back ({});
}

const TempoMap::Segment& TempoMap::segmentAt (double seconds) const
{
    // Leaving the first segment out of the search means that after - 1 exists even for a time
    // before the first start. With starts at 0, 2 and 5 seconds, second 2 finds the segment at 5
    // and steps back to the one at 2, so a change counts from its own instant.
    auto after =
        std::upper_bound (segments.begin() + 1, segments.end(), seconds,
                          [] (double time, const Segment& segment) { return time < segment.startSeconds; });
    return *(after - 1);
}

double TempoMap::bpmAt (double seconds) const
{
    return segmentAt (seconds).bpm;
}

double TempoMap::quartersAt (double seconds) const
{
    const auto& segment = segmentAt (seconds);
    // In a segment that starts at second 2 and quarter 4 with 120 bpm, second 3 gives 4 + 1 * 120
    // / 60 = 6 quarters.
    return segment.startQuarters + (seconds - segment.startSeconds) * segment.bpm / 60.0;
}

namespace
{
/** Seconds of a tick position under the file's time format and tempo events. */
class TickClock
{
public:
    TickClock (short timeFormat, const juce::MidiMessageSequence& tempoEvents)
    {
        if (timeFormat < 0)
        {
            // SMPTE: frames per second in the high byte (as a negative number), ticks per frame low.
            const auto frames = -(int) (signed char) (timeFormat >> 8);
            // A frame count of 29 means the 29.97 rate. Otherwise the count is used as it is: the
            // bytes E7 28 (hexadecimal) mean 25 frames of 40 ticks, so a tick lasts 1 / (25 * 40)
            // = 0.001 seconds.
            const auto framesPerSecond = frames == 29 ? 30000.0 / 1001.0 : (double) frames;
            secondsPerTick = 1.0 / (juce::jmax (1.0, framesPerSecond) * juce::jmax (1, timeFormat & 0xff));
            smpte = true;
            // SMPTE ticks have a fixed length, so tempo events are left unread and changes stays
            // empty.
            return;
        }

        ticksPerQuarter = juce::jmax (1, (int) timeFormat);

        std::vector<std::pair<double, double>> tempi; // tick, seconds per quarter note
        for (const auto* holder : tempoEvents)
            if (holder->message.isTempoMetaEvent())
                tempi.emplace_back (holder->message.getTimeStamp(),
                                    holder->message.getTempoSecondsPerQuarterNote());
        // Stable, so that of several tempo events on one tick the last in the sequence takes
        // effect.
        std::stable_sort (tempi.begin(), tempi.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        // Until the first tempo event the file plays at 120 beats per minute.
        double seconds = 0.0, tick = 0.0, secondsPerQuarter = 0.5;
        for (const auto& [at, newSecondsPerQuarter] : tempi)
        {
            // Closes the stretch before this event at the old tempo, so it must run before tick
            // and secondsPerQuarter are updated. With 480 ticks per quarter and a first event at
            // tick 960, seconds becomes 960 * 0.5 / 480 = 1.0.
            seconds += (at - tick) * secondsPerQuarter / ticksPerQuarter;
            tick = at;
            // A tempo of zero seconds per quarter would later divide by zero in tempoMap, so it
            // counts as 120 bpm.
            secondsPerQuarter = newSecondsPerQuarter > 0.0 ? newSecondsPerQuarter : 0.5;
            changes.push_back ({ tick, seconds, secondsPerQuarter });
        }
    }

    double secondsAt (double tick) const
    {
        if (smpte)
            return tick * secondsPerTick;

        double startTick = 0.0, startSeconds = 0.0, secondsPerQuarter = 0.5;
        for (const auto& change : changes)
        {
            // Relies on changes being sorted by tick. A change exactly on the asked tick is
            // already taken.
            if (change.tick > tick)
                break;
            startTick = change.tick;
            startSeconds = change.seconds;
            secondsPerQuarter = change.secondsPerQuarter;
        }
        // Continuing the example with 0.25 seconds per quarter from tick 960, tick 1440 lies at
        // 1.0 + 480 * 0.25 / 480 = 1.25 seconds.
        return startSeconds + (tick - startTick) * secondsPerQuarter / ticksPerQuarter;
    }

    TempoMap tempoMap() const
    {
        // SMPTE time has no quarter notes to derive a tempo from, so a constant 120 bpm is
        // reported.
        if (smpte)
            return TempoMap (120.0);

        std::vector<TempoMap::Segment> segments { { 0.0, 0.0, 120.0 } };
        for (const auto& change : changes)
        {
            TempoMap::Segment segment { change.seconds, change.tick / ticksPerQuarter,
                                        60.0 / change.secondsPerQuarter };
            // A tempo event at tick 0 replaces the initial 120 bpm segment, and simultaneous
            // changes leave only the last, so no two segments share a start time.
            if (segments.back().startSeconds == segment.startSeconds)
                segments.back() = segment;
            else
                segments.push_back (segment);
        }
        return TempoMap (std::move (segments));
    }

private:
    // A tempo change with its start time already worked out; its tempo holds from tick until the
    // next change.
    struct Change
    {
        double tick, seconds, secondsPerQuarter;
    };

    std::vector<Change> changes;
    double ticksPerQuarter = 960.0;
    double secondsPerTick = 0.0;
    bool smpte = false;
};
} // namespace

bool readMidiScore (const void* data, size_t size, const juce::String& name, double sampleRate,
                    MidiScore& score, juce::String& error)
{
    // The false makes the stream read the caller's memory without a copy, so data must stay valid
    // during the call.
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    int format = -1;
    if (!file.readFrom (stream, true, &format))
    {
        error = name + " is not a standard MIDI file.";
        return false;
    }
    if (format == 2)
    {
        error = name +
                " is a MIDI file of format 2 (independent patterns); only formats 0 and 1 can be rendered.";
        return false;
    }

    // Zero ticks per quarter note (or per SMPTE frame) puts every event at an undefined time.
    if (const auto division = file.getTimeFormat(); division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        error =
            name + " gives its time division as 0 ticks, so its events have no time; it cannot be rendered.";
        return false;
    }

    juce::MidiMessageSequence tempoEvents;
    file.findAllTempoEvents (tempoEvents);
    const TickClock clock (file.getTimeFormat(), tempoEvents);

    struct Placed
    {
        double tick;
        ScheduledEvent event;
    };
    std::vector<Placed> placed;
    // Meta and system exclusive messages count here too, although they are not scheduled, so
    // silence written at the end of a track lengthens the music.
    double lastTick = 0.0;

    for (int track = 0; track < file.getNumTracks(); ++track)
        for (const auto* holder : *file.getTrack (track))
        {
            const auto& message = holder->message;
            lastTick = juce::jmax (lastTick, message.getTimeStamp());
            // The size limits match the three-byte array of ScheduledEvent and keep the copy below
            // inside it.
            if (message.isMetaEvent() || message.isSysEx() || message.getRawDataSize() > 3 ||
                message.getRawDataSize() < 1)
                continue;

            Placed entry { message.getTimeStamp(), {} };
            entry.event.size = message.getRawDataSize();
            std::copy_n (message.getRawData(), entry.event.size, entry.event.bytes.begin());
            placed.push_back (entry);
        }

    if (placed.empty())
    {
        error = name + " has no notes or other channel messages to play.";
        return false;
    }

    // Tracks were appended one after another: a stable sort keeps each track's own order and puts
    // simultaneous events of earlier tracks first.
    std::stable_sort (placed.begin(), placed.end(),
                      [] (const Placed& a, const Placed& b) { return a.tick < b.tick; });

    // The score is replaced only after all checks have passed; a failed call leaves the caller's
    // score as it was.
    score = {};
    score.events.reserve (placed.size());
    for (auto& entry : placed)
    {
        // Each position is rounded from its absolute time, so rounding errors do not add up. 1.25
        // seconds at 48000 Hz is sample 60000.
        entry.event.sample = (std::int64_t) std::llround (clock.secondsAt (entry.tick) * sampleRate);
        score.events.push_back (entry.event);
    }
    // The length reaches at least one sample past the last event, so that event lies inside the
    // music. back() is valid because an empty list was refused above.
    score.lengthSamples = juce::jmax (score.events.back().sample + 1,
                                      (std::int64_t) std::llround (clock.secondsAt (lastTick) * sampleRate));
    score.tempo = clock.tempoMap();
    return true;
}

bool readMidiScore (const juce::File& file, double sampleRate, MidiScore& score, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = file.isDirectory() ? file.getFullPathName() + " is a folder, not a MIDI file."
                                   : "The MIDI file " + file.getFullPathName() + " does not exist.";
        return false;
    }

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
    {
        error = "The MIDI file " + file.getFullPathName() + " cannot be read.";
        return false;
    }

    return readMidiScore (bytes.getData(), bytes.getSize(), file.getFileName(), sampleRate, score, error);
}

MidiScore phraseScore (double sampleRate, double bpm)
{
    // The processor plays the phrase's sixteen strikes itself, 30 / tempo seconds apart; the music
    // ends with the last strike.
    MidiScore score;
    score.startPhrase = true;
    score.tempo = TempoMap (bpm);
    // The limits keep the divisor above zero. At 48000 Hz and 120 bpm a step is 12000 samples;
    // sixteen strikes have fifteen gaps, so the length is 15 * 12000 + 1 = 180001.
    const auto step = std::llround (sampleRate * 30.0 / juce::jlimit (20.0, 400.0, bpm));
    score.lengthSamples = 15 * step + 1;
    return score;
}
} // namespace handpan::render
