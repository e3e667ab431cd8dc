/*
 * Turns rows of the preset tables into setParameter calls. loadPreset works in layers, from the
 * effect defaults through the shared base, the chord settings and the effect presets to the
 * sound's own values and level; a later layer overrides an earlier one, so the order matters. It
 * calls loadPerformancePreset and loadEffectPreset for the middle layers. All three loaders return
 * before changing anything when the index lies outside their table.
 */
#include "plugin/BuiltInPresets.h"
#include "plugin/Processor.h"

// The built-in presets applied to the processor: factory sounds, ways of playing chords and the
// per-page effect presets. All of them set parameters exactly as the editor does, one change
// gesture each.

namespace handpan
{
juce::StringArray HandpanProcessor::presetNames()
{
    juce::StringArray names;
    // The names keep the table's order, so a name's position is the index loadPreset takes.
    for (const auto& sound : factorySounds())
        names.add (sound.name);
    return names;
}

juce::StringArray HandpanProcessor::performancePresets()
{
    juce::StringArray names;
    for (const auto& preset : performancePresetTable())
        names.add (preset.name);
    return names;
}

void HandpanProcessor::loadEffectPreset (FxPage page, int index)
{
    const auto& list = fxPresets (page);
    if (index < 0 || index >= (int) list.size())
        return;

    const auto& preset = list[(size_t) index];
    // The whole page returns to its defaults first, so controls the preset does not list keep
    // nothing from the preset before.
    for (const auto& row : fxParameters())
        if (row.page == page)
            setParameter (row.id, row.defaultValue);
    setParameter (fxEnableId (page), 1.0f);
    // entry.parameter is a position in the whole fxParameters() table, not within the page.
    for (const auto& entry : preset.values)
        setParameter (fxParameters()[(size_t) entry.parameter].id, entry.value);

    // On the delay page the style parameter holds the sync choice, so it takes preset.sync. Pages
    // without a style parameter have an empty id and are skipped.
    if (page == FxPage::delay)
        setParameter (fxStyleId (page), (float) preset.sync);
    else if (juce::String (fxStyleId (page)).isNotEmpty())
        setParameter (fxStyleId (page), (float) preset.style);
    chosenEffectPresets[(size_t) page].store (index);
}

void HandpanProcessor::loadPerformancePreset (int index)
{
    const auto& list = performancePresetTable();
    if (index < 0 || index >= (int) list.size())
        return;

    const auto& preset = list[(size_t) index];
    setParameter ("midiPlay", 1.0f);
    // Choice 2 is "Arpeggio".
    setParameter ("stroke", 2.0f);
    setParameter ("arp", preset.autoArpeggio ? 1.0f : 0.0f);
    setParameter ("arpPattern", (float) preset.pattern);
    setParameter ("arpRate", (float) preset.rate);
    setParameter ("strumTime", 65.0f);
    setParameter ("arpStrength", preset.strength);
    setParameter ("swing", preset.swing);
    setParameter ("gate", preset.gate);
    setParameter ("arpHold", 0.0f);
    setParameter ("smoothChords", 1.0f);
    // A preset that is not damped leaves "ring" as it is; within loadPreset the base has just set
    // it to 1.
    if (preset.damped)
        setParameter ("ring", 0.0f);
}

void HandpanProcessor::loadPreset (int index)
{
    const auto& sounds = factorySounds();
    if (index < 0 || index >= (int) sounds.size())
        return;

    userPreset.forget();
    for (auto& chosen : chosenEffectPresets)
        chosen.store (-1); // the sound's own effect presets name their pages again below
    applying.store (true);

    for (const auto& row : fxParameters())
        setParameter (row.id, row.defaultValue);
    // Each page starts switched on with its first style, and the effect presets below then change
    // only the pages they name.
    for (int page = 0; page < fxPageCount; ++page)
        setParameter (fxEnableId ((FxPage) page), 1.0f);
    for (auto page : { FxPage::drive, FxPage::mod, FxPage::reverb, FxPage::delay })
        setParameter (fxStyleId (page), 0.0f);
    for (const auto& entry : factorySoundBase())
        setParameter (entry.id, entry.value);

    const auto& sound = sounds[(size_t) index];
    // For other sounds, "midiPlay" stays at the 0 that the base has just set.
    if (sound.performancePreset >= 0)
    {
        setParameter ("midiPlay", 1.0f);
        setParameter ("chordTuning", 1.0f);
        loadPerformancePreset (sound.performancePreset);
    }
    // loadEffectPreset resets its whole page, so the sound's own values must come after it or
    // those on that page would be lost.
    for (const auto& choice : sound.effectPresets)
        loadEffectPreset (choice.page, choice.preset);
    for (const auto& entry : sound.values)
        setParameter (entry.id, entry.value);
    // Last, so that every sound plays its phrase at one loudness whatever its pages do.
    setParameter ("output", factorySoundLevel (sound.name));

    // The new program number is stored before applying is cleared, so a thread that sees the flag
    // fall can already read it.
    currentProgram.store (index);
    applying.store (false);
}
} // namespace handpan
