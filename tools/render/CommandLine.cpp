/*
 * Carries out one command line from parsed options to exit code. Help and the listings print to
 * the output stream and return at once. A render goes through checks ordered from cheap to costly,
 * takes its score from a MIDI file or the built-in phrase, and then passes the score, an output
 * file and a progress callback to the Renderer. Each failure ends in fail(), and the output file
 * replaces its target only after the whole render has succeeded.
 */
#include "CommandLine.h"
#include "AudioFileOutput.h"
#include "MidiScore.h"
#include "ParameterText.h"
#include "Renderer.h"

#include <cmath>

namespace handpan::render
{
namespace
{
/** A bar on the terminal, redrawn only when it changes. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, bool enabled) : err (stream), shown (enabled) {}

    void update (double fraction)
    {
        if (!shown)
            return;
        // Whole percents limit the redraws to 101 at most for a rising fraction. For example,
        // 0.256 gives 25 percent, which fills 25 x 40 / 100 = 10 of the 40 places.
        const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const auto filled = percent * width / 100;
        // The carriage return goes back to the start of the line, so each bar overwrites the one
        // before; the constant width leaves no remains of it.
        err << "\rRendering [" << std::string ((size_t) filled, '#')
            << std::string ((size_t) (width - filled), ' ') << "] " << percent << "%" << std::flush;
    }

    /** An automatic tail usually ends before its bound: show the finished bar. */
    void finish (bool completed)
    {
        // A bar that was never drawn needs no closing line break, which keeps short or quiet
        // renders free of a blank line.
        if (shown && lastPercent >= 0)
        {
            if (completed)
                update (1.0);
            err << "\n" << std::flush;
        }
    }

private:
    static constexpr int width = 40;
    std::ostream& err;
    bool shown;
    // Starts at -1, which no percentage equals, so that 0 percent is drawn too.
    int lastPercent = -1;
};

void listSounds (std::ostream& out)
{
    const auto names = HandpanProcessor::presetNames();
    // Sounds are numbered from 1 for the user, while the index counts from 0.
    for (int index = 0; index < names.size(); ++index)
        out << juce::String (index + 1).paddedLeft (' ', 3) << "  " << names[index] << "\n";
}

void listTunings (HandpanProcessor& processor, std::ostream& out)
{
    auto& library = processor.tuningLibrary();
    const auto& list = library.presets();
    for (size_t index = 0; index < list.size(); ++index)
    {
        juce::StringArray notes;
        for (auto note : list[index].notes)
            notes.add (ChordLibrary::noteName (note));
        // The library lists its factory tunings first, so a position at or past factoryCount()
        // marks a custom one.
        out << list[index].name.paddedRight (' ', 28) << " " << notes.joinIntoString (" ")
            << ((int) index >= library.factoryCount() ? "  (custom)" : "") << "\n";
    }
    if (library.lastError().isNotEmpty())
        out << "(The custom tunings could not be read: " << library.lastError() << ")\n";
}

void listParameters (HandpanProcessor& processor, std::ostream& out)
{
    // Parameters that are not ranged are skipped, as describeParameter is given a ranged one.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            out << describeParameter (*ranged, ranged->getParameterID()) << "\n";
}

/** "9338412 s (108 days 1 h 20 min)": exact seconds for the record, a reading a person takes in. */
juce::String describeDuration (double seconds)
{
    // Rounded up, so a render of 60.4 s refused under a limit of 60 s reads as 61 s and not as
    // equal to the limit. With 5400.2 s the result is "5401 s (1 h 30 min)"; 45 s gets no
    // brackets.
    const auto whole = (juce::int64) std::ceil (seconds);
    const auto days = whole / 86400, hours = whole % 86400 / 3600, minutes = whole % 3600 / 60;
    juce::StringArray parts;
    if (days > 0)
        parts.add (juce::String (days) + (days == 1 ? " day" : " days"));
    if (hours > 0)
        parts.add (juce::String (hours) + " h");
    // Minutes are dropped once there are whole days: 90060 s reads as 1 day 1 h.
    if (minutes > 0 && days == 0)
        parts.add (juce::String (minutes) + " min");
    return juce::String (whole) + " s" +
           (parts.isEmpty() ? juce::String() : " (" + parts.joinIntoString (" ") + ")");
}

// Hands the code back so that a caller can report and return in one statement.
int fail (std::ostream& err, const juce::String& message, int code)
{
    err << "handpan-render: " << message << "\n";
    return code;
}
} // namespace

int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                    bool progressBar)
{
    RenderOptions options;
    juce::String error;
    if (!parseOptions (arguments, options, error))
        return fail (err, error, badUsage);

    if (options.action == RenderOptions::Action::help)
    {
        out << usageText();
        return success;
    }
    if (options.action == RenderOptions::Action::listSounds)
    {
        listSounds (out);
        return success;
    }

    if (options.action == RenderOptions::Action::listTunings ||
        options.action == RenderOptions::Action::listParams)
    {
        // The listings need the processor but no sound, so configure() is not called.
        Renderer renderer (options);
        if (options.action == RenderOptions::Action::listTunings)
            listTunings (renderer.processor(), out);
        else
            listParameters (renderer.processor(), out);
        return success;
    }

    // Check what can be checked before the instrument decodes its recordings.
    if (!options.phrase && options.input == options.output)
        return fail (err, "The output file must not be the MIDI file.", badUsage);
    // open() repeats this check later; doing it here as well reports a bad target before the score
    // is read and the instrument set up.
    if (!AudioFileOutput::checkTarget (options.output, options.bits, error))
        return fail (err, error, failed);

    MidiScore score;
    if (!options.phrase && !readMidiScore (options.input, options.sampleRate, score, error))
        return fail (err, error, failed);

    Renderer renderer (options);
    if (!renderer.configure (error))
        return fail (err, error, failed);
    // The phrase has to wait for configure() to succeed, because its timing takes the tempo from
    // the renderer; a MIDI score was already read above.
    if (options.phrase)
        score = phraseScore (options.sampleRate, renderer.standaloneTempo());

    // Refused before the output exists: a damaged file can ask for months of audio.
    if (const auto planned = renderer.plannedSeconds (score); planned > options.maxLengthSeconds)
        return fail (err,
                     "The render would last " + describeDuration (planned) + ", longer than --max-length " +
                         describeDuration (options.maxLengthSeconds) +
                         "; nothing was written. Give a larger --max-length to render it.",
                     failed);

    // Any return from here on without a commit destroys this object, which discards the temporary
    // file.
    AudioFileOutput output;
    if (!output.open (options.output, options.sampleRate, options.bits, error))
        return fail (err, error, failed);

    // Short renders finish before a bar would be worth reading.
    const auto expectedSeconds = (double) score.lengthSamples / options.sampleRate;
    ProgressBar bar (err, progressBar && !options.quiet && expectedSeconds > 2.0);
    const bool rendered = renderer.render (
        score, output, [&bar] (double fraction) { bar.update (fraction); }, error);
    // Ends the bar's line before an error is printed, so the message starts on a line of its own.
    // A failed render keeps its last percentage instead of jumping to 100.
    bar.finish (rendered);
    // The short circuit keeps commit() from ever running on an incomplete render.
    if (!rendered || !output.commit (error))
        return fail (err, error, failed);

    if (options.stats)
    {
        const auto& stats = renderer.stats();
        // The divisor is held at 1e-9 or more, so a CPU time measured as zero does not divide by
        // zero.
        out << "Rendered " << juce::String (stats.audioSeconds, 2) << " s of audio in "
            << juce::String (stats.cpuSeconds, 2) << " s of CPU time ("
            << juce::String (stats.audioSeconds / juce::jmax (1.0e-9, stats.cpuSeconds), 1)
            << " x real time); decoded sample bank "
            << juce::String ((double) stats.sampleBankBytes / (1024.0 * 1024.0), 1) << " MiB.\n";
    }
    return success;
}
} // namespace handpan::render
