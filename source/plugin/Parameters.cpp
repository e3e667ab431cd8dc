/*
 * Describes the plugin's own parameters as rows of one compile-time table and builds the host's
 * parameter list from it. Small constexpr builders fill the rows, and a static_assert checks them
 * against the cache slots in param. parameterLayout() walks the table in order, inserts the effect
 * controls from fxParameters() at a fixed place, and has makeParameter turn each row into a JUCE
 * parameter. The text functions and the lookups by id read the same rows, so what a host shows and
 * what a preset asks about agree with the table.
 */
#include "plugin/Parameters.h"

#include "harmony/ChordLibrary.h"
#include "plugin/IntegerParameter.h"
#include "plugin/SwitchParameter.h"

namespace handpan
{
namespace
{
using P = param::Index;
using Kind = ParameterKind;

constexpr ParameterRow basicRow (P index, const char* id, const char* name, Kind kind)
{
    // Sets only what all kinds share; fields that the calling builder does not fill keep the
    // defaults of ParameterRow.
    ParameterRow row;
    row.index = index;
    row.id = id;
    row.name = name;
    row.kind = kind;
    return row;
}

// A skew of 1 is a linear range; below 1, low values get more of the control's travel.
constexpr ParameterRow real (P index, const char* id, const char* name, float minimum, float maximum,
                             float defaultValue, float skew = 1.0f)
{
    auto row = basicRow (index, id, name, Kind::real);
    row.minimum = minimum;
    row.maximum = maximum;
    row.defaultValue = defaultValue;
    row.skew = skew;
    return row;
}

constexpr ParameterRow integer (P index, const char* id, const char* name, int minimum, int maximum,
                                int defaultValue)
{
    auto row = basicRow (index, id, name, Kind::integer);
    // Rows hold every number as float. Whole numbers of this size are exact in a float, so the
    // casts back to int in makeParameter lose nothing.
    row.minimum = (float) minimum;
    row.maximum = (float) maximum;
    row.defaultValue = (float) defaultValue;
    return row;
}

/** A tuning note: MIDI notes C1 to C7, shown with their note name. */
constexpr ParameterRow tuningNote (int pad, const char* name)
{
    // Pad 0 is the Ding and 1 to 8 are the fields. The slot is counted from tuneFirst, so the nine
    // tuning slots must stay together and in pad order.
    auto row = integer ((P) (param::tuneFirst + pad), tuningIds[(size_t) pad], name, 24, 96,
                        originalNotes[(size_t) pad]);
    row.text = ValueText::noteName;
    return row;
}

/** A field's fine tuning, -50 to +50 cents, shown as "+25 ct". */
constexpr ParameterRow fieldCents (int pad, const char* name)
{
    // Uses the same pad numbering as tuningNote, counted from centsFirst.
    auto row = real ((P) (param::centsFirst + pad), centsIds[(size_t) pad], name, -50, 50, 0);
    row.text = ValueText::cents;
    return row;
}

/** The frequency of A4, 415 to 466 Hz: every field moves with it. */
constexpr ParameterRow concertPitchRow()
{
    auto row = real (P::concertPitch, "concertPitch", "Concert pitch", 415, 466, 440);
    row.text = ValueText::hertz;
    return row;
}

constexpr ParameterRow choice (P index, const char* id, const char* name, const char* labels,
                               int defaultIndex, ChoiceSource source = ChoiceSource::listed)
{
    // For a listed source, labels is a single string with "|" between the choices, which choicesOf
    // splits. Other sources ignore it and get their names at run time, because those lists are not
    // compile-time constants.
    auto row = basicRow (index, id, name, Kind::choice);
    row.choices = labels;
    row.choiceSource = source;
    row.defaultValue = (float) defaultIndex;
    return row;
}

constexpr ParameterRow toggle (P index, const char* id, const char* name, bool on)
{
    auto row = basicRow (index, id, name, Kind::toggle);
    row.defaultValue = on ? 1.0f : 0.0f;
    return row;
}

constexpr ParameterRow pageSwitch (FxPage page)
{
    // The id and name stay null, and parameterId and parameterName derive them from the page. The
    // slot follows the page's number, so the switch slots must keep the order of FxPage.
    auto row = toggle ((P) (param::enableFirst + (int) page), nullptr, nullptr, true);
    row.page = page;
    row.pageSwitch = true;
    return row;
}

constexpr ParameterRow pageStyle (P index, FxPage page)
{
    // As with the switches, the page supplies id and name, and choicesOf takes the labels from
    // fxStyles. The slot is passed in because only some pages have a style.
    auto row = choice (index, nullptr, nullptr, "", 0, ChoiceSource::pageStyles);
    row.page = page;
    return row;
}

// The row order is the order in which parameterLayout adds the parameters, so inserting or moving
// a row shifts those after it. A row's slot comes from its index field, not its position here. The
// since() numbers never fall from one row to the next, which a new row at the end with the newest
// number preserves.
constexpr std::array<ParameterRow, ownParameterCount> rows { {
    real (P::strike, "strike", "Strike strength", 1, 127, 110).shown (ValueText::whole),
    real (P::human, "human", "Human variation", 0, 100, 12).shown (ValueText::percent),
    real (P::dampingAmount, "dampingAmount", "Hand damping", 0, 100, 0).shown (ValueText::percent),
    real (P::release, "release", "Note release", 10, 3000, 250, 0.4f).shown (ValueText::milliseconds),
    choice (P::velocityCurve, "velocityCurve", "Velocity response", "Soft|Linear|Dynamic", 1),
    toggle (P::ring, "ring", "Let ring", true),
    choice (P::mapping, "mapping", "MIDI mapping", "Instrument notes|Consecutive pads", 1),
    integer (P::base, "base", "First pad MIDI key", 0, 119, 60),
    integer (P::transpose, "transpose", "Transpose whole instrument", -12, 12, 0),
    real (P::tempo, "tempo", "Standalone tempo", 40, 240, 100).shown (ValueText::tempo),
    // the effect controls go here in the host order
    pageSwitch (FxPage::tone),
    pageSwitch (FxPage::comp),
    pageSwitch (FxPage::drive),
    pageSwitch (FxPage::mod),
    pageSwitch (FxPage::delay),
    pageSwitch (FxPage::reverb),
    pageSwitch (FxPage::output),
    pageStyle (P::driveType, FxPage::drive),
    pageStyle (P::modType, FxPage::mod),
    pageStyle (P::reverbType, FxPage::reverb),
    pageStyle (P::delaySync, FxPage::delay),
    choice (P::midiPlay, "midiPlay", "MIDI play mode", "Notes|Chord keys", 0).since (2),
    choice (P::chordRoot, "chordRoot", "Base chord root", "", 2, ChoiceSource::pitchNames).since (2),
    choice (P::chordQuality, "chordQuality", "Chord quality", "", 1, ChoiceSource::chordQualities).since (2),
    integer (P::chordVoicing, "chordVoicing", "Chord voicing", 0, 2047, 0).since (2),
    choice (P::chordBass, "chordBass", "Chord bass", "", 0, ChoiceSource::bassNames).since (2),
    integer (P::chordOctave, "chordOctave", "Chord root octave", 2, 6, 4).since (2),
    choice (P::chordTuning, "chordTuning", "Chord tuning", "Instrument notes|Chromatic resampling", 1)
        .since (2),
    choice (P::stroke, "stroke", "Chord stroke", "Strike down|Strike up|Arpeggio", 0).since (2),
    toggle (P::arp, "arp", "Auto arpeggio", false).since (2),
    choice (P::arpPattern, "arpPattern", "Arpeggio pattern",
            "Ascending|Descending|Pendulum|Outside in|Inside out|Random", 0)
        .since (2),
    choice (P::arpRate, "arpRate", "Arpeggio rate",
            "1/4|1/8|1/16|1/4 triplet|1/8 triplet|1/16 triplet|1/8 dotted", 1)
        .since (2),
    toggle (P::arpHold, "arpHold", "Hold arpeggio", false).since (2),
    toggle (P::smoothChords, "smoothChords", "Smooth chord changes", false).since (2),
    real (P::strumTime, "strumTime", "First-to-last strike time", 0, 400, 60, 0.65f)
        .shown (ValueText::milliseconds)
        .since (2),
    real (P::arpStrength, "arpStrength", "Arpeggio strength", 1, 127, 100).shown (ValueText::whole).since (2),
    real (P::swing, "swing", "Arpeggio swing", 0, 70, 0).shown (ValueText::percent).since (2),
    real (P::gate, "gate", "Arpeggio gate", 5, 98, 80).shown (ValueText::percent).since (2),
    toggle ((P) (P::voiceFirst + 0), "voice1", "Chord voice 1", true).since (2),
    toggle ((P) (P::voiceFirst + 1), "voice2", "Chord voice 2", true).since (2),
    toggle ((P) (P::voiceFirst + 2), "voice3", "Chord voice 3", true).since (2),
    toggle ((P) (P::voiceFirst + 3), "voice4", "Chord voice 4", true).since (2),
    toggle ((P) (P::voiceFirst + 4), "voice5", "Chord voice 5", true).since (2),
    toggle ((P) (P::voiceFirst + 5), "voice6", "Chord voice 6", true).since (2),
    toggle ((P) (P::voiceFirst + 6), "voice7", "Chord voice 7", true).since (2),
    toggle ((P) (P::voiceFirst + 7), "voice8", "Chord voice 8", true).since (2),
    toggle ((P) (P::voiceFirst + 8), "voice9", "Chord voice 9", true).since (2),
    tuningNote (0, "Ding tuning").since (3),
    tuningNote (1, "Field 1 tuning").since (3),
    tuningNote (2, "Field 2 tuning").since (3),
    tuningNote (3, "Field 3 tuning").since (3),
    tuningNote (4, "Field 4 tuning").since (3),
    tuningNote (5, "Field 5 tuning").since (3),
    tuningNote (6, "Field 6 tuning").since (3),
    tuningNote (7, "Field 7 tuning").since (3),
    tuningNote (8, "Field 8 tuning").since (3),
    real (P::impact, "impact", "Impact", -100, 100, 0).shown (ValueText::signedPercent).since (4),
    real (P::sympathy, "sympathy", "Sympathetic resonance", 0, 100, 40).shown (ValueText::percent).since (6),
    choice (P::technique, "technique", "Technique", "Tone|Slap|Ghost|Muted|Harmonic|Thumb|Knock", 0)
        .since (7),
    concertPitchRow().since (7),
    fieldCents (0, "Ding cents").since (7),
    fieldCents (1, "Field 1 cents").since (7),
    fieldCents (2, "Field 2 cents").since (7),
    fieldCents (3, "Field 3 cents").since (7),
    fieldCents (4, "Field 4 cents").since (7),
    fieldCents (5, "Field 5 cents").since (7),
    fieldCents (6, "Field 6 cents").since (7),
    fieldCents (7, "Field 7 cents").since (7),
    fieldCents (8, "Field 8 cents").since (7),
} };

/** Every cache slot after the effect controls belongs to exactly one row. */
constexpr bool rowsFillTheCache()
{
    for (int slot = param::enableFirst; slot < param::count; ++slot)
    {
        // A count of 0 means a slot without a parameter and 2 means two rows sharing one slot,
        // such as a copied line whose index was not changed. Either one stops the build.
        int owners = 0;
        for (const auto& row : rows)
            owners += row.index == slot ? 1 : 0;
        if (owners != 1)
            return false;
    }
    // This also pins the place where parameterLayout inserts the effect controls: straight after
    // tempo and before the first page switch. Adding a row above that point means updating
    // rowsBeforeEffects as well.
    return rows[rowsBeforeEffects - 1].index == P::tempo && rows[rowsBeforeEffects].pageSwitch;
}
static_assert (rowsFillTheCache(), "each parameter needs one row and one cache slot");

juce::StringArray pitchNames()
{
    juce::StringArray names;
    // The index of each name is its pitch number, which the chord root choice uses directly.
    for (int pitch = 0; pitch < 12; ++pitch)
        names.add (ChordLibrary::pitchName (pitch));
    return names;
}

juce::StringArray choicesOf (const ParameterRow& row)
{
    switch (row.choiceSource)
    {
        case ChoiceSource::pitchNames:
            return pitchNames();
        case ChoiceSource::bassNames:
        {
            auto names = pitchNames();
            // The additional first entry makes bass choice 0 mean no fixed bass and puts pitch p
            // at choice p + 1, giving 13 entries.
            names.insert (0, "Any bass");
            return names;
        }
        case ChoiceSource::chordQualities:
        {
            // The quality numbers are the library's table rows, so both lists are always the same.
            juce::SharedResourcePointer<ChordLibrary> library;
            return library->qualityNames();
        }
        case ChoiceSource::pageStyles:
            // Needs row.page to be set, as pageStyle does.
            return fxStyles (row.page);
        case ChoiceSource::listed:
            break;
    }
    // "Soft|Linear|Dynamic" becomes three labels with the values 0, 1 and 2. A label therefore
    // cannot contain "|" itself.
    return juce::StringArray::fromTokens (row.choices, "|", "");
}

/** A continuous parameter; `text` is what the host shows for a plain value (none: the framework's)
    and `parse` reads a typed text back (none: its leading number). */
std::unique_ptr<juce::RangedAudioParameter>
floatParameter (const juce::String& id, const juce::String& name, float minimum, float maximum,
                float defaultValue, float skew, std::function<juce::String (double)> text,
                std::function<double (const juce::String&)> parse = {})
{
    auto attributes = juce::AudioParameterFloatAttributes();
    // An empty function is skipped here, which leaves JUCE's own conversion in place.
    if (text != nullptr)
        attributes = attributes.withStringFromValueFunction (
            [text] (float value, int length)
            {
                // length is the number of characters the caller has room for, and 0 or less means
                // no limit: "250 ms" with a length of 3 is cut to "250".
                const auto shown = text (value);
                return length > 0 ? shown.substring (0, length) : shown;
            });
    // The lambdas capture text and parse by value because the parameter calls them long after this
    // function has returned.
    if (parse != nullptr)
        attributes = attributes.withValueFromStringFunction ([parse] (const juce::String& typed)
                                                             { return (float) parse (typed); });
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name,
        juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew, false), defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterRow& row)
{
    // The id goes through parameterId, since page switches and styles have no id in their row. The
    // 1 is JUCE's version hint.
    const juce::ParameterID id { parameterId (row), 1 };
    const auto name = parameterName (row);
    switch (row.kind)
    {
        case Kind::real:
        {
            // Stays empty for a standard row, and floatParameter then keeps the framework's text.
            std::function<juce::String (double)> text;
            if (row.text != ValueText::standard)
                text = [shownAs = row.text] (double value) { return valueText (shownAs, value); };
            return floatParameter (id.getParamID(), name, row.minimum, row.maximum, row.defaultValue,
                                   row.skew, text);
        }
        case Kind::integer:
        {
            // Note names are handled here because valueText has no case of its own for them. Other
            // integers keep JUCE's plain number.
            auto attributes = juce::AudioParameterIntAttributes();
            if (row.text == ValueText::noteName)
                attributes = attributes.withStringFromValueFunction (
                    [] (int note, int)
                    { return juce::String (note) + " / " + ChordLibrary::noteName (note); });
            return std::make_unique<kelvo::IntegerParameter> (id, name, (int) row.minimum, (int) row.maximum,
                                                              (int) row.defaultValue, attributes);
        }
        case Kind::choice:
            // The default is an index into the same list that choicesOf returns, so for a bass row
            // 0 is "Any bass".
            return std::make_unique<juce::AudioParameterChoice> (id, name, choicesOf (row),
                                                                 (int) row.defaultValue);
        case Kind::toggle:
            // Leaves the switch so that the toggle is built below, which also gives the function a
            // return value on every path.
            break;
    }
    return std::make_unique<kelvo::SwitchParameter> (id, name, row.defaultValue > 0.5f);
}
} // namespace

const std::array<ParameterRow, ownParameterCount>& parameterRows()
{
    // The table has static storage, so references and pointers to its rows stay valid.
    return rows;
}

juce::String centsText (float cents)
{
    // Whole cents read best; a Scala tuning's fractions keep one decimal.
    const auto tenths = std::round (cents * 10.0f) / 10.0f;
    // Half a tenth of tolerance absorbs float error from the division. 24.96 becomes 25.0 and
    // reads "+25 ct", while 12.34 becomes 12.3 and reads "+12.3 ct".
    const auto whole = std::abs (tenths - std::round (tenths)) < 0.05f;
    const auto number = whole ? juce::String ((int) std::round (tenths)) : juce::String (tenths, 1);
    // The number brings its own minus sign, so only the plus has to be added, and 0 gets neither.
    // Testing tenths rather than cents keeps 0.04 from reading "+0 ct".
    return (tenths > 0.0f ? "+" : "") + number + " ct";
}

juce::String parameterId (const ParameterRow& row)
{
    if (row.id != nullptr)
        return row.id;
    // A row without an id is either a page switch or a page style, and pageSwitch tells which.
    return row.pageSwitch ? fxEnableId (row.page) : fxStyleId (row.page);
}

juce::String parameterName (const ParameterRow& row)
{
    if (row.name != nullptr)
        return row.name;
    // A style parameter carries just the page's name, and the switch adds " enabled" to it.
    return juce::String (fxPageName (row.page)) + (row.pageSwitch ? " enabled" : "");
}

juce::String valueText (ValueText shownAs, double value)
{
    // std::round takes halves away from zero, so 62.5 is shown as 63 and -62.5 as -63.
    const auto rounded = (long long) std::round (value);
    switch (shownAs)
    {
        case ValueText::whole:
            return juce::String (rounded);
        case ValueText::percent:
            return juce::String (rounded) + "%";
        case ValueText::signedPercent:
            // The sign test uses the rounded number, so 0.3 reads "0%" and not "+0%".
            return (rounded > 0 ? "+" : "") + juce::String (rounded) + "%";
        case ValueText::milliseconds:
            return juce::String (rounded) + " ms";
        case ValueText::tempo:
        {
            // Working in whole tenths decides whether a decimal is needed: 100.04 gives 1000
            // tenths and reads "100", while 98.46 gives 985 and reads "98.5".
            const auto tenths = (long long) std::round (value * 10.0);
            return tenths % 10 == 0 ? juce::String (tenths / 10) : juce::String ((double) tenths / 10.0, 1);
        }
        case ValueText::cents:
            return centsText ((float) value);
        case ValueText::hertz:
            // One decimal is kept even for whole values, so 440 reads "440.0 Hz".
            return juce::String (value, 1) + " Hz";
        case ValueText::standard:
        // makeParameter formats note names itself, so a note value passed here comes out as a
        // plain number.
        case ValueText::noteName:
            break;
    }
    return juce::String (value);
}

const ParameterRow* parameterRow (const juce::String& id)
{
    // Matches only rows that hold their own id. Page switches, page styles and effect controls
    // give nullptr, so callers must check the result.
    for (const auto& row : rows)
        if (row.id != nullptr && id == row.id)
            return &row;
    return nullptr;
}

int presetSchemaOf (const juce::String& id)
{
    // Compares against parameterId, so unlike parameterRow this also finds page switches and
    // styles.
    for (const auto& row : rows)
        if (parameterId (row) == id)
            return row.schema;
    // Ids that are not in the table, such as those of effect controls, count as schema 1.
    return 1;
}

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < ownParameterCount; ++i)
    {
        // The effect controls go in just before this row, and the row itself is still added below.
        // Their text functions capture each row by reference, so fxParameters() must return
        // storage that outlives the parameters.
        if (i == rowsBeforeEffects)
            for (const auto& row : fxParameters())
                layout.add (floatParameter (
                    row.id, juce::String (fxPageName (row.page)) + " " + row.name, row.minimum, row.maximum,
                    row.defaultValue, row.skew, [&row] (double value) { return fxText (row, value); },
                    [&row] (const juce::String& typed) { return fxValue (row, typed); }));
        layout.add (makeParameter (rows[(size_t) i]));
    }
    return layout;
}
} // namespace handpan
