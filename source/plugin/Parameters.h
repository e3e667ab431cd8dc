#pragma once

#include "core/Pads.h"
#include "effects/FxModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace handpan
{
/** The host parameter IDs of the nine tuning parameters, pad order. */
constexpr std::array<const char*, padCount> tuningIds { "tuneDing",   "tuneField1", "tuneField2",
                                                        "tuneField3", "tuneField4", "tuneField5",
                                                        "tuneField6", "tuneField7", "tuneField8" };

/** The host parameter IDs of the nine fine tunings in cents, pad order. */
constexpr std::array<const char*, padCount> centsIds { "centsDing",   "centsField1", "centsField2",
                                                       "centsField3", "centsField4", "centsField5",
                                                       "centsField6", "centsField7", "centsField8" };

/** Positions of the parameters in the processor's parameter cache (not the host order). */
namespace param
{
enum Index : int
{
    fxFirst = 0,                              ///< the 46 effect controls, by effect row
    enableFirst = fxFirst + fxParameterCount, ///< the seven page switches, page order
    strike = enableFirst + fxPageCount,
    human,
    dampingAmount,
    release,
    velocityCurve,
    ring,
    mapping,
    base,
    transpose,
    tempo,
    driveType, ///< the four style choices, pages 2, 3, 5, 4
    modType,
    reverbType,
    delaySync,
    midiPlay,
    chordRoot,
    chordQuality,
    chordVoicing,
    chordBass,
    chordOctave,
    chordTuning,
    stroke,
    arp,
    arpPattern,
    arpRate,
    arpHold,
    smoothChords,
    strumTime,
    arpStrength,
    swing,
    gate,
    voiceFirst, ///< "voice1" .. "voice9"
    tuneFirst = voiceFirst + padCount,
    impact = tuneFirst + padCount,
    sympathy,
    technique,
    concertPitch,
    centsFirst, ///< "centsDing", "centsField1" .. "centsField8"
    count = centsFirst + padCount
};
} // namespace param

/** The preset and state schema this version writes; a level names the parameters it added. */
constexpr int currentPresetSchema = 7;

/** The parameters beside the 46 effect controls. */
constexpr int ownParameterCount = param::count - fxParameterCount;

/** In the host order, the effect controls follow this many rows of the table below. */
constexpr int rowsBeforeEffects = 10;

enum class ParameterKind
{
    real,    ///< juce::AudioParameterFloat
    integer, ///< an integer with steps
    choice,  ///< juce::AudioParameterChoice
    toggle   ///< kelvo::SwitchParameter
};

/** Where a choice's labels come from. */
enum class ChoiceSource
{
    listed,         ///< the row's own "|"-separated labels
    pitchNames,     ///< the chord library's twelve pitch names
    bassNames,      ///< "Any bass", then the twelve pitch names
    chordQualities, ///< the chord library's quality table
    pageStyles      ///< the effect page's styles
};

enum class ValueText
{
    standard,      ///< the framework's own text
    noteName,      ///< "57 / A3"
    whole,         ///< "114": a level on the MIDI velocity scale
    percent,       ///< "12%"
    signedPercent, ///< "+25%", "0%", "-40%"
    milliseconds,  ///< "250 ms"
    tempo,         ///< "100", "120.5": tenths of a beat per minute
    cents,         ///< "+25 ct"
    hertz          ///< "440.0 Hz"
};

/** One host parameter other than the 46 effect controls. A page's switch or style names neither
    ID nor name: the effect model owns both. */
struct ParameterRow
{
    param::Index index = param::strike; ///< the parameter's slot in the processor's cache
    const char* id = nullptr;
    const char* name = nullptr;
    ParameterKind kind = ParameterKind::real;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f, skew = 1.0f;
    const char* choices = ""; ///< the labels of a listed choice, separated by "|"
    ChoiceSource choiceSource = ChoiceSource::listed;
    ValueText text = ValueText::standard;
    int schema = 1; ///< the lowest preset schema that must contain the parameter
    FxPage page = FxPage::tone;
    bool pageSwitch = false; ///< an effect page's switch (else its style, when id is null)

    /** The same row shown as `shownAs`. */
    constexpr ParameterRow shown (ValueText shownAs) const
    {
        auto row = *this;
        row.text = shownAs;
        return row;
    }

    /** The same row required from preset schema `level` on. */
    constexpr ParameterRow since (int level) const
    {
        auto row = *this;
        row.schema = level;
        return row;
    }
};

/** The 69 rows in host order; static storage. [any thread] */
const std::array<ParameterRow, ownParameterCount>& parameterRows();

/** The row's host parameter ID and display name. [any thread] */
juce::String parameterId (const ParameterRow& row);
juce::String parameterName (const ParameterRow& row);

/** A value as its parameter shows it to the host and in the editor: rounded to what can be
    heard, with its unit. The standard and note-name kinds give the plain number. [any thread] */
juce::String valueText (ValueText shownAs, double value);

/** The row of the parameter with this ID among the rows, or null. [any thread] */
const ParameterRow* parameterRow (const juce::String& id);

/** A fine tuning as the host and the editor show it: "+25 ct", "-12.5 ct", "0 ct". [any thread] */
juce::String centsText (float cents);

/** The lowest preset schema that must contain the parameter with this ID (1 for the effect
    controls and for unknown IDs). [message thread] */
int presetSchemaOf (const juce::String& id);

/** The 105 host parameters in host order. [message thread] */
juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();
} // namespace handpan
