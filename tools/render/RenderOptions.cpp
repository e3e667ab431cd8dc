/*
 * Reads the command line in one pass and fills a RenderOptions. parseOptions sorts arguments into
 * options and positional file names, takesValue tells it whether an option has a value, and
 * applyValue converts that value and checks its limits. Rules that involve several options are
 * checked after the pass, so the order of options does not matter to them. The first error ends
 * the reading. A repeated option replaces its earlier value, except --set, whose entries add up.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace handpan::render
{
// value is written only on success, so a caller's earlier number survives a failed read.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error must be
    // removed first.
    errno = 0;
    const auto parsed = std::strtod (utf8.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12abc" is caught by the end pointer.
    // "1e999" is caught by ERANGE, while "inf" and "nan" parse without error and need the isfinite
    // test.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || !std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

bool parseWholeNumber (const juce::String& text, int& value)
{
    double parsed = 0.0;
    // The limit of 1.0e9 keeps the cast within a 32-bit int. Spellings such as "1e3" and "2.0"
    // pass, as 1000 and 2.
    if (!parseNumber (text, parsed) || parsed != std::floor (parsed) || std::abs (parsed) > 1.0e9)
        return false;

    value = (int) parsed;
    return true;
}

namespace
{
// A name listed here needs a branch in applyValue, which returns true without storing anything for
// a name it does not know.
bool takesValue (const juce::String& option)
{
    for (auto name : { "--sound", "--preset", "--tuning", "--tuning-file", "--kbm", "--set", "--rate",
                       "--block", "--tempo", "--tail", "--bits", "--user-data", "--max-length" })
        if (option == name)
            return true;
    return false;
}

bool applyValue (const juce::String& option, const juce::String& value, RenderOptions& options,
                 juce::String& error)
{
    // File options are resolved against the current directory; getChildFile leaves an absolute
    // path as it is.
    if (option == "--sound")
        options.sound = value;
    else if (option == "--preset")
        options.preset = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    else if (option == "--tuning")
        options.tuning = value;
    else if (option == "--tuning-file")
        options.tuningFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    else if (option == "--kbm")
        options.keyboardMapping = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    else if (option == "--user-data")
        options.userData = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    else if (option == "--set")
    {
        const auto equals = value.indexOfChar ('=');
        // Refuses both a missing equals sign and an empty ID. Only the first sign splits, so
        // "a=b=c" gives the ID "a" and the value "b=c". An empty value is passed on.
        if (equals <= 0)
        {
            error = "--set needs ID=VALUE, for example --set reverb=30.";
            return false;
        }
        // Repeated IDs are kept as separate entries, in the order given.
        options.settings.emplace_back (value.substring (0, equals).trim(),
                                       value.substring (equals + 1).trim());
    }
    else if (option == "--rate")
    {
        double rate = 0.0;
        if (!parseNumber (value, rate) || rate < 8000.0 || rate > 384000.0)
        {
            error = "--rate must be a sample rate from 8000 to 384000 Hz, not \"" + value + "\".";
            return false;
        }
        options.sampleRate = rate;
    }
    else if (option == "--block")
    {
        if (!parseWholeNumber (value, options.blockSize) || options.blockSize < 1 ||
            options.blockSize > 16384)
        {
            error = "--block must be a whole number of samples from 1 to 16384, not \"" + value + "\".";
            return false;
        }
    }
    else if (option == "--tempo")
    {
        // Zero is refused, so a tempo of 0 in the options can only mean that none was given.
        if (!parseNumber (value, options.tempo) || options.tempo < 20.0 || options.tempo > 400.0)
        {
            error = "--tempo must be from 20 to 400 beats per minute, not \"" + value + "\".";
            return false;
        }
    }
    else if (option == "--tail")
    {
        // Set on each --tail, so a number after an earlier "auto" switches the automatic tail off
        // again. The number is read only when the word is not "auto".
        options.autoTail = value.equalsIgnoreCase ("auto");
        if (!options.autoTail && (!parseNumber (value, options.tailSeconds) || options.tailSeconds < 0.0 ||
                                  options.tailSeconds > 600.0))
        {
            error = "--tail must be \"auto\" or a number of seconds from 0 to 600, not \"" + value + "\".";
            return false;
        }
    }
    else if (option == "--max-length")
    {
        // Even at the highest sample rate, 384000 Hz, the upper limit is 3.84e13 samples, which
        // fits in 64 bits.
        if (!parseNumber (value, options.maxLengthSeconds) || options.maxLengthSeconds <= 0.0 ||
            options.maxLengthSeconds > 1.0e8)
        {
            error = "--max-length must be a number of seconds above 0, not \"" + value + "\".";
            return false;
        }
    }
    else if (option == "--bits")
    {
        if (!parseWholeNumber (value, options.bits) ||
            (options.bits != 16 && options.bits != 24 && options.bits != 32))
        {
            error = "--bits must be 16, 24 or 32 (floating point), not \"" + value + "\".";
            return false;
        }
    }
    return true;
}
} // namespace

// After a false return options may be partly filled, as values are stored while the arguments are
// read.
bool parseOptions (const juce::StringArray& arguments, RenderOptions& options, juce::String& error)
{
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        // A single dash does not make an option, so "-x" counts as a file name, and so does a bare
        // "--".
        if (!argument.startsWith ("--") || argument == "--")
        {
            positional.add (argument);
            continue;
        }

        // Both "--rate 44100" and "--rate=44100".
        juce::String value;
        // Tells "--sound=", an empty value, from "--sound", which takes its value from the next
        // argument.
        bool hasValue = false;
        // Cutting at the first equals sign lets "--set=reverb=30" arrive as the option "--set"
        // with the value "reverb=30".
        if (const auto equals = argument.indexOfChar ('='); equals > 0)
        {
            value = argument.substring (equals + 1);
            argument = argument.substring (0, equals);
            hasValue = true;
        }

        if (takesValue (argument))
        {
            if (!hasValue)
            {
                if (i + 1 >= arguments.size())
                {
                    error = argument + " needs a value.";
                    return false;
                }
                // The next argument is taken whatever it looks like, so "--rate --quiet" fails as
                // a bad rate. Advancing i keeps the value from being read again as an argument.
                value = arguments[++i];
            }
            if (!applyValue (argument, value, options, error))
                return false;
            continue;
        }

        // Without this, "--quiet=no" would switch quiet on.
        if (hasValue)
        {
            error = argument + " takes no value.";
            return false;
        }

        // If several of the help and list options are given, the last one decides the action.
        if (argument == "--help")
            options.action = RenderOptions::Action::help;
        else if (argument == "--list-sounds")
            options.action = RenderOptions::Action::listSounds;
        else if (argument == "--list-tunings")
            options.action = RenderOptions::Action::listTunings;
        else if (argument == "--list-params")
            options.action = RenderOptions::Action::listParams;
        else if (argument == "--phrase")
            options.phrase = true;
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--stats")
            options.stats = true;
        else
        {
            error = "Unknown option " + argument + "; see --help.";
            return false;
        }
    }

    // Help and listings need no files and skip the combination checks, but a malformed option
    // before or after them has already failed above.
    if (options.action != RenderOptions::Action::render)
        return true;

    // A default-constructed File stands for an option that was not given, here and in the checks
    // below.
    if (options.sound.isNotEmpty() && options.preset != juce::File())
    {
        error = "Choose either --sound or --preset, not both.";
        return false;
    }

    if (options.tuning.isNotEmpty() && options.tuningFile != juce::File())
    {
        error = "Choose either --tuning or --tuning-file, not both.";
        return false;
    }

    if (options.keyboardMapping != juce::File() && options.tuningFile == juce::File())
    {
        error = "--kbm maps a scale: give the scale with --tuning-file.";
        return false;
    }

    // The phrase replaces the MIDI file, which leaves the output as the only positional argument.
    const int expected = options.phrase ? 1 : 2;
    if (positional.size() != expected)
    {
        error = options.phrase ? "--phrase needs one argument, the output file; see --help."
                               : "Give the MIDI file and the output file; see --help.";
        return false;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    if (!options.phrase)
        options.input = here.getChildFile (positional[0]);
    // The output is the last argument: index 0 with --phrase, index 1 after a MIDI file.
    options.output = here.getChildFile (positional[expected - 1]);
    return true;
}

juce::String usageText()
{
    // The defaults and limits are written out by hand here, so a change in RenderOptions or
    // applyValue needs the same change in this text; 10800, for instance, is the 3 * 3600 of
    // defaultMaxLengthSeconds.
    return R"(Usage: handpan-render [options] INPUT.mid OUTPUT.wav
       handpan-render [options] --phrase OUTPUT.wav

Renders a standard MIDI file (format 0 or 1, tempo map honoured) through the Kelvo Handpan
instrument to WAV or FLAC, chosen by the output file's extension.

Sound:
  --sound N|NAME      factory sound by number (1-12) or name (default: the first sound)
  --preset FILE       user preset file (.khpan) instead of a factory sound
  --tuning NAME       factory or custom tuning by name
  --tuning-file FILE  a Scala scale (.scl): the Ding is degree 0 at A3 and the fields the
                      next eight degrees, wrapping at the scale's period; not saved
  --kbm FILE          a Scala keyboard mapping (.kbm) for --tuning-file: its reference key
                      and frequency place the Ding (heard at the concert pitch in use)
  --set ID=VALUE      set a parameter by its ID; repeatable, applied in order. Choices take
                      their name or index, switches on/off
  --phrase            play the audition phrase instead of a MIDI file

Rendering:
  --rate HZ           sample rate (default 48000)
  --block SAMPLES     processing block size (default 512)
  --tempo BPM         tempo reported to the instrument (default: the MIDI file's tempo map;
                      with --phrase the "tempo" parameter)
  --tail auto|SECONDS audio after the last event; auto stops once the output stays below
                      -90 dBFS, at most the instrument's reported tail length (default auto)
  --bits 16|24|32     sample format; 32 is floating point, WAV only (default 24)
  --max-length SECONDS  refuse, before starting, a render whose music and tail would last longer
                      (default 10800, three hours)
  --user-data DIR     folder with tunings.json and Presets (default: the user's own)

Information:
  --list-sounds       the factory sounds
  --list-tunings      the factory and custom tunings
  --list-params       every parameter ID with its range or choices and default
  --stats             print the rendered length, CPU time and sample bank size
  --quiet             no progress bar
  --help              this text

Exit status: 0 on success, 1 when the input or the render fails, 2 for bad usage.
)";
}
} // namespace handpan::render
