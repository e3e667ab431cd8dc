// Writes the dense, deterministic MIDI file that the peer comparison renders with both players:
// a new note every 1/64 second, each held for one second, so that 64 notes are held at once, on
// keys 60 to 68 (the instrument's nine pads under consecutive-pad mapping) with steel drums as the
// General MIDI program. A note-off releases every voice of its key and channel, so each note takes
// a channel on which its key is not held (every channel but the drums' tenth).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc < 2)
    {
        std::cerr << "Usage: handpan-bench-midi OUTPUT.mid [SECONDS]\n";
        return 2;
    }
    const auto seconds = argc > 2 ? juce::jlimit (1, 3600, juce::String (argv[2]).getIntValue()) : 60;

    constexpr int ticksPerQuarter = 480; // at 120 BPM: 960 ticks per second
    constexpr int notesPerSecond = 64;
    constexpr int holdTicks = 960;
    constexpr int steelDrums = 114;

    constexpr int drumChannel = 10;

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (int channel = 1; channel <= 16; ++channel)
        if (channel != drumChannel)
            track.addEvent (juce::MidiMessage::programChange (channel, steelDrums), 0.0);

    // heldUntil[channel][key]: the tick at which that key's note on that channel is let go.
    double heldUntil[17][9];
    for (auto& channelKeys : heldUntil)
        for (auto& until : channelKeys)
            until = -1.0;
    std::uint32_t random = 0x2545f491u;
    for (int note = 0; note < seconds * notesPerSecond; ++note)
    {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        const auto start = (double) note * 960.0 / notesPerSecond;
        const auto pad = (int) (random % 9u);
        const auto velocity = (juce::uint8) (70 + (random >> 8) % 50u);
        int channel = 1;
        while (channel <= 16 && (channel == drumChannel || heldUntil[channel][pad] >= start))
            ++channel;
        if (channel > 16)
            continue; // never with 64 notes over nine keys and fifteen channels
        heldUntil[channel][pad] = start + holdTicks;
        track.addEvent (juce::MidiMessage::noteOn (channel, 60 + pad, velocity), start);
        track.addEvent (juce::MidiMessage::noteOff (channel, 60 + pad), start + holdTicks);
    }
    track.sort();
    track.addEvent (juce::MidiMessage::endOfTrack(), track.getEndTime());

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);

    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    target.deleteFile();
    juce::FileOutputStream stream (target);
    if (stream.failedToOpen() || !file.writeTo (stream, 0))
    {
        std::cerr << "handpan-bench-midi: cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
