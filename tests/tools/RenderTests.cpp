/*
 * Tests the offline renderer at three depths: the score reader and option parser called directly,
 * the whole command line run inside the test process, and the built executable run as a child
 * process. Most tests write a small MIDI file into a RenderFolder, render it and read the audio
 * file back to check its length, onset, level, pitch or bytes. Each RenderFolder has its own user
 * data, which the runs and any processor a test builds on it share. Failing runs are checked for
 * their exit code, their message and the files they leave behind.
 */
#include "CommandLine.h"
#include "MidiScore.h"
#include "RenderOptions.h"

#include "plugin/BuiltInPresets.h"
#include "plugin/Processor.h"
#include "support/PitchMeasure.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace handpan::render;

namespace
{
// Equals the renderer's default rate, so runs without --rate can be checked in frames of this
// rate.
constexpr double rate = 48000.0;

// The two streams are kept apart so that a test can demand that a failing run writes nothing to
// the standard output.
struct Outcome
{
    int code = -1;
    std::string out, err;
};

/** A scratch folder with the renderer's user data inside it, so that no test reads or writes the
    user's own tunings and presets. */
struct RenderFolder
{
    // createTempFile only picks an unused name. Nothing exists on disk until the folder is created
    // below.
    RenderFolder() : folder (juce::File::createTempFile ("handpan-render"))
    {
        folder.createDirectory();
        // Created up front, so the entry "user" is already in every listing that names() gives and
        // a run cannot add it.
        userData().createDirectory();
    }
    ~RenderFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File userData() const { return file ("user"); }

    // Runs the command line in this process with string streams in place of the console. The user
    // data option goes in front of the test's own arguments, so no caller can forget it.
    Outcome run (juce::StringArray arguments) const
    {
        juce::StringArray all { "--user-data", userData().getFullPathName() };
        all.addArray (arguments);
        std::ostringstream out, err;
        Outcome outcome;
        outcome.code = runCommandLine (all, out, err, false);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    // Lists the top level only, files and folders alike. Sorting makes two listings comparable,
    // since the file system returns entries in no fixed order. Tests compare listings to find a
    // leftover temporary or output file; changes inside a subfolder do not show.
    juce::StringArray names() const
    {
        juce::StringArray list;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            list.add (entry.getFileName());
        list.sort (false);
        return list;
    }

    juce::File folder;
};

// Positions and lengths are in ticks of the file's time format. midiBytes puts the note-off at
// tick + lengthTicks, on channel 1.
struct Note
{
    int tick, key, velocity, lengthTicks;
};

// The tempo holds from its tick until the next tempo event.
struct Tempo
{
    int tick;
    double bpm;
};

/** A MIDI file of format 0 (one track) or 1 (tempo track, then the notes). */
juce::MemoryBlock midiBytes (int format, const std::vector<Tempo>& tempi, const std::vector<Note>& notes,
                             short timeFormat = 480)
{
    // A tempo event stores whole microseconds per quarter note: 120 BPM becomes 60000000 / 120 =
    // 500000, and 90 BPM is rounded to 666667.
    juce::MidiMessageSequence tempoTrack, noteTrack;
    for (const auto& tempo : tempi)
        tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / tempo.bpm)),
                             tempo.tick);
    for (const auto& note : notes)
    {
        noteTrack.addEvent (juce::MidiMessage::noteOn (1, note.key, (juce::uint8) note.velocity), note.tick);
        noteTrack.addEvent (juce::MidiMessage::noteOff (1, note.key), note.tick + note.lengthTicks);
    }
    noteTrack.updateMatchedPairs();

    // A positive time format is ticks per quarter note. A negative one is SMPTE time, with the
    // negated frame rate in the high byte and the ticks per frame in the low byte: -(25 << 8) | 40
    // is taken apart into 25 and 40.
    juce::MidiFile file;
    if (timeFormat > 0)
        file.setTicksPerQuarterNote (timeFormat);
    else
        file.setSmpteTimeFormat (-(signed char) (timeFormat >> 8), timeFormat & 0xff);

    // Format 0 allows a single track, so the notes are merged into the tempo events and sorted by
    // time. Any other number, including the format 2 of the rejection test, gets two tracks.
    if (format == 0)
    {
        tempoTrack.addSequence (noteTrack, 0.0);
        tempoTrack.sort();
        file.addTrack (tempoTrack);
    }
    else
    {
        file.addTrack (tempoTrack);
        file.addTrack (noteTrack);
    }

    juce::MemoryOutputStream stream;
    file.writeTo (stream, format);
    return stream.getMemoryBlock();
}

// ASSERT_TRUE needs a function that returns void. Its failure ends this helper and marks the test
// as failed, but the calling test goes on.
void writeMidiBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
}

void writeMidi (const juce::File& target, int format, const std::vector<Tempo>& tempi,
                const std::vector<Note>& notes)
{
    const auto bytes = midiBytes (format, tempi, notes);
    ASSERT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
}

// The defaults describe a file that could not be read: no channels, no frames and a rate of zero.
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bits = 0;
    bool floatingPoint = false;
};

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Audio audio;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An absent or unreadable file gives the empty result, which the callers notice when they
    // check for two channels or for a level.
    if (reader == nullptr)
        return audio;
    audio.sampleRate = reader->sampleRate;
    audio.bits = (int) reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Integer files are converted to floats on reading, so every format can be compared on the
    // same scale.
    reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

/** First frame where either channel's magnitude reaches the level, or -1. */
int firstFrameAbove (const juce::AudioBuffer<float>& buffer, float level)
{
    // Frames form the outer loop, so the result is the earliest frame over all channels and not
    // the first one found in channel 0.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (std::abs (buffer.getSample (channel, i)) >= level)
                return i;
    return -1;
}

// Joins the two channels by power: levels of 0.3 and 0.4 give sqrt (0.5 * (0.09 + 0.16)), about
// 0.354. The buffer must have at least two channels.
float rms (const juce::AudioBuffer<float>& buffer)
{
    return std::sqrt (0.5f * (buffer.getRMSLevel (0, 0, buffer.getNumSamples()) *
                                  buffer.getRMSLevel (0, 0, buffer.getNumSamples()) +
                              buffer.getRMSLevel (1, 0, buffer.getNumSamples()) *
                                  buffer.getRMSLevel (1, 0, buffer.getNumSamples())));
}

// False when either file cannot be read, so two absent files do not pass as identical.
bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock first, second;
    return a.loadFileAsData (first) && b.loadFileAsData (second) && first == second;
}

// An empty buffer passes, so a caller has to check the length as well.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

// Dry, unvaried strikes so that onsets can be measured in the output.
const juce::StringArray drySound { "--sound",      "Close & dry", "--set",       "human=0", "--set",
                                   "reverbOn=off", "--set",       "delayOn=off", "--set",   "modOn=off" };
} // namespace

//==============================================================================
TEST (RenderMidiScore, TempoMapAndTimeFormatsPlaceEventsOnTheirSamples)
{
    // A tempo map with one note, and the frame at 48 kHz where that note must start.
    struct Case
    {
        const char* what;
        int format;
        std::vector<Tempo> tempi;
        int noteTick;
        short timeFormat;
        std::int64_t expectedSample;
    };
    // The 90 BPM case shows the rounding: two beats of 666667 microseconds are 1.333334 s, or
    // 64000.03 frames, which must come out as 64000. In SMPTE time, tick 1500 at 1000 ticks per
    // second is 1.5 s, frame 72000, whatever the tempo event says.
    const std::vector<Case> cases {
        { "no tempo event plays at 120 BPM", 0, {}, 480, 480, 24000 },
        { "format 0, one tempo", 0, { { 0, 60.0 } }, 480, 480, 48000 },
        // One beat at 60 BPM, then 120 BPM: tick 960 is 1 s + 0.5 s.
        { "format 1, tempo change", 1, { { 0, 60.0 }, { 480, 120.0 } }, 960, 480, 72000 },
        { "format 1, change after the note", 1, { { 0, 90.0 }, { 1920, 30.0 } }, 960, 480, 64000 },
        // 25 frames of 40 ticks: 1000 ticks per second, tempo events ignored.
        { "SMPTE time", 1, { { 0, 60.0 } }, 1500, (short) (-(25 << 8) | 40), 72000 },
    };

    for (const auto& c : cases)
    {
        const auto bytes = midiBytes (c.format, c.tempi, { { c.noteTick, 62, 100, 10 } }, c.timeFormat);
        MidiScore score;
        juce::String error;
        ASSERT_TRUE (readMidiScore (bytes.getData(), bytes.getSize(), "test.mid", rate, score, error))
            << c.what << error;
        // Just the note-on and the note-off: tempo events shape the times but do not appear among
        // the events.
        ASSERT_EQ (score.events.size(), 2u) << c.what;
        EXPECT_EQ (score.events[0].sample, c.expectedSample) << c.what;
        // Status 0x90 is a note-on on the first channel.
        EXPECT_EQ (score.events[0].bytes[0], 0x90) << c.what;
        EXPECT_EQ (score.events[0].bytes[1], 62) << c.what;
        EXPECT_GT (score.events[1].sample, score.events[0].sample) << c.what;
        // The length is one past the last event's frame at the least, so a render of that many
        // frames still reaches the note-off.
        EXPECT_GE (score.lengthSamples, score.events[1].sample + 1) << c.what;
    }
}

TEST (RenderMidiScore, TempoMapReportsTempoAndBeatPosition)
{
    const auto bytes = midiBytes (1, { { 0, 60.0 }, { 480, 120.0 } }, { { 1920, 60, 100, 10 } });
    MidiScore score;
    juce::String error;
    ASSERT_TRUE (readMidiScore (bytes.getData(), bytes.getSize(), "test.mid", rate, score, error));
    EXPECT_DOUBLE_EQ (score.tempo.bpmAt (0.5), 60.0);
    // The tempo change lies exactly at 1.0 s, and that instant already belongs to the new tempo.
    EXPECT_DOUBLE_EQ (score.tempo.bpmAt (1.0), 120.0);
    EXPECT_DOUBLE_EQ (score.tempo.quartersAt (0.5), 0.5);
    // One beat in the first second at 60 BPM and two in the next at 120 BPM make three quarters.
    EXPECT_DOUBLE_EQ (score.tempo.quartersAt (2.0), 3.0);
}

TEST (RenderOptionsParsing, ValuesInBothFormsAndDefaults)
{
    RenderOptions options;
    juce::String error;
    // Mixes "--name=value" with "--name value". In "--set=tone=50" the first equals sign ends the
    // option's name and the second splits the setting, and the spaces in "reverb = 30" are
    // dropped.
    ASSERT_TRUE (parseOptions ({ "--rate=44100", "--block", "128", "--tail", "2.5", "--bits=16", "--set",
                                 "reverb = 30", "--set=tone=50", "in.mid", "out.flac" },
                               options, error))
        << error;
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 128);
    EXPECT_FALSE (options.autoTail);
    EXPECT_EQ (options.tailSeconds, 2.5);
    EXPECT_EQ (options.bits, 16);
    // Settings keep the order of the command line.
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[0].first, "reverb");
    EXPECT_EQ (options.settings[0].second, "30");
    EXPECT_EQ (options.settings[1].first, "tone");
    EXPECT_EQ (options.input.getFileName(), "in.mid");
    EXPECT_EQ (options.output.getFileName(), "out.flac");

    RenderOptions defaults;
    // With --phrase the one positional argument is the output, as there is no MIDI file to name.
    ASSERT_TRUE (parseOptions ({ "--phrase", "p.wav" }, defaults, error));
    EXPECT_EQ (defaults.sampleRate, 48000.0);
    EXPECT_EQ (defaults.blockSize, 512);
    EXPECT_TRUE (defaults.autoTail);
    EXPECT_EQ (defaults.bits, 24);
    EXPECT_TRUE (defaults.phrase);
}

//==============================================================================
TEST (RenderCommandLine, EveryBadInputFailsWithOneLineAndLeavesNoFile)
{
    RenderFolder dir;
    writeMidi (dir.file ("song.mid"), 1, { { 0, 120.0 } }, { { 0, 62, 100, 240 } });
    // Has a tempo event but no notes, which must be reported instead of rendered as silence.
    writeMidi (dir.file ("tempo-only.mid"), 0, { { 0, 120.0 } }, {});
    {
        // In format 2 the tracks are independent patterns with no common timeline.
        const auto pattern = midiBytes (2, { { 0, 120.0 } }, { { 0, 62, 100, 240 } });
        dir.file ("pattern.mid").replaceWithData (pattern.getData(), pattern.getSize());
    }
    dir.file ("notes.txt").replaceWithText ("not a MIDI file at all");
    dir.file ("broken.khpan").replaceWithText ("<KelvoHandpanPreset><nonsense/></KelvoHandpanPreset>");
    dir.file ("a folder.wav").createDirectory();
    // One event 2^28 - 1 ticks away at 20 beats per minute and 96 ticks per quarter: 97 days.
    writeMidiBytes (dir.file ("far.mid"),
                    midiBytes (0, { { 0, 20.0 } }, { { (1 << 28) - 241, 62, 100, 240 } }, 96));
    {
        // The division follows the chunk name (4 bytes), its length (4), the format (2) and the
        // track count (2), so it sits at bytes 12 and 13. It is patched in the finished file to
        // get a header with zero ticks.
        auto zeroDivision = midiBytes (0, { { 0, 120.0 } }, { { 0, 62, 100, 240 } });
        static_cast<char*> (zeroDivision.getData())[12] = 0; // the header's division, big-endian
        static_cast<char*> (zeroDivision.getData())[13] = 0;
        writeMidiBytes (dir.file ("division0.mid"), zeroDivision);
    }
    const auto readOnly = dir.file ("locked.wav");
    readOnly.replaceWithText ("an earlier render");
    readOnly.setReadOnly (true);
    // Creates dangling.wav as a link to gone/take.wav, a file in a folder that does not exist.
    ASSERT_TRUE (dir.file ("gone/take.wav").createSymbolicLink (dir.file ("dangling.wav"), true));
    // The line after a scale's description must hold the number of pitches; here the text ends
    // first.
    dir.file ("nocount.scl").replaceWithText ("! no count\nJust a description\n");
    dir.file ("ok.scl").replaceWithText ("fifths\n2\n3/2\n2/1\n");
    // Three of the seven numbers that a keyboard mapping starts with.
    dir.file ("short.kbm").replaceWithText ("0\n0\n127\n");
    const auto song = dir.file ("song.mid").getFullPathName();
    const auto out = dir.file ("out.wav").getFullPathName();

    // The message is a fragment that must occur in the error text, so wording around it may change
    // freely.
    struct Case
    {
        juce::StringArray arguments;
        int code;
        const char* message;
    };
    // Cases with badUsage are wrong as a command line, such as an unknown option or a value
    // outside an option's limits. Those with failed are well formed but name a file, sound, tuning
    // or parameter value that cannot be used. The far.mid case is 2^28 - 1 ticks / 96 * 3 s per
    // beat, about 8388608 s, which is the 97 days and 2 hours in its message.
    const std::vector<Case> cases {
        { { dir.file ("missing.mid").getFullPathName(), out }, failed, "does not exist" },
        { { dir.folder.getFullPathName(), out }, failed, "is a folder, not a MIDI file" },
        { { dir.file ("notes.txt").getFullPathName(), out }, failed, "is not a standard MIDI file" },
        { { dir.file ("tempo-only.mid").getFullPathName(), out }, failed, "has no notes" },
        { { dir.file ("pattern.mid").getFullPathName(), out }, failed, "format 2" },
        { { "--sound", "Banjo", song, out }, failed, "Unknown sound \"Banjo\"" },
        { { "--sound", "13", song, out }, failed, "There is no factory sound 13" },
        { { "--tuning", "Z minor", song, out }, failed, "Unknown tuning \"Z minor\"" },
        { { "--set", "loudness=3", song, out }, failed, "Unknown parameter \"loudness\"" },
        { { "--set", "reverb=150", song, out }, failed, "out of range for \"reverb\" (0 to 100)" },
        { { "--set", "reverb=nan", song, out }, failed, "is not a number" },
        { { "--set", "reverbType=Cave", song, out }, failed, "is not a choice of \"reverbType\"" },
        { { "--set", "base=60.5", song, out }, failed, "takes whole numbers" },
        { { "--set", "ring=maybe", song, out }, failed, "is a switch" },
        { { "--preset", dir.file ("none.khpan").getFullPathName(), song, out }, failed, "does not exist" },
        { { "--preset", dir.folder.getFullPathName(), song, out }, failed, "is a folder, not a preset file" },
        { { "--preset", dir.file ("broken.khpan").getFullPathName(), song, out }, failed, "" },
        { { song, dir.file ("no/such/folder/out.wav").getFullPathName() }, failed, "does not exist" },
        { { song, dir.file ("a folder.wav").getFullPathName() }, failed, "is a folder" },
        { { song, dir.file ("out.mp3").getFullPathName() }, failed, "must end in .wav or .flac" },
        { { "--bits", "32", song, dir.file ("out.flac").getFullPathName() },
          failed,
          "FLAC files hold 16 or 24 bits" },
        { { dir.file ("far.mid").getFullPathName(), out },
          failed,
          " s (97 days 2 h), longer than --max-length 10800 s (3 h); nothing was written." },
        { { "--max-length", "1", song, out }, failed, "longer than --max-length 1 s;" },
        { { dir.file ("division0.mid").getFullPathName(), out }, failed, "time division as 0 ticks" },
        { { song, readOnly.getFullPathName() }, failed, "locked.wav is read-only; it was left unchanged" },
        { { song, dir.file ("dangling.wav").getFullPathName() },
          failed,
          "gone/take.wav, which does not exist" },
        { { "--max-length", "0", song, out }, badUsage, "--max-length must be a number of seconds above 0" },
        { { song, song }, badUsage, "must not be the MIDI file" },
        { { "--set", "reverb", song, out }, badUsage, "--set needs ID=VALUE" },
        { { "--bits", "20", song, out }, badUsage, "--bits must be 16, 24 or 32" },
        { { "--rate", "1000", song, out }, badUsage, "--rate must be" },
        { { "--tempo", "fast", song, out }, badUsage, "--tempo must be" },
        { { "--tail", "-1", song, out }, badUsage, "--tail must be" },
        { { "--loud", song, out }, badUsage, "Unknown option --loud" },
        { { "--quiet=yes", song, out }, badUsage, "takes no value" },
        { { song }, badUsage, "Give the MIDI file and the output file" },
        { { "--phrase" }, badUsage, "--phrase needs one argument" },
        { { "--sound", "2", "--preset", "x.khpan", song, out }, badUsage, "either --sound or --preset" },
        { { "--tuning-file", dir.file ("nocount.scl").getFullPathName(), song, out },
          failed,
          "nocount.scl: The scale file has no count of pitches after its description." },
        { { "--tuning-file", dir.file ("none.scl").getFullPathName(), song, out }, failed, "does not exist" },
        { { "--tuning-file", dir.file ("ok.scl").getFullPathName(), "--kbm",
            dir.file ("short.kbm").getFullPathName(), song, out },
          failed,
          "short.kbm: The keyboard mapping needs seven numbers" },
        { { "--tuning", "D Kurd 9", "--tuning-file", "x.scl", song, out },
          badUsage,
          "either --tuning or --tuning-file" },
        { { "--kbm", "x.kbm", song, out }, badUsage, "give the scale with --tuning-file" },
        { { song, out, "--rate" }, badUsage, "--rate needs a value" },
    };

    // Taken after all the inputs are in place, so any difference later comes from a run.
    const auto before = dir.names();
    for (const auto& c : cases)
    {
        const auto what = c.arguments.joinIntoString (" ");
        const auto outcome = dir.run (c.arguments);
        EXPECT_EQ (outcome.code, c.code) << what;
        EXPECT_TRUE (outcome.out.empty()) << what;
        // The prefix must open the text, so that the line names its program in a script's log.
        EXPECT_EQ (juce::String (outcome.err).indexOf ("handpan-render: "), 0) << what << ": " << outcome.err;
        EXPECT_TRUE (juce::String (outcome.err).contains (c.message)) << what << ": " << outcome.err;
        // Asks for more than ten characters after the prefix and the line break, so that a bare
        // prefix does not pass.
        EXPECT_GT (outcome.err.size(), std::strlen ("handpan-render: ") + 10) << what;
        // Exactly one line break: the message is complete, and no second message or usage text
        // follows.
        EXPECT_EQ (std::count (outcome.err.begin(), outcome.err.end(), '\n'), 1)
            << what << ": " << outcome.err;
        // Compared after each run, so that a leftover file is blamed on the command that made it.
        EXPECT_EQ (dir.names().joinIntoString (","), before.joinIntoString (",")) << what;
    }
    // The listing shows names only, so the contents of the locked file are checked separately.
    EXPECT_EQ (readOnly.loadFileAsString(), "an earlier render");
    readOnly.setReadOnly (false);
}

TEST (RenderCommandLine, WritesThroughLinksAndFailsWhenTheWriteFails)
{
    RenderFolder dir;
    writeMidi (dir.file ("song.mid"), 0, {}, { { 0, 62, 100, 240 } });
    const auto song = dir.file ("song.mid").getFullPathName();

    // A link keeps being a link; the file it points to receives the render.
    const auto target = dir.file ("takes/final.wav");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("an earlier take"));
    const auto link = dir.file ("latest.wav");
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    // The output path is the link. If the finished file were simply renamed onto it, the link
    // itself would be replaced and takes/final.wav would keep its old text.
    ASSERT_EQ (dir.run ({ "--tail", "0.2", song, link.getFullPathName() }).code, success);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), target);
    EXPECT_EQ (readAudio (target).buffer.getNumChannels(), 2);
    // Looks in the target's own folder, which the top-level listing of names() does not cover.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file is left beside the target";

    // A device cannot be replaced by renaming: the render goes into it, and a device that refuses
    // the writes makes the render fail.
    ASSERT_TRUE (juce::File ("/dev/full").createSymbolicLink (dir.file ("full.wav"), true));
    // On Linux every write to /dev/full fails with "no space left on device", which gives a write
    // error without filling a disk.
    const auto full = dir.run ({ "--tail", "0.2", song, dir.file ("full.wav").getFullPathName() });
    EXPECT_EQ (full.code, failed);
    EXPECT_TRUE (juce::String (full.err).contains ("full.wav failed: /dev/full is a device")) << full.err;
    // The link must survive the failure too, neither deleted nor replaced by a regular file.
    EXPECT_TRUE (dir.file ("full.wav").isSymbolicLink());
}

TEST (RenderCommandLine, FailedRenderKeepsTheExistingFile)
{
    RenderFolder dir;
    writeMidi (dir.file ("song.mid"), 0, {}, { { 0, 62, 100, 240 } });
    const auto target = dir.file ("out.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous render"));

    // 900 is outside the range of reverb, so the run fails while a good earlier render stands at
    // the output path.
    const auto outcome = dir.run (
        { "--set", "reverb=900", dir.file ("song.mid").getFullPathName(), target.getFullPathName() });
    EXPECT_EQ (outcome.code, failed);
    EXPECT_EQ (target.loadFileAsString(), "the previous render");
    // The exact listing also shows that no temporary file was left beside the output.
    EXPECT_EQ (dir.names().joinIntoString (","), "out.wav,song.mid,user");

    // A good render replaces it.
    ASSERT_EQ (
        dir.run ({ "--tail", "0.2", dir.file ("song.mid").getFullPathName(), target.getFullPathName() }).code,
        success);
    EXPECT_EQ (readAudio (target).buffer.getNumChannels(), 2);
    EXPECT_EQ (dir.names().joinIntoString (","), "out.wav,song.mid,user");
}

//==============================================================================
TEST (RenderCommandLine, NotesSoundOnTheirSampleWhateverTheBlockSize)
{
    RenderFolder dir;
    // One beat at 60 BPM, then 120 BPM: the note at tick 960 starts at 1.5 s, frame 72000.
    writeMidi (dir.file ("song.mid"), 1, { { 0, 60.0 }, { 480, 120.0 } }, { { 960, 62, 110, 240 } });

    std::vector<int> onsets;
    // Frame 72000 falls inside a block of 512 (140 * 512 = 71680, so at offset 320), on the first
    // frame of a block of 100, and in a block of its own at size 1. An event moved to a block's
    // edge would therefore shift the onset between the runs.
    for (auto block : { "512", "100", "1" })
    {
        // Copies the shared constant list, so the options of one pass do not pile up in the next.
        auto arguments = drySound;
        arguments.addArray ({ "--block", block, "--tail", "0.5", dir.file ("song.mid").getFullPathName(),
                              dir.file ("out.wav").getFullPathName() });
        const auto outcome = dir.run (arguments);
        ASSERT_EQ (outcome.code, success) << outcome.err;

        const auto audio = readAudio (dir.file ("out.wav"));
        ASSERT_EQ (audio.buffer.getNumChannels(), 2);
        EXPECT_EQ (audio.sampleRate, rate);
        // The note-off at tick 1200 is frame 84000, so the music has 84001 frames including that
        // one. The tail of 0.5 s adds 24000.
        EXPECT_EQ (audio.bits, 24);
        // The note-off at 1.75 s ends the music; the fixed tail follows exactly.
        EXPECT_EQ (audio.buffer.getNumSamples(), 84001 + 24000) << "block " << block;
        EXPECT_TRUE (allFinite (audio.buffer));
        // The threshold of 0.001 is -60 dBFS, low enough to catch the very beginning of the
        // strike.
        onsets.push_back (firstFrameAbove (audio.buffer, 1.0e-3f));
    }

    // The effects' latency is compensated: the strike starts at its own frame, within the take's
    // lead-in, and identically for every block size.
    EXPECT_GE (onsets[0], 72000);
    // 480 frames are 10 ms, the most that the recording's lead-in may take.
    EXPECT_LT (onsets[0], 72000 + 480);
    EXPECT_EQ (onsets[1], onsets[0]);
    EXPECT_EQ (onsets[2], onsets[0]);
}

TEST (RenderCommandLine, AutomaticTailEndsWhenTheOutputFallsSilent)
{
    RenderFolder dir;
    // Audition phrase at 120 BPM: strikes 0.25 s apart, the last one at frame 180000.
    const auto outcome = dir.run ({ "--phrase", "--tempo", "120", "--set", "reverbOn=off", "--set",
                                    "delayOn=off", dir.file ("phrase.wav").getFullPathName() });
    ASSERT_EQ (outcome.code, success) << outcome.err;
    const auto audio = readAudio (dir.file ("phrase.wav"));
    const auto frames = audio.buffer.getNumSamples();

    // Built on the same user data only to ask for the tail length that the processor reports,
    // which serves as the upper limit below.
    handpan::HandpanProcessor reference (dir.userData().getChildFile ("tunings.json"),
                                         dir.userData().getChildFile ("Presets"));
    // At least 0.1 s must follow the last strike, so a render that stops with the final event
    // fails here.
    EXPECT_GT (frames, 180001 + 4800);
    // The automatic tail must end before the full reported tail, otherwise the silence was not
    // detected.
    EXPECT_LT (frames, 180001 + (int) (reference.getTailLengthSeconds() * rate));

    // The file ends with the last block that still sounds above -90 dBFS.
    auto lastBlockPeak = 0.0f;
    // 512 is the default block size, which this run uses, so these frames are the last block
    // rendered.
    for (int channel = 0; channel < 2; ++channel)
        lastBlockPeak = juce::jmax (lastBlockPeak, audio.buffer.getMagnitude (channel, frames - 512, 512));
    // -90 dBFS is 10^(-90 / 20), about 3.16e-5, so the limit lies just under it. The upper limit
    // of 0.01, or -40 dBFS, makes sure that the sound had died away and was not cut off.
    EXPECT_GE (lastBlockPeak, 3.1e-5f);
    EXPECT_LT (lastBlockPeak, 1.0e-2f);
    EXPECT_TRUE (allFinite (audio.buffer));
}

TEST (RenderCommandLine, FormatsAndRates)
{
    RenderFolder dir;
    writeMidi (dir.file ("song.mid"), 0, {}, { { 0, 62, 100, 240 }, { 240, 65, 90, 240 } });
    const auto song = dir.file ("song.mid").getFullPathName();
    // Renders the same song with extra options and reads the result. The lambda returns a value,
    // so it has to use EXPECT; after a failed run the caller gets the empty Audio.
    auto render = [&] (const juce::String& name, juce::StringArray extra)
    {
        extra.addArray ({ "--tail", "0.3", song, dir.file (name).getFullPathName() });
        const auto outcome = dir.run (extra);
        EXPECT_EQ (outcome.code, success) << outcome.err;
        return readAudio (dir.file (name));
    };

    const auto wav16 = render ("a.wav", { "--bits", "16" });
    const auto flac16 = render ("a.flac", { "--bits", "16" });
    const auto float32 = render ("f.wav", { "--bits", "32" });
    const auto slow = render ("slow.flac", { "--rate", "44100" });

    EXPECT_EQ (wav16.bits, 16);
    EXPECT_EQ (flac16.bits, 16);
    // ASSERT and not EXPECT, because the loop below indexes both buffers with the length of one.
    ASSERT_EQ (flac16.buffer.getNumSamples(), wav16.buffer.getNumSamples());
    // FLAC is lossless, so equal bit depths must give equal samples. The two files come from
    // separate renders, so this also needs the rendering to be repeatable.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < wav16.buffer.getNumSamples(); ++i)
            ASSERT_EQ (flac16.buffer.getSample (channel, i), wav16.buffer.getSample (channel, i));

    EXPECT_TRUE (float32.floatingPoint);
    EXPECT_EQ (float32.bits, 32);
    // Rules out silence, for which the comparison of levels below would pass without meaning.
    EXPECT_GT (rms (float32.buffer), 1.0e-3f);
    // Sixteen bits hold the same signal within their step.
    EXPECT_NEAR (rms (wav16.buffer), rms (float32.buffer), 1.0e-4f);

    EXPECT_EQ (slow.sampleRate, 44100.0);
    EXPECT_EQ (slow.bits, 24);
    // The last note ends at tick 480, 0.5 s at the default 120 BPM: 22050 + 1 + 13230 = 35281
    // frames at 44.1 kHz.
    EXPECT_EQ (slow.buffer.getNumSamples(),
               (int) std::llround (0.5 * 44100.0) + 1 + (int) std::llround (0.3 * 44100.0));
}

TEST (RenderCommandLine, SoundsPresetsTuningsAndParameters)
{
    RenderFolder dir;
    {
        // Writes a custom tuning and a preset into the user data that the runs below read. The
        // block destroys this processor before the first run starts.
        handpan::HandpanProcessor author (dir.userData().getChildFile ("tunings.json"),
                                          dir.userData().getChildFile ("Presets"));
        ASSERT_TRUE (author.saveTuning ("Low pentatonic", { 45, 50, 52, 55, 57, 59, 62, 64, 67 }));
        // Set before the snapshot is taken, so the preset differs from the default sound by its
        // output level.
        author.setParameter ("output", -20.0f);
        ASSERT_TRUE (author.saveUserPreset ("Quiet pan", author.presetSnapshot(), false))
            << author.presetError();
    }

    const auto listing = dir.run ({ "--list-tunings" });
    ASSERT_EQ (listing.code, success);
    EXPECT_TRUE (juce::String (listing.out).contains ("Recorded D minor"));
    EXPECT_TRUE (juce::String (listing.out).contains ("Low pentatonic"));
    EXPECT_TRUE (juce::String (listing.out).contains ("(custom)"));

    const auto sounds = dir.run ({ "--list-sounds" });
    // One line for each factory sound and no heading, so counting line breaks counts the sounds.
    EXPECT_EQ (std::count (sounds.out.begin(), sounds.out.end(), '\n'), 12);
    EXPECT_TRUE (juce::String (sounds.out).contains ("12  Slow mandala"));

    const auto parameters = dir.run ({ "--list-params" });
    EXPECT_EQ (std::count (parameters.out.begin(), parameters.out.end(), '\n'),
               handpan::HandpanProcessor::parameterCount);
    EXPECT_TRUE (juce::String (parameters.out).contains ("Room | Hall | Plate"));

    // Renders the built-in phrase with a fixed tail of 0.5 s, so the results have equal lengths
    // and their levels can be compared.
    auto phrase = [&] (const juce::String& name, juce::StringArray extra)
    {
        extra.addArray ({ "--phrase", "--tail", "0.5", dir.file (name).getFullPathName() });
        const auto outcome = dir.run (extra);
        EXPECT_EQ (outcome.code, success) << name << ": " << outcome.err;
        return readAudio (dir.file (name)).buffer;
    };

    const auto plain = phrase ("plain.wav", {});
    // Names the default sound in another letter case. It has to match the plain render byte for
    // byte, which shows both what the default is and that case is ignored.
    const auto byName = phrase ("name.wav", { "--sound", "natural BRONZE" });
    const auto quiet =
        phrase ("quiet.wav",
                { "--preset", dir.userData().getChildFile ("Presets/Quiet pan.khpan").getFullPathName() });
    // Reaches the level of the preset through --set, so both routes to a parameter must agree.
    const auto setQuiet = phrase ("set.wav", { "--set", "output=-20" });
    const auto retuned = phrase ("retuned.wav", { "--tuning", "low PENTATONIC", "--set", "reverbType=hall" });

    ASSERT_GT (rms (plain), 1.0e-3f);
    EXPECT_TRUE (sameBytes (dir.file ("name.wav"), dir.file ("plain.wav")));
    // -20 dB against the first sound's own output level, which sets its loudness.
    const auto quieter = std::pow (10.0f, (-20.0f - handpan::factorySoundLevel ("Natural bronze")) / 20.0f);
    // The ratio depends on the level stored in the factory sound: if that were -6 dB, the change
    // would be -14 dB and the ratio 10^(-14 / 20), about 0.2.
    EXPECT_NEAR (rms (quiet) / rms (plain), quieter, 0.03f);
    EXPECT_NEAR (rms (setQuiet) / rms (plain), quieter, 0.03f);
    EXPECT_EQ (byName.getNumSamples(), plain.getNumSamples());
    // Tuning and reverb type change the sound but not the length, so the byte comparison below
    // differs because of the audio.
    EXPECT_EQ (retuned.getNumSamples(), plain.getNumSamples());
    EXPECT_FALSE (sameBytes (dir.file ("retuned.wav"), dir.file ("plain.wav")));
}

TEST (RenderCommandLine, ScalaScaleFromTheCommandLineSoundsWithinThreeCents)
{
    RenderFolder dir;
    // Quarter tones: field 3 lies a tone and a half above the Ding.
    juce::String quarterTones ("! 24-EDO\nQuarter tones\n24\n");
    // In a Scala file a number with a decimal point is in cents, while one without is a ratio. The
    // single decimal place makes the first step "50.0", 50 cents; "50" would mean 50/1.
    for (int step = 1; step <= 24; ++step)
        quarterTones << juce::String (step * 50.0, 1) << "\n";
    dir.file ("quarter.scl").replaceWithText (quarterTones);
    // After the comment line come the map size, first key, last key, middle key, reference key,
    // reference frequency and the scale degree of the octave. Size 0 maps the keys in straight
    // order, and degree 24 is the full octave of this scale.
    dir.file ("ding200.kbm").replaceWithText ("! Ding on A3 at 200 Hz\n0\n0\n127\n57\n57\n200.0\n24\n");

    // Plays one key with the given scale options and returns how many cents its sound lies from
    // expectedHz.
    auto pitchOf = [&] (int key, juce::StringArray scala, double expectedHz)
    {
        // 960 ticks at 120 BPM hold the note for one second. With the tail the file lasts 1.5 s,
        // long enough for the measured stretch.
        writeMidi (dir.file ("one.mid"), 1, { { 0, 120.0 } }, { { 0, key, 110, 960 } });
        auto arguments = drySound;
        // With these settings key 60 plays the Ding and key 63 plays field 3, which is what the
        // calls below rely on.
        arguments.addArray (
            { "--set", "mapping=1", "--set", "base=60", "--set", "sympathy=0", "--tail", "0.5" });
        arguments.addArray (scala);
        arguments.addArray (
            { dir.file ("one.mid").getFullPathName(), dir.file ("one.wav").getFullPathName() });
        const auto outcome = dir.run (arguments);
        EXPECT_EQ (outcome.code, success) << outcome.err;
        const auto audio = readAudio (dir.file ("one.wav"));
        // Takes one second starting at 0.1 s, after the attack, and adds the two channels into one
        // signal.
        std::vector<float> second;
        for (int i = (int) (0.1 * rate); i < (int) (1.1 * rate) && i < audio.buffer.getNumSamples(); ++i)
            second.push_back (audio.buffer.getSample (0, i) + audio.buffer.getSample (1, i));
        // The search covers 50 cents on either side of expectedHz. A note further away is not
        // measured truly, but the strongest line found must still lie within 3 cents to pass.
        return handpan::test::centsBetween (handpan::test::measurePitchNear (second, rate, expectedHz),
                                            expectedHz);
    };

    const auto scale = dir.file ("quarter.scl").getFullPathName();
    const auto mapping = dir.file ("ding200.kbm").getFullPathName();
    const auto a3 = 220.0;
    EXPECT_LT (std::abs (pitchOf (60, { "--tuning-file", scale }, a3)), 3.0);
    // Three steps of 50 cents are 1.5 semitones: 220 * 2^(1.5 / 12) is about 239.9 Hz.
    EXPECT_LT (std::abs (pitchOf (63, { "--tuning-file", scale }, a3 * std::exp2 (1.5 / 12.0))), 3.0);
    // 200 Hz lies 165 cents below 220 Hz, outside the search around it, so ignoring the mapping
    // cannot pass here.
    EXPECT_LT (std::abs (pitchOf (60, { "--tuning-file", scale, "--kbm", mapping }, 200.0)), 3.0);
    EXPECT_LT (
        std::abs (pitchOf (63, { "--tuning-file", scale, "--kbm", mapping }, 200.0 * std::exp2 (1.5 / 12.0))),
        3.0);
    // The mapping's frequency is heard at the concert pitch in use, so it stays where it says.
    EXPECT_LT (std::abs (pitchOf (
                   60, { "--set", "concertPitch=432", "--tuning-file", scale, "--kbm", mapping }, 200.0)),
               3.0);
    // Without a mapping the scale follows the concert pitch: 220 * 432 / 440 = 216 Hz.
    EXPECT_LT (std::abs (pitchOf (60, { "--set", "concertPitch=432", "--tuning-file", scale }, 216.0)), 3.0);
}

//==============================================================================
TEST (RenderExecutable, SameCommandTwiceGivesIdenticalFilesAndBadInputExitsNonZero)
{
    RenderFolder dir;
    writeMidi (dir.file ("song.mid"), 1, { { 0, 96.0 } },
               { { 0, 62, 100, 240 }, { 120, 65, 80, 240 }, { 240, 69, 120, 480 }, { 480, 57, 110, 960 } });

    // Returns the exit code, or -1 if the program could not be started. The output string receives
    // the standard output and the error output together, so error messages can be looked up in it.
    auto runExecutable = [&] (juce::StringArray arguments, juce::String& output)
    {
        arguments.insert (0, HANDPAN_RENDER_EXE);
        arguments.addArray ({ "--user-data", dir.userData().getFullPathName() });
        juce::ChildProcess child;
        if (!child.start (arguments))
            return -1;
        // Reading goes on until the child closes its output. Waiting first could hang, since a
        // child stops when its pipe is full.
        output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        return (int) child.getExitCode();
    };

    juce::String output;
    for (auto name : { "one.flac", "two.flac" })
        ASSERT_EQ (
            runExecutable ({ "--sound", "Moonlit hall", "--bits", "16",
                             dir.file ("song.mid").getFullPathName(), dir.file (name).getFullPathName() },
                           output),
            0)
            << output;

    // Two empty or truncated files would also be identical, so a minimum size comes first.
    EXPECT_GT (dir.file ("one.flac").getSize(), 1000);
    EXPECT_TRUE (sameBytes (dir.file ("one.flac"), dir.file ("two.flac")));

    // The exit codes that scripts see: 1 for a run that failed, 2 for wrong usage and 0 for
    // success, which includes --help.
    EXPECT_EQ (runExecutable (
                   { dir.file ("song.mid").getFullPathName(), dir.file ("x.ogg").getFullPathName() }, output),
               1);
    EXPECT_TRUE (output.contains ("must end in .wav or .flac")) << output;
    EXPECT_EQ (runExecutable ({ "--nonsense" }, output), 2);
    EXPECT_EQ (runExecutable ({ "--help" }, output), 0);
    EXPECT_TRUE (output.contains ("Usage: handpan-render"));
    EXPECT_TRUE (output.contains ("--max-length SECONDS") &&
                 output.contains ("(default 10800, three hours)"));
}

TEST (RenderExecutable, AnInterruptedRenderLeavesNoTemporaryFile)
{
    RenderFolder dir;
    // Half an hour of music: long enough to be interrupted while it writes.
    writeMidi (dir.file ("long.mid"), 0, {}, { { 0, 62, 100, 240 }, { 480 * 2 * 1800, 62, 100, 240 } });
    const auto out = dir.file ("out.wav");

    // Both signals use the same output name in the same folder, so the second pass also needs the
    // first to have left nothing.
    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber);
        // Built before the fork. The argument pointers need strings that stay alive, and the child
        // should do no more than exec.
        const std::string exe = HANDPAN_RENDER_EXE, user = dir.userData().getFullPathName().toStdString(),
                          input = dir.file ("long.mid").getFullPathName().toStdString(),
                          output = out.getFullPathName().toStdString();
        const char* arguments[] = { exe.c_str(),   "--quiet",      "--user-data", user.c_str(),
                                    input.c_str(), output.c_str(), nullptr };
        const auto child = ::fork();
        ASSERT_GE (child, 0);
        // If execv returns, it has failed. _exit ends the child at once; leaving the test normally
        // would run the destructor of RenderFolder and delete the folder the parent still uses.
        if (child == 0)
        {
            ::execv (exe.c_str(), const_cast<char* const*> (arguments));
            ::_exit (127);
        }

        // Wait for the temporary file to grow, then interrupt.
        bool writing = false;
        // Waits up to 6000 * 5 ms, about 30 s, and stops as soon as the file is large enough.
        for (int i = 0; i < 6000 && !writing; ++i)
        {
            // Over 100000 bytes means that audio is being written, not just a header, so the
            // signal arrives in the middle of the work.
            for (const auto& file : dir.folder.findChildFiles (juce::File::findFiles, false, "*_temp*"))
                writing = writing || file.getSize() > 100000;
            if (!writing)
                juce::Thread::sleep (5);
        }
        EXPECT_TRUE (writing) << "the render never started writing";
        ::kill (child, signalNumber);
        int status = 0;
        // Collects the child before the folder is inspected, so any cleaning up it does has
        // finished by then.
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        // The process must die by the signal itself and not exit with a code of its own, so that a
        // calling shell can tell that it was interrupted.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << status;
        // Neither the temporary file nor a partial out.wav may remain.
        EXPECT_EQ (dir.names().joinIntoString (","), "long.mid,user");
    }
}
