/*
 * Turns Scala scale and keyboard mapping text into the nine fields' notes and cents, and writes
 * such text back out. readScalaFile loads a file and scalaFileText decodes its bytes;
 * readScalaScale and readKeyboardMapping parse the text into plain structs, which tuningFromScala
 * combines into a tuning. scalaText and keyboardMappingText go the other way. Intervals are in
 * cents above degree 0, the Ding, while field pitches are MIDI notes with fractions. A refusal
 * returns false with one sentence in the caller's error string.
 */
#include "tunings/ScalaScale.h"

#include "core/XmlTextChecks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace handpan
{
namespace
{
constexpr int maxDegrees = 1024;
constexpr int maxMappingSize = 1024;

/** The file's lines without comments ('!' in the first column) and line ends. The description
    may be empty, so blank lines are kept for the caller to skip where they mean nothing. */
juce::StringArray meaningfulLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    juce::StringArray kept;
    // The test is on the untrimmed line, so an exclamation mark after a space is content and not a
    // comment. scalaText relies on this for names that begin with one.
    for (const auto& line : lines)
        if (!line.startsWithChar ('!'))
            kept.add (line.trimCharactersAtEnd ("\r"));
    return kept;
}

/** The first word of a line; what follows it is a comment in both file kinds. */
juce::String firstWord (const juce::String& line)
{
    return line.trim().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
}

/** Strict reading, C locale: the whole word must be a finite number. */
bool readDecimal (const juce::String& word, double& value)
{
    const auto text = word.toStdString();
    if (text.empty() || text.find_first_not_of ("0123456789+-.eE") != std::string::npos)
        return false;
    // strtod does not clear errno, so a range error left from an earlier call would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const auto parsed = std::strtod (text.c_str(), &end);
    // For 1.2.3 strtod stops at the second period, so the end check refuses the word.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite (parsed))
        return false;
    value = parsed;
    return true;
}

// Digits alone count, so a sign is refused and a mapping cannot spell unmappedKey as -1. At most
// nine digits keep the value within an int.
bool readWhole (const juce::String& word, int& value)
{
    if (word.isEmpty() || !word.containsOnly ("0123456789") || word.length() > 9)
        return false;
    value = word.getIntValue();
    return true;
}

enum class Pitch
{
    read,
    notANumber,
    notPositive
};

/** One pitch line: cents when the word has a period, else a ratio "a/b" or a whole number "a". */
Pitch readPitch (const juce::String& word, double& cents)
{
    // The period alone decides: 702.0 is 702 cents, while 702 is the ratio 702/1. Cents may be
    // negative.
    if (word.containsChar ('.'))
        return readDecimal (word, cents) ? Pitch::read : Pitch::notANumber;

    const auto numeratorText = word.upToFirstOccurrenceOf ("/", false, false);
    const auto denominatorText =
        word.containsChar ('/') ? word.fromFirstOccurrenceOf ("/", false, false) : juce::String ("1");
    // Strips one leading sign, so that -3/2 passes the digit test and is refused as not positive
    // rather than as no number.
    const auto isSigned = [] (const juce::String& t)
    { return t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t; };

    double numerator = 0.0, denominator = 0.0;
    if (!isSigned (numeratorText).containsOnly ("0123456789") ||
        !isSigned (denominatorText).containsOnly ("0123456789") || !readDecimal (numeratorText, numerator) ||
        !readDecimal (denominatorText, denominator))
        return Pitch::notANumber;
    if (!(numerator > 0.0) || !(denominator > 0.0))
        return Pitch::notPositive;

    // The ratio 3/2 gives 1200 * log2 (1.5), about 701.955 cents.
    cents = 1200.0 * std::log2 (numerator / denominator);
    return std::isfinite (cents) ? Pitch::read : Pitch::notANumber;
}

/** Cents of any degree, negative ones included, repeating the scale at its period. */
double centsOfDegree (const ScalaScale& scale, juce::int64 degree)
{
    // The scale must not be empty. With seven degrees, degree 9 is one repeat and index 2: the
    // period plus degrees[1]. Degree -1 floors to repeat -1 and index 6; integer division would
    // truncate to repeat 0 and leave index -1.
    const auto n = (juce::int64) scale.degrees.size();
    const auto repeats = (juce::int64) std::floor ((double) degree / (double) n);
    const auto index = degree - repeats * n;
    const double period = scale.degrees.back();
    return repeats * period + (index == 0 ? 0.0 : scale.degrees[(size_t) index - 1]);
}

// Fixed notation keeps a period in the text, as in 700.000000, which readPitch needs to take the
// number as cents.
juce::String sixDecimals (double value)
{
    return juce::String (value, 6);
}

double fieldPitch (const TuningPreset& tuning, int pad)
{
    return tuning.notes[(size_t) pad] + tuning.cents[(size_t) pad] / 100.0;
}
} // namespace

// Reads the description, the count and the pitches in that order. scale is reset first and filled
// along the way, so after a refusal it may hold part of a scale.
bool readScalaScale (const juce::String& text, ScalaScale& scale, juce::String& error)
{
    const auto lines = meaningfulLines (text);
    scale = {};
    if (lines.joinIntoString ("").trim().isEmpty())
    {
        error = "The scale file is empty: it needs a description line, a count and the pitches.";
        return false;
    }
    scale.description = lines[0].trim();

    int line = 1;
    while (line < lines.size() && lines[line].trim().isEmpty())
        ++line;
    int count = 0;
    if (line >= lines.size())
    {
        error = "The scale file has no count of pitches after its description.";
        return false;
    }
    if (!readWhole (firstWord (lines[line]), count))
    {
        error =
            "The scale file's count of pitches, \"" + firstWord (lines[line]) + "\", is not a whole number.";
        return false;
    }
    if (count < 1 || count > maxDegrees)
    {
        error = "The scale has " + juce::String (count) + " pitches; it must have from 1 to " +
                juce::String (maxDegrees) + ".";
        return false;
    }

    for (++line; line < lines.size(); ++line)
    {
        const auto word = firstWord (lines[line]);
        if (word.isEmpty())
            continue;
        // Checked before the word is parsed, so a surplus non-blank line is refused whatever it
        // holds.
        if ((int) scale.degrees.size() == count)
        {
            error = "The scale file holds more pitches than its count of " + juce::String (count) + ".";
            return false;
        }
        double cents = 0.0;
        const auto result = readPitch (word, cents);
        if (result == Pitch::notANumber)
        {
            error = "Pitch " + juce::String (scale.degrees.size() + 1) + " of the scale, \"" + word +
                    "\", is neither cents nor a ratio.";
            return false;
        }
        if (result == Pitch::notPositive)
        {
            error = "Pitch " + juce::String (scale.degrees.size() + 1) + " of the scale, \"" + word +
                    "\", is a ratio that is zero or negative.";
            return false;
        }
        scale.degrees.push_back (cents);
    }

    if ((int) scale.degrees.size() != count)
    {
        error = "The scale file announces " + juce::String (count) + " pitches but holds " +
                juce::String (scale.degrees.size()) + ".";
        return false;
    }
    return true;
}

// Works on the first word of each non-blank line: words 0 to 6 are the header, the rest the keys.
// A refusal can leave mapping partly filled.
bool readKeyboardMapping (const juce::String& text, KeyboardMapping& mapping, juce::String& error)
{
    juce::StringArray words;
    for (const auto& line : meaningfulLines (text))
        if (const auto word = firstWord (line); word.isNotEmpty())
            words.add (word);

    constexpr int headerLines = 7;
    mapping = {};
    if (words.size() < headerLines)
    {
        error = "The keyboard mapping needs seven numbers (size, first, last, middle and reference keys, "
                "frequency, octave degree) before its keys.";
        return false;
    }

    // In file order, so keys[i] belongs to words[i + 1]; the frequency is word 5 and the octave
    // degree word 6.
    std::array<int*, 4> keys { &mapping.firstKey, &mapping.lastKey, &mapping.middleKey,
                               &mapping.referenceKey };
    bool valid = readWhole (words[0], mapping.size) && mapping.size <= maxMappingSize &&
                 readWhole (words[6], mapping.octaveDegree) && readDecimal (words[5], mapping.referenceHz) &&
                 mapping.referenceHz > 0.0;
    for (size_t i = 0; i < keys.size(); ++i)
        valid = valid && readWhole (words[(int) i + 1], *keys[i]) && *keys[i] <= 127;
    if (!valid)
    {
        error = "The keyboard mapping's header is not seven numbers within range (keys 0 to 127, a "
                "frequency above 0 Hz, at most " +
                juce::String (maxMappingSize) + " keys).";
        return false;
    }

    for (int i = headerLines; i < words.size(); ++i)
    {
        int degree = KeyboardMapping::unmappedKey;
        if (!words[i].equalsIgnoreCase ("x") && !readWhole (words[i], degree))
        {
            error = "Key " + juce::String (i - headerLines + 1) + " of the keyboard mapping, \"" + words[i] +
                    "\", is neither a degree nor x.";
            return false;
        }
        mapping.keys.push_back (degree);
    }
    // The counts must agree exactly, as tuningFromScala indexes keys by size. A size of 0
    // therefore allows no key lines.
    if ((int) mapping.keys.size() != mapping.size)
    {
        error = "The keyboard mapping announces " + juce::String (mapping.size) + " keys but holds " +
                juce::String (mapping.keys.size()) + ".";
        return false;
    }
    return true;
}

bool tuningFromScala (const ScalaScale& scale, const std::optional<KeyboardMapping>& mapping,
                      const ScalaPlacement& placement, TuningPreset& tuning, juce::String& error)
{
    if (scale.degrees.empty())
    {
        error = "The scale has no pitches.";
        return false;
    }
    // The fields need degrees 1 to 8. A shorter scale has to repeat, and a period of 0 or below
    // would not raise the repeated part.
    if ((int) scale.degrees.size() < padCount - 1 && !(scale.degrees.back() > 0.0))
    {
        error = "The scale's last pitch, its period, must lie above the first so that the fields can "
                "repeat it upwards.";
        return false;
    }

    auto dingPitch = placement.dingPitch;
    if (mapping.has_value())
    {
        // The reference key's degree, counted from the middle key along the mapping.
        const int offset = mapping->referenceKey - mapping->middleKey;
        juce::int64 degree = offset;
        if ((int) mapping->keys.size() != mapping->size)
        {
            error = "The keyboard mapping announces " + juce::String (mapping->size) + " keys but holds " +
                    juce::String (mapping->keys.size()) + ".";
            return false;
        }
        if (mapping->size > 0)
        {
            // Flooring keeps the index inside the mapping for a reference key below the middle
            // key: offset -3 with size 12 gives repeat -1 and index 9.
            const int repeats = (int) std::floor ((double) offset / mapping->size);
            const int key = mapping->keys[(size_t) (offset - repeats * mapping->size)];
            if (key == KeyboardMapping::unmappedKey)
            {
                error = "The keyboard mapping leaves its own reference key unmapped.";
                return false;
            }
            // Widened first, since an octave degree of up to nine digits times the repeats could
            // overflow an int.
            degree = key + (juce::int64) repeats * mapping->octaveDegree;
        }
        // Goes from the reference key back to degree 0. With twelve equal steps, key 69 at 440 Hz
        // and middle key 60, degree 9 is 900 cents, so degree 0 sounds at about 261.63 Hz, which
        // is pitch 60 at a concert pitch of 440 Hz.
        const double middleHz = mapping->referenceHz / std::exp2 (centsOfDegree (scale, degree) / 1200.0);
        dingPitch = 69.0 + 12.0 * std::log2 (middleHz / placement.concertHz);
    }

    // Refusals above leave the caller's tuning as it was; one in the loop below leaves it partly
    // filled.
    tuning = {};
    tuning.name = scale.description.substring (0, TuningLibrary::maxNameLength).trim();
    for (int pad = 0; pad < padCount; ++pad)
    {
        const double pitch = dingPitch + centsOfDegree (scale, pad) / 100.0;
        // Splits the pitch into the nearest note and the rest: 64.01955 becomes note 64 and 1.955
        // cents. The range applies to the rounded note, so 23.6 passes as 24 at -40 cents.
        const double note = std::round (pitch);
        if (!std::isfinite (pitch) || note < TuningLibrary::lowestNote || note > TuningLibrary::highestNote)
        {
            error = (pad == 0 ? juce::String ("The Ding") : "Field " + juce::String (pad)) +
                    " would fall outside the fields' range C1 to C7 with this scale.";
            return false;
        }
        tuning.notes[(size_t) pad] = (int) note;
        tuning.cents[(size_t) pad] = juce::jlimit (-TuningLibrary::maxCents, TuningLibrary::maxCents,
                                                   (float) ((pitch - note) * 100.0));
    }
    return true;
}

juce::String scalaText (const TuningPreset& tuning)
{
    const auto ding = fieldPitch (tuning, 0);
    // One line, and one that no reader takes for a comment.
    const auto name = tuning.name.replaceCharacters ("\r\n", "  ");
    const auto description = name.startsWithChar ('!') ? " " + name : name;
    juce::String text;
    text << "! " << name << ".scl: the Ding is degree 0, fields 1 to 8 the next degrees\r\n"
         << "!\r\n"
         << description << "\r\n"
         << " " << padCount << "\r\n"
         << "!\r\n";
    // With the Ding at 50 and a field at 57.02, the line reads 702.000000. A field below the Ding
    // gives negative cents, which readDecimal accepts.
    for (int pad = 1; pad < padCount; ++pad)
        text << " " << sixDecimals ((fieldPitch (tuning, pad) - ding) * 100.0) << "\r\n";
    text << " 2/1\r\n";
    return text;
}

juce::String keyboardMappingText (const TuningPreset& tuning, double concertHz)
{
    // The Ding's key serves as both middle and reference key, so tuningFromScala finds degree 0
    // and takes the frequency as it stands.
    const auto dingKey = tuning.notes[0];
    // The key is a whole note, so the fine tuning goes into the frequency: 57.1 at 440 Hz gives
    // about 221.27 Hz. Reading it back needs the same concertHz to give the same Ding.
    const auto dingHz = concertHz * std::exp2 ((fieldPitch (tuning, 0) - 69.0) / 12.0);
    juce::String text;
    text << "! " << tuning.name.replaceCharacters ("\r\n", "  ") << ".kbm\r\n"
         << "! Size of map (0: every key plays the next degree):\r\n0\r\n"
         << "! First and last MIDI keys to retune:\r\n0\r\n127\r\n"
         << "! Middle key, where degree 0 (the Ding) sits:\r\n"
         << dingKey << "\r\n"
         << "! Reference key and its frequency:\r\n"
         << dingKey << "\r\n"
         << sixDecimals (dingHz) << "\r\n"
         << "! Degree of the formal octave:\r\n"
         << padCount << "\r\n"
         << "! Mapping (none: linear)\r\n";
    return text;
}

juce::String scalaFileText (const void* bytes, size_t size)
{
    const auto* text = static_cast<const char*> (bytes);
    if (isStrictUtf8 (text, size))
        return juce::String::fromUTF8 (text, (int) size);
    juce::String latin;
    latin.preallocateBytes (size * 2);
    // In Latin-1 the byte value is the code point. The cast to unsigned char keeps bytes above 127
    // from turning negative where char is signed: 0xE9 must become 233.
    for (size_t i = 0; i < size; ++i)
        latin += juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i]);
    return latin;
}

bool readScalaFile (const juce::File& file, juce::String& text, juce::String& error)
{
    // Scala files are a few kilobytes; a large one is no scale.
    constexpr juce::int64 largest = 1 << 20;
    juce::MemoryBlock bytes;
    // The size is tested before loading, so an oversized file is not brought into memory. text is
    // written only on success.
    if (!file.existsAsFile())
        error = "The file " + file.getFullPathName() + " does not exist.";
    else if (file.getSize() > largest)
        error = "The file " + file.getFullPathName() + " is too large for a Scala file.";
    else if (!file.loadFileAsData (bytes))
        error = "The file " + file.getFullPathName() + " cannot be read.";
    else
    {
        text = scalaFileText (bytes.getData(), bytes.getSize());
        return true;
    }
    return false;
}

} // namespace handpan
