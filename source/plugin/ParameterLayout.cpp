/*
 * Builds a parameter layout for the processor, one add call after another, with small helpers
 * around JUCE's float, integer and choice parameters and the on/off switch. layout() adds the
 * playing controls, then the effect controls with their page switches and styles, then the chord,
 * arpeggio, voice and tuning controls, and impact at the end. The order of the calls is the order
 * in the layout. Effect ranges and chord qualities are read from their own tables, so changes
 * there show up here by themselves.
 */
#include "plugin/Processor.h"
#include "plugin/SwitchParameter.h"

namespace handpan
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The 1 is JUCE's version hint for the parameter, which matters to Audio Unit builds; all
// parameters made here share it.
juce::ParameterID idOf (const juce::String& id) { return { id, 1 }; }

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, float minimum, float maximum,
               float defaultValue, float skew = 1.0f)
{
    // An interval of 0 means values do not snap to steps, and false makes the skew act from the
    // minimum rather than from the centre.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        idOf (id), name, juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew, false), defaultValue));
}

void addInt (Layout& layout, const juce::String& id, const juce::String& name, int minimum, int maximum,
             int defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (idOf (id), name, minimum, maximum, defaultValue));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                int defaultIndex)
{
    // A choice's value is its index in the list, so reordering the labels changes what a stored
    // value means.
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (id), name, choices, defaultIndex));
}

void addSwitch (Layout& layout, const juce::String& id, const juce::String& name, bool defaultState)
{
    layout.add (std::make_unique<kelvo::SwitchParameter> (idOf (id), name, defaultState));
}

juce::StringArray pitchNames()
{
    // A name's index is its pitch number, 0 to 11.
    juce::StringArray names;
    for (int pitch = 0; pitch < 12; ++pitch)
        names.add (ChordLibrary::pitchName (pitch));
    return names;
}

// The chord-quality choices are the chord library's table, so both lists are always the same.
juce::StringArray chordQualityNames()
{
    // The pointer shares one library among all its holders and creates it if none exists. The
    // names are returned as a copy, so they outlive this holder.
    juce::SharedResourcePointer<ChordLibrary> library;
    return library->qualityNames();
}
} // namespace

Layout HandpanProcessor::layout()
{
    Layout layout;

    addFloat (layout, "strike", "Strike strength", 1.0f, 127.0f, 110.0f);
    addFloat (layout, "human", "Human variation", 0.0f, 100.0f, 12.0f);
    addFloat (layout, "dampingAmount", "Hand damping", 0.0f, 100.0f, 0.0f);
    // The skew of 0.4 gives short times more of the control's travel: halfway is 10 + 2990 *
    // 0.5^2.5, about 539 ms, where a linear range would give 1505 ms.
    addFloat (layout, "release", "Note release", 10.0f, 3000.0f, 250.0f, 0.4f);
    addChoice (layout, "velocityCurve", "Velocity response", { "Soft", "Linear", "Dynamic" }, 1);
    addSwitch (layout, "ring", "Let ring", true);
    addChoice (layout, "mapping", "MIDI mapping", { "Instrument notes", "Consecutive pads" }, 1);
    // Nine consecutive keys from 119 end at 127, the highest MIDI note.
    addInt (layout, "base", "First pad MIDI key", 0, 119, 60);
    addInt (layout, "transpose", "Transpose whole instrument", -12, 12, 0);
    addFloat (layout, "tempo", "Standalone tempo", 40.0f, 240.0f, 100.0f);

    // The page name goes in front, so that controls of the same name on two pages can be told
    // apart in a host's list.
    for (const auto& row : fxParameters())
        addFloat (layout, row.id, juce::String (fxPageName (row.page)) + " " + row.name, row.minimum, row.maximum,
                  row.defaultValue, row.skew);

    for (int page = 0; page < fxPageCount; ++page)
        addSwitch (layout, fxEnableId ((FxPage) page), juce::String (fxPageName ((FxPage) page)) + " enabled", true);

    for (auto page : { FxPage::drive, FxPage::mod, FxPage::reverb, FxPage::delay })
        addChoice (layout, fxStyleId (page), fxPageName (page), fxStyles (page), 0);

    const auto pitches = pitchNames();
    auto bassChoices = pitches;
    // The extra first entry moves each pitch up by one: bass choice 3 is pitch 2, while chord root
    // choice 2 is pitch 2.
    bassChoices.insert (0, "Any bass");

    addChoice (layout, "midiPlay", "MIDI play mode", { "Notes", "Chord keys" }, 0);
    addChoice (layout, "chordRoot", "Base chord root", pitches, 2);
    addChoice (layout, "chordQuality", "Chord quality", chordQualityNames(), 1);
    addInt (layout, "chordVoicing", "Chord voicing", 0, 2047, 0);
    addChoice (layout, "chordBass", "Chord bass", bassChoices, 0);
    addInt (layout, "chordOctave", "Chord root octave", 2, 6, 4);
    addChoice (layout, "chordTuning", "Chord tuning", { "Instrument notes", "Chromatic resampling" }, 1);
    addChoice (layout, "stroke", "Chord stroke", { "Strike down", "Strike up", "Arpeggio" }, 0);
    addSwitch (layout, "arp", "Auto arpeggio", false);
    addChoice (layout, "arpPattern", "Arpeggio pattern",
               { "Ascending", "Descending", "Pendulum", "Outside in", "Inside out", "Random" }, 0);
    addChoice (layout, "arpRate", "Arpeggio rate",
               { "1/4", "1/8", "1/16", "1/4 triplet", "1/8 triplet", "1/16 triplet", "1/8 dotted" }, 1);
    addSwitch (layout, "arpHold", "Hold arpeggio", false);
    addSwitch (layout, "smoothChords", "Smooth chord changes", false);
    addFloat (layout, "strumTime", "First-to-last strike time", 0.0f, 400.0f, 60.0f, 0.65f);
    addFloat (layout, "arpStrength", "Arpeggio strength", 1.0f, 127.0f, 100.0f);
    addFloat (layout, "swing", "Arpeggio swing", 0.0f, 70.0f, 0.0f);
    addFloat (layout, "gate", "Arpeggio gate", 5.0f, 98.0f, 80.0f);

    // The ids count from 1, "voice1" to "voice9", while the pads below count from 0.
    for (int voice = 1; voice <= padCount; ++voice)
        addSwitch (layout, "voice" + juce::String (voice), "Chord voice " + juce::String (voice), true);

    for (int pad = 0; pad < padCount; ++pad)
    {
        const auto name = pad == 0 ? juce::String ("Ding tuning") : "Field " + juce::String (pad) + " tuning";
        // Only the displayed text changes, to the note number followed by its name; the value
        // stays a plain MIDI note. The length argument is ignored.
        auto attributes = juce::AudioParameterIntAttributes().withStringFromValueFunction (
            [] (int note, int) { return juce::String (note) + " / " + ChordLibrary::noteName (note); });
        // The default is the pad's original note, so an untouched instrument keeps its own scale.
        layout.add (std::make_unique<juce::AudioParameterInt> (idOf (tuningIds[(size_t) pad]), name, 24, 96,
                                                               originalNotes[(size_t) pad], attributes));
    }

    addFloat (layout, "impact", "Impact", -100.0f, 100.0f, 0.0f);
    return layout;
}
} // namespace handpan
