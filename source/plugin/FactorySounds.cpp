#include "plugin/Processor.h"

// The built-in presets: twelve factory sounds, six ways of playing chords and the per-page effect
// presets. All of them set parameters exactly as the editor does, one change gesture each.

namespace handpan
{
juce::StringArray HandpanProcessor::presetNames()
{
    return { "Natural bronze",  "Close & dry",     "Warm hands",        "Moonlit hall",
             "Dotted reflections", "Deep meditation", "Soft felt",      "Electric orbit",
             "Cascade chords",  "Alternating hands", "Triplet shimmer", "Slow mandala" };
}

juce::StringArray HandpanProcessor::performancePresets()
{
    return { "Gentle roll", "Cascade eighths", "Triplet hands", "Slow pendulum", "Random stars", "Dry pulse" };
}

void HandpanProcessor::loadEffectPreset (FxPage page, int index)
{
    const auto& list = fxPresets (page);
    if (index < 0 || index >= (int) list.size())
        return;

    const auto& preset = list[(size_t) index];
    for (const auto& row : fxParameters())
        if (row.page == page)
            setParameter (row.id, row.defaultValue);
    setParameter (fxEnableId (page), 1.0f);
    for (const auto& entry : preset.values)
        setParameter (fxParameters()[(size_t) entry.parameter].id, entry.value);

    if (page == FxPage::delay)
        setParameter (fxStyleId (page), (float) preset.sync);
    else if (juce::String (fxStyleId (page)).isNotEmpty())
        setParameter (fxStyleId (page), (float) preset.style);
}

void HandpanProcessor::loadPerformancePreset (int k)
{
    if (k < 0 || k > 5)
        return;

    setParameter ("midiPlay", 1.0f);
    setParameter ("stroke", 2.0f);
    setParameter ("arp", k == 0 ? 0.0f : 1.0f);
    setParameter ("arpPattern", k == 2 ? 3.0f : k == 3 ? 2.0f : k == 4 ? 5.0f : 0.0f);
    setParameter ("arpRate", k == 2 ? 4.0f : k == 3 ? 0.0f : k == 5 ? 2.0f : 1.0f);
    setParameter ("strumTime", 65.0f);
    setParameter ("arpStrength", k == 3 ? 85.0f : 105.0f);
    setParameter ("swing", k == 2 ? 12.0f : 0.0f);
    setParameter ("gate", k == 5 ? 45.0f : 80.0f);
    setParameter ("arpHold", 0.0f);
    setParameter ("smoothChords", 1.0f);
    if (k == 5)
        setParameter ("ring", 0.0f);
}

void HandpanProcessor::loadPreset (int index)
{
    if (index < 0 || index >= presetNames().size())
        return;

    forgetUserPreset();
    applying.store (true);

    for (const auto& row : fxParameters())
        setParameter (row.id, row.defaultValue);
    for (int page = 0; page < fxPageCount; ++page)
        setParameter (fxEnableId ((FxPage) page), 1.0f);
    for (auto id : { "driveType", "modType", "reverbType", "delaySync" })
        setParameter (id, 0.0f);

    struct Value
    {
        const char* id;
        float value;
    };
    for (auto v : { Value { "strike", 110 }, Value { "human", 12 }, Value { "dampingAmount", 0 },
                    Value { "release", 250 }, Value { "ring", 1 }, Value { "velocityCurve", 1 }, Value { "impact", 0 },
                    Value { "compress", 0 }, Value { "tone", 88 }, Value { "reverb", 12 },
                    Value { "reverbDecay", 1.2f }, Value { "preDelay", 8 }, Value { "arp", 0 }, Value { "arpHold", 0 },
                    Value { "strumTime", 60 }, Value { "arpStrength", 100 }, Value { "swing", 0 },
                    Value { "gate", 80 } })
        setParameter (v.id, v.value);

    auto chordSound = [this] (int performancePreset)
    {
        setParameter ("midiPlay", 1.0f);
        setParameter ("chordTuning", 1.0f);
        loadPerformancePreset (performancePreset);
    };

    switch (index)
    {
        case 1:
            setParameter ("reverb", 0.0f);
            setParameter ("toneMix", 0.0f);
            break;
        case 2:
            setParameter ("tone", 48.0f);
            setParameter ("body", 2.0f);
            setParameter ("dampingAmount", 10.0f);
            loadEffectPreset (FxPage::reverb, 1);
            break;
        case 3:
            loadEffectPreset (FxPage::reverb, 2);
            setParameter ("reverb", 35.0f);
            setParameter ("reverbDecay", 4.5f);
            break;
        case 4:
            loadEffectPreset (FxPage::delay, 2);
            loadEffectPreset (FxPage::reverb, 3);
            break;
        case 5:
            loadEffectPreset (FxPage::delay, 5);
            setParameter ("delay", 22.0f);
            loadEffectPreset (FxPage::reverb, 6);
            setParameter ("reverb", 48.0f);
            setParameter ("tone", 60.0f);
            break;
        case 6:
            setParameter ("dampingAmount", 48.0f);
            setParameter ("tone", 36.0f);
            setParameter ("velocityCurve", 0.0f);
            setParameter ("reverb", 8.0f);
            break;
        case 7:
            loadEffectPreset (FxPage::drive, 0);
            loadEffectPreset (FxPage::mod, 1);
            loadEffectPreset (FxPage::delay, 4);
            loadEffectPreset (FxPage::reverb, 4);
            break;
        case 8:
            chordSound (1);
            loadEffectPreset (FxPage::reverb, 2);
            setParameter ("reverb", 25.0f);
            break;
        case 9:
            chordSound (2);
            setParameter ("arpPattern", 3.0f);
            loadEffectPreset (FxPage::reverb, 2);
            setParameter ("reverb", 25.0f);
            break;
        case 10:
            chordSound (2);
            loadEffectPreset (FxPage::delay, 2);
            loadEffectPreset (FxPage::mod, 0);
            loadEffectPreset (FxPage::reverb, 2);
            setParameter ("reverb", 25.0f);
            break;
        case 11:
            chordSound (3);
            loadEffectPreset (FxPage::reverb, 6);
            setParameter ("reverb", 42.0f);
            break;
        default:
            break;
    }

    currentProgram.store (index);
    applying.store (false);
}
} // namespace handpan
