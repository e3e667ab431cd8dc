/*
 * Checks how Scala scale and keyboard mapping text turns into a nine-pitch tuning, and how a
 * tuning is written back out as such text. Input passes through the two readers, which fill a
 * ScalaScale and an optional KeyboardMapping, and then through tuningFromScala, which places the
 * Ding and runs the other fields up the scale. Pitches are compared as fractional MIDI notes, so a
 * nearest note and its cents count as one value. Refused input must return false together with one
 * exact sentence. No test shares state with another; the helpers build a fresh scale, mapping and
 * tuning on each call.
 */
#include "tunings/ScalaScale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace handpan;

namespace
{
/** The nine pitches as fractional MIDI notes. */
std::array<double, padCount> pitchesOf (const TuningPreset& tuning)
{
    // Cents are hundredths of a semitone: note 50 with 25 cents becomes 50.25. Comparing this sum
    // rather than the two parts keeps a test independent of which neighbouring note a pitch near
    // the half-semitone boundary was rounded to.
    std::array<double, padCount> pitches {};
    for (int pad = 0; pad < padCount; ++pad)
        pitches[(size_t) pad] = tuning.notes[(size_t) pad] + tuning.cents[(size_t) pad] / 100.0;
    return pitches;
}

// Runs the whole import and returns the tuning. It uses EXPECT rather than ASSERT because
// GoogleTest's ASSERT macros return without a value and so cannot stand in a function that returns
// one; after a failed step the import carries on with whatever was read.
TuningPreset fromScala (const juce::String& scl, const juce::String& kbm = {}, ScalaPlacement placement = {})
{
    ScalaScale scale;
    juce::String error;
    EXPECT_TRUE (readScalaScale (scl, scale, error)) << error;
    // An empty kbm leaves the optional without a value, which makes the placement's Ding decide
    // the pitch. An emplaced mapping would take that decision over.
    std::optional<KeyboardMapping> mapping;
    if (kbm.isNotEmpty())
    {
        mapping.emplace();
        EXPECT_TRUE (readKeyboardMapping (kbm, *mapping, error)) << error;
    }
    TuningPreset tuning;
    EXPECT_TRUE (tuningFromScala (scale, mapping, placement, tuning, error)) << error;
    return tuning;
}
} // namespace

TEST (ScalaScale, ReadsTheFormatsVariants)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Expected degrees in cents above the Ding. The unison itself is not listed, and the last
        // entry is the period.
        std::vector<double> cents;
        const char* description;
    };
    // A value with a decimal point is cents; without one it is a ratio, and a bare whole number n
    // means n/1. So "2" gives 1200 cents, 5/4 gives 1200 * log2(1.25) = 386.3137, and 15/16 gives
    // -111.731, since single pitches may lie below the unison.
    const Case cases[] = {
        { "cents and ratios, comments, trailing words",
          "! meantone.scl\n!\nQuarter-comma meantone, a few degrees\n 4\n!\n 193.157 major second\n"
          " 5/4 pure third\n 3/2\n 2/1 octave\n",
          { 193.157, 386.3137, 701.955, 1200.0 },
          "Quarter-comma meantone, a few degrees" },
        { "CR LF line ends, tabs and a bare whole number",
          "Windows file\r\n\t3\r\n100.0\t! a comment after the value\r\n7/4\r\n2\r\n",
          { 100.0, 968.826, 1200.0 },
          "Windows file" },
        { "an empty description and blank lines between the pitches",
          "\n2\n\n600.\n\n1200.0\n\n",
          { 600.0, 1200.0 },
          "" },
        { "negative cents and a ratio below unison",
          "down\n3\n-50.0\n15/16\n1200.0\n",
          { -50.0, -111.731, 1200.0 },
          "down" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScalaScale scale;
        juce::String error;
        ASSERT_TRUE (readScalaScale (c.text, scale, error)) << error;
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (scale.description, c.description);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ (scale.degrees.size(), c.cents.size());
        for (size_t i = 0; i < c.cents.size(); ++i)
            EXPECT_NEAR (scale.degrees[i], c.cents[i], 0.001) << i;
    }
}

TEST (ScalaScale, BadFilesGetOneSentence)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Which message wins is part of the check. "1025" and "0" are followed by no pitches, yet the
    // answer is about the allowed range and not about missing pitches, so the count is judged
    // before the pitches are compared with it. Pitch numbers in the messages start at 1.
    const Case cases[] = {
        { "", "The scale file is empty: it needs a description line, a count and the pitches." },
        { "! only comments\n",
          "The scale file is empty: it needs a description line, a count and the pitches." },
        { "description only\n\n", "The scale file has no count of pitches after its description." },
        { "d\ntwelve\n100.0\n", "The scale file's count of pitches, \"twelve\", is not a whole number." },
        { "d\n3\n100.0\n200.0\n", "The scale file announces 3 pitches but holds 2." },
        { "d\n1\n100.0\n2/1\n", "The scale file holds more pitches than its count of 1." },
        { "d\n2\n0/1\n2/1\n", "Pitch 1 of the scale, \"0/1\", is a ratio that is zero or negative." },
        { "d\n2\n3/2\n-2/1\n", "Pitch 2 of the scale, \"-2/1\", is a ratio that is zero or negative." },
        { "d\n2\n3/0\n2/1\n", "Pitch 1 of the scale, \"3/0\", is a ratio that is zero or negative." },
        { "d\n2\nabc\n2/1\n", "Pitch 1 of the scale, \"abc\", is neither cents nor a ratio." },
        { "d\n2\n1.2.3\n2/1\n", "Pitch 1 of the scale, \"1.2.3\", is neither cents nor a ratio." },
        { "d\n2\n3/2x\n2/1\n", "Pitch 1 of the scale, \"3/2x\", is neither cents nor a ratio." },
        { "d\n1025\n", "The scale has 1025 pitches; it must have from 1 to 1024." },
        { "d\n0\n", "The scale has 0 pitches; it must have from 1 to 1024." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ScalaScale scale;
        juce::String error;
        EXPECT_FALSE (readScalaScale (c.text, scale, error));
        EXPECT_EQ (error, c.message);
    }

    // 1024 degrees is the most a scale may have.
    juce::String large ("1024 steps\n1024\n");
    // Four fixed decimals keep a decimal point in each value, so it reads as cents and not as a
    // ratio: the first line is 1.1719, the last 1200.0000.
    for (int i = 1; i <= 1024; ++i)
        large << juce::String (i * 1200.0 / 1024.0, 4) << "\n";
    ScalaScale scale;
    juce::String error;
    EXPECT_TRUE (readScalaScale (large, scale, error)) << error;
    EXPECT_EQ (scale.degrees.size(), 1024u);
}

TEST (ScalaScale, FieldsAreTheDegreesAboveTheDingWrappingAtThePeriod)
{
    // A five-note scale: the fields run through it and on into the next two periods.
    const auto pentatonic = fromScala ("pentatonic\n5\n200.0\n300.0\n700.0\n800.0\n2/1\n");
    EXPECT_EQ (pentatonic.name, "pentatonic");
    // The Ding is 57 when no placement is given. Pads 1 to 5 add 2, 3, 7, 8 and 12 semitones; pad
    // 6 starts again one period up at 69 + 2 = 71, and pad 8 ends at 69 + 7 = 76.
    EXPECT_EQ (pentatonic.notes, (std::array<int, padCount> { 57, 59, 60, 64, 65, 69, 71, 72, 76 }));
    EXPECT_EQ (pentatonic.cents, FieldCents {});

    // Nineteen equal steps from a Ding that is already fine-tuned: fractions become cents within
    // half a semitone of the nearest note.
    juce::String edo ("19-EDO\n19\n");
    for (int i = 1; i <= 19; ++i)
        edo << juce::String (i * 1200.0 / 19.0, 5) << "\n";
    // The placement holds the Ding as a fractional MIDI note, then the concert pitch in Hz. One
    // step is 12/19 = 0.6316 semitones, so pad 1 lies at 50.8816: note 51 with about -11.8 cents.
    const auto nineteen = fromScala (edo, {}, { 50.25, 440.0 });
    const auto pitches = pitchesOf (nineteen);
    for (int pad = 0; pad < padCount; ++pad)
    {
        EXPECT_NEAR (pitches[(size_t) pad], 50.25 + pad * 12.0 / 19.0, 1e-4) << pad;
        EXPECT_LE (std::abs (nineteen.cents[(size_t) pad]), 50.0f);
    }

    // A period that is not an octave: the tritave of Bohlen-Pierce.
    const auto tritave = fromScala ("BP\n3\n9/7\n5/3\n3/1\n", {}, { 40.0, 440.0 });
    // Pad 8 is degree 8 of a three-degree scale: 8 = 2 * 3 + 2, so two periods of 3/1 and then the
    // second degree, 5/3.
    EXPECT_NEAR (pitchesOf (tritave)[8], 40.0 + 2 * 12.0 * std::log2 (3.0) + 12.0 * std::log2 (5.0 / 3.0),
                 1e-4);
}

// With a mapping, the Ding follows from the reference key's frequency: that frequency becomes a
// fractional MIDI note, and the interval from the middle key to the reference key is taken off it.
TEST (ScalaScale, MappingPlacesTheDing)
{
    const juce::String major ("major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n");

    // Linear: reference A4 at 432 Hz, degree 0 on D4 (key 62), five degrees below A4.
    const auto linear = fromScala (major, "! linear\n0\n0\n127\n62\n67\n432.0\n7\n");
    // About 68.68, because 432 Hz lies some 0.32 semitones below 440 Hz and the default placement
    // hears A4 at 440 Hz.
    const double a432 = 69.0 + 12.0 * std::log2 (432.0 / 440.0);
    EXPECT_NEAR (pitchesOf (linear)[0], a432 - 12.0 * std::log2 (5.0 / 3.0), 1e-4); // degree 5 is 5/3
    // Pad 8 is one past the seven-degree period: an octave plus the first degree, 9/8.
    EXPECT_NEAR (pitchesOf (linear)[8] - pitchesOf (linear)[0], 12.0 + 12.0 * std::log2 (9.0 / 8.0), 1e-4);

    // The header reads size 12, keys 0 to 127, middle key 60, reference key 69 at 440 Hz, and
    // octave degree 7. The twelve entries after it give the degree of each key from the middle key
    // up, with x for a key that has none.
    const auto patterned =
        fromScala (major, "12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n");
    // Key 69 is 9 keys above 60: the tenth entry, degree 5 (5/3), so the Ding sits 5/3 below A4.
    EXPECT_NEAR (pitchesOf (patterned)[0], 69.0 - 12.0 * std::log2 (5.0 / 3.0), 1e-4);

    // The concert pitch the frequencies are heard at moves the Ding the other way.
    const auto at432 = fromScala (major, "0\n0\n127\n69\n69\n440.0\n7\n", { 57.0, 432.0 });
    // Middle and reference key are both 69, so no interval is taken off. 440 Hz heard where A4 is
    // 432 Hz lies at about 69.32, and the 57.0 in the placement has no say.
    EXPECT_NEAR (pitchesOf (at432)[0], 69.0 + 12.0 * std::log2 (440.0 / 432.0), 1e-4);
}

TEST (ScalaScale, BadMappingsAndFieldsOutOfRangeGetOneSentence)
{
    struct Case
    {
        const char* kbm;
        const char* message;
    };
    const Case cases[] = {
        { "0\n0\n127\n60\n",
          "The keyboard mapping needs seven numbers (size, first, last, middle and reference "
          "keys, frequency, octave degree) before its keys." },
        { "0\n0\n127\n60\n69\n-440\n12\n", "The keyboard mapping's header is not seven numbers within range "
                                           "(keys 0 to 127, a frequency above 0 Hz, at most 1024 keys)." },
        { "0\n0\n128\n60\n69\n440\n12\n", "The keyboard mapping's header is not seven numbers within range "
                                          "(keys 0 to 127, a frequency above 0 Hz, at most 1024 keys)." },
        { "2\n0\n127\n60\n69\n440\n12\n0\n", "The keyboard mapping announces 2 keys but holds 1." },
        { "1\n0\n127\n60\n69\n440\n12\nq\n",
          "Key 1 of the keyboard mapping, \"q\", is neither a degree nor x." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kbm);
        KeyboardMapping mapping;
        juce::String error;
        EXPECT_FALSE (readKeyboardMapping (c.kbm, mapping, error));
        EXPECT_EQ (error, c.message);
    }

    // Counterpart of fromScala for imports that must be refused at the last step. Both readers
    // still have to succeed, so the returned sentence comes from tuningFromScala and not from a
    // parsing error.
    const auto failure = [] (const juce::String& scl, const juce::String& kbm, ScalaPlacement placement)
    {
        ScalaScale scale;
        juce::String error;
        EXPECT_TRUE (readScalaScale (scl, scale, error)) << error;
        std::optional<KeyboardMapping> mapping;
        if (kbm.isNotEmpty())
        {
            mapping.emplace();
            EXPECT_TRUE (readKeyboardMapping (kbm, *mapping, error)) << error;
        }
        TuningPreset tuning;
        EXPECT_FALSE (tuningFromScala (scale, mapping, placement, tuning, error));
        return error;
    };

    // Fields that climb past C7, or a Ding below C1.
    EXPECT_EQ (failure ("wide\n1\n3/1\n", {}, {}),
               "Field 3 would fall outside the fields' range C1 to C7 with this scale.");
    // Key 60 at 20 Hz is MIDI note 15.49, below C1 (24). Field 0 is called the Ding in the
    // message, not given a number.
    EXPECT_EQ (failure ("octaves\n1\n2/1\n", "0\n0\n127\n60\n60\n20.0\n1\n", {}),
               "The Ding would fall outside the fields' range C1 to C7 with this scale.");
    EXPECT_EQ (failure ("d\n2\n100.0\n-100.0\n", {}, {}),
               "The scale's last pitch, its period, must lie above the first so that the fields can repeat "
               "it upwards.");
    // Reference key 61 is one above middle key 60 and so falls on the second entry, x. Without a
    // degree there is no interval from which to work out the Ding.
    EXPECT_EQ (failure ("d\n2\n100.0\n1200.0\n", "2\n0\n127\n60\n61\n440\n2\n0\nx\n", {}),
               "The keyboard mapping leaves its own reference key unmapped.");
}

TEST (ScalaScale, ExportThenImportGivesTheSameNinePitches)
{
    // Chosen for what could get lost on the way: cents at both limits of 50, a name starting with
    // "!", which marks a comment in these files, and fields that do not rise. In the last tuning
    // pad 8 lies below the Ding, although an import refuses a scale whose last pitch does.
    const TuningPreset tunings[] = {
        { "Recorded D minor", originalNotes, {} },
        { "Fine",
          { 50, 57, 58, 60, 62, 64, 65, 67, 69 },
          { 25.0f, -12.5f, 0.0f, 3.3f, -50.0f, 50.0f, 1.0f, -1.0f, 7.0f } },
        { "! not a comment", originalNotes, { 0, 0, 0, 0, 0, 0, 0, 0, 12.0f } },
        { "Falling field",
          { 60, 55, 67, 72, 48, 84, 62, 63, 59 },
          { 0.0f, 10.0f, -20.0f, 0, 0, 0, 0, 0, -33.0f } },
    };
    for (const auto& original : tunings)
    {
        SCOPED_TRACE (original.name);
        for (const double concert : { 440.0, 432.0 })
        {
            // With the mapping the exported Ding comes back wherever the Ding now is.
            const auto withMapping =
                fromScala (scalaText (original), keyboardMappingText (original, concert), { 62.0, concert });
            const auto withoutMapping =
                fromScala (scalaText (original), {}, { pitchesOf (original)[0], concert });
            EXPECT_EQ (withMapping.name, original.name);
            for (int pad = 0; pad < padCount; ++pad)
            {
                EXPECT_NEAR (pitchesOf (withMapping)[(size_t) pad], pitchesOf (original)[(size_t) pad], 1e-5)
                    << pad;
                EXPECT_NEAR (pitchesOf (withoutMapping)[(size_t) pad], pitchesOf (original)[(size_t) pad],
                             1e-5)
                    << pad;
            }
        }
    }
}

// Files come as bytes: valid UTF-8 reads as UTF-8, anything else (an older file's Latin-1
// description, a stray byte) as Latin-1, and a bad byte before a line's end never reaches past it.
TEST (ScalaFileText, ValidUtf8IsKeptAndOtherBytesReadAsLatin1)
{
    const char utf8[] = "! caf\xc3\xa9\n";
    EXPECT_EQ (scalaFileText (utf8, sizeof (utf8) - 1), juce::String (juce::CharPointer_UTF8 (utf8)));
    // The byte e9 followed by a space is not valid UTF-8, so the whole text is read as Latin-1,
    // where e9 is the same letter that c3 a9 encodes in UTF-8.
    const char latin1[] = "caf\xe9 scale\n1\n3/2\n";
    const auto text = scalaFileText (latin1, sizeof (latin1) - 1);
    EXPECT_EQ (text.substring (0, 4), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    ScalaScale scale;
    juce::String error;
    EXPECT_TRUE (readScalaScale (text, scale, error)) << error;

    // The byte ff never occurs in valid UTF-8. The count of 3 with one pitch is wrong too, so the
    // test asks for some error without fixing which one.
    const char stray[] = "d\n3\n\xff/1\n"; // found by fuzzing: once read past its end
    EXPECT_FALSE (readScalaScale (scalaFileText (stray, sizeof (stray) - 1), scale, error));
    EXPECT_FALSE (error.isEmpty());
}
