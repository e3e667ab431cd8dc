/*
 * Translates the command line into a SnapshotOptions and holds the matching help text.
 * parseOptions() walks through the arguments once, taking a flag and, except for --list, the value
 * after it; numbers pass through readInt() or readNumber(), which also check the range. The first
 * problem ends the parsing with a message. What only a live instrument can tell, such as whether a
 * parameter or component exists, is not checked here.
 */
#include "SnapshotOptions.h"

#include "core/Pads.h"

namespace handpan::snapshot
{
namespace
{
// Both limits are allowed values. The value is written even when it is out of range, so callers
// use it only after true.
bool readInt (const juce::String& text, int low, int high, int& value)
{
    const auto trimmed = text.trim();
    // getIntValue() reports no failure, reading "12x" as 12 and "abc" as 0, so text with other
    // characters is refused beforehand.
    if (trimmed.isEmpty() || !trimmed.containsOnly ("-0123456789"))
        return false;
    value = trimmed.getIntValue();
    return value >= low && value <= high;
}

// The counterpart of readInt() for fractions and exponents: "2.5e-1" reads as 0.25 and just passes
// as a scale.
bool readNumber (const juce::String& text, double low, double high, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly ("-+.0123456789eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value) && value >= low && value <= high;
}
} // namespace

// The ranges and defaults in this text are typed by hand: a limit changed in parseOptions() or a
// default changed in SnapshotOptions has to be changed here too.
juce::String usage()
{
    return "Usage: handpan-snapshot --out FILE.png [options]\n"
           "Paints an editor component of a fresh instrument in a chosen state into a PNG.\n"
           "Needs an X display: run it under scripts/with-display.sh where none is set.\n"
           "\n"
           "  --out FILE.png       the picture to write (required unless --list)\n"
           "  --component ID       the component with this component ID (default: the whole editor),\n"
           "                       e.g. handpan-surface, midi-keyboard, instrument-about\n"
           "  --scale S            pixels per design pixel, 0.25 to 4 (default 1)\n"
           "  --sound N            factory sound N (0 to 11) first\n"
           "  --tuning N           library tuning N after the sound\n"
           "  --set ID=VALUE       a parameter's plain value, after sound and tuning (repeatable)\n"
           "  --strike FIELD       strike a tone field, 0 = Ding to 8 (repeatable)\n"
           "  --note KEY           play MIDI note KEY, 0 to 127, as from a keyboard (repeatable)\n"
           "  --after MS           milliseconds of audio after strikes and notes, 0 to 10000\n"
           "                       (default 10; the glow fades as the sound decays)\n"
           "  --hover FIELD        the mouse rests over a tone field of the pan surface\n"
           "  --click ID           click the button with this component ID, e.g. open-about (repeatable)\n"
           "  --list               print the component IDs of the editor and write nothing\n"
           "  --help               this text\n";
}

// Options are filled in as they are read, so after a failure those before it are already set. A
// repeated single option keeps its last value, while the repeatable ones add to their list in the
// order given.
bool parseOptions (const juce::StringArray& arguments, SnapshotOptions& options, juce::String& error)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& flag = arguments[i];
        if (flag == "--list")
        {
            options.list = true;
            continue;
        }
        if (!flag.startsWith ("--"))
        {
            error = "Unexpected argument \"" + flag + "\"; see --help.";
            return false;
        }
        if (i + 1 >= arguments.size())
        {
            error = flag + " needs a value; see --help.";
            return false;
        }
        // Advancing i here takes the value out of the loop, so the next round starts at the next
        // flag.
        const auto value = arguments[++i];
        // Returns false in every case, which lets a branch set the message and leave in one
        // statement.
        const auto bad = [&] (const juce::String& expected)
        {
            error = flag + " expects " + expected + ", not \"" + value + "\".";
            return false;
        };

        int number = 0;
        double real = 0.0;
        if (flag == "--out")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--component")
            options.componentId = value;
        else if (flag == "--scale")
        {
            if (!readNumber (value, 0.25, 4.0, real))
                return bad ("a scale from 0.25 to 4");
            options.scale = (float) real;
        }
        else if (flag == "--sound")
        {
            if (!readInt (value, 0, 11, number))
                return bad ("a factory sound from 0 to 11");
            options.sound = number;
        }
        else if (flag == "--tuning")
        {
            if (!readInt (value, 0, 9999, number))
                return bad ("a tuning number");
            options.tuning = number;
        }
        else if (flag == "--set")
        {
            // Splits at the first "=": "tempo=90" gives the ID "tempo" and the value 90. In
            // "a=b=1" the rest, "b=1", is no number and is refused.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (id.isEmpty() || !value.contains ("=") ||
                !readNumber (value.fromFirstOccurrenceOf ("=", false, false), -1.0e9, 1.0e9, real))
                return bad ("ID=VALUE with a number");
            options.parameters.emplace_back (id, (float) real);
        }
        else if (flag == "--strike" || flag == "--hover")
        {
            // Strikes and the hover share the range check, but strikes add up while there is one
            // mouse and so one hover field.
            if (!readInt (value, 0, padCount - 1, number))
                return bad ("a tone field from 0 (Ding) to 8");
            if (flag == "--strike")
                options.strikes.push_back (number);
            else
                options.hover = number;
        }
        else if (flag == "--note")
        {
            if (!readInt (value, 0, 127, number))
                return bad ("a MIDI note from 0 to 127");
            options.notes.push_back (number);
        }
        else if (flag == "--after")
        {
            if (!readNumber (value, 0.0, 10000.0, real))
                return bad ("milliseconds from 0 to 10000");
            options.afterMs = real;
        }
        else if (flag == "--click")
            options.clicks.add (value);
        else
        {
            error = "Unknown option " + flag + "; see --help.";
            return false;
        }
    }

    // Checked after the loop, because --list may stand anywhere and makes the output file
    // unnecessary.
    if (!options.list && options.output == juce::File())
    {
        error = "--out FILE.png is required; see --help.";
        return false;
    }
    return true;
}
} // namespace handpan::snapshot
