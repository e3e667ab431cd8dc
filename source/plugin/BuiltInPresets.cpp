/*
 * Holds the fixed tables behind the built-in sounds and ways of playing chords. loadPreset lays
 * factorySoundBase() down first and then the chosen row of factorySounds() over it; a chord sound
 * also names a row of performancePresetTable() by its position. Each table is a local static,
 * built on the first call and then returned by reference. Rows are found by position or by name,
 * so reordering or renaming one affects the places that refer to it.
 */
#include "plugin/BuiltInPresets.h"

namespace handpan
{
namespace
{
using P = FxPage;
} // namespace

const std::vector<FactorySound>& factorySounds()
{
    // A row's position is the index loadPreset takes, and its name is the key into
    // factorySoundLevels(): a renamed sound needs the same name there, or its output falls back to
    // 0 dB.
    static const std::vector<FactorySound> sounds {
        { "Natural bronze", -1, {}, {} },
        { "Close & dry", -1, {}, { { "reverb", 0 }, { "toneMix", 0 } } },
        { "Warm hands",
          -1,
          { { P::reverb, 1 } },
          { { "tone", 48 }, { "body", 2 }, { "dampingAmount", 10 } } },
        { "Moonlit hall", -1, { { P::reverb, 2 } }, { { "reverb", 35 }, { "reverbDecay", 4.5f } } },
        { "Dotted reflections", -1, { { P::delay, 2 }, { P::reverb, 3 } }, {} },
        { "Deep meditation",
          -1,
          { { P::delay, 5 }, { P::reverb, 6 } },
          { { "delay", 22 }, { "reverb", 48 }, { "tone", 60 } } },
        { "Soft felt",
          -1,
          {},
          { { "dampingAmount", 48 }, { "tone", 36 }, { "velocityCurve", 0 }, { "reverb", 8 } } },
        { "Electric orbit", -1, { { P::drive, 0 }, { P::mod, 1 }, { P::delay, 4 }, { P::reverb, 4 } }, {} },
        { "Cascade chords", 1, { { P::reverb, 2 } }, { { "reverb", 25 } } },
        { "Alternating hands", 2, { { P::reverb, 2 } }, { { "arpPattern", 3 }, { "reverb", 25 } } },
        { "Triplet shimmer", 2, { { P::delay, 2 }, { P::mod, 0 }, { P::reverb, 2 } }, { { "reverb", 25 } } },
        { "Slow mandala", 3, { { P::reverb, 6 } }, { { "reverb", 42 } } },
    };
    return sounds;
}

const std::vector<ParameterValue>& factorySoundBase()
{
    // A parameter that a sound's values change belongs here too. "Soft felt" sets velocityCurve to
    // 0, for example, and the 1 here restores it when the next sound loads.
    static const std::vector<ParameterValue> base {
        { "strike", 110 },
        { "human", 12 },
        { "dampingAmount", 0 },
        { "release", 250 },
        { "ring", 1 },
        { "velocityCurve", 1 },
        { "impact", 0 },
        { "sympathy", 40 },
        { "compress", 0 },
        { "tone", 88 },
        { "reverb", 12 },
        { "reverbDecay", 1.2f },
        { "preDelay", 8 },
        { "arp", 0 },
        { "arpHold", 0 },
        { "strumTime", 60 },
        { "arpStrength", 100 },
        { "swing", 0 },
        { "gate", 80 },
        // what the chord sounds change, so that no sound inherits chord keys from the one before
        { "midiPlay", 0 },
        { "chordTuning", 1 },
        { "stroke", 0 },
        { "arpPattern", 0 },
        { "arpRate", 1 },
        { "smoothChords", 0 },
    };
    return base;
}

float factorySoundLevel (const char* name)
{
    // Building a juce::String compares the text; comparing the two char pointers would compare
    // addresses.
    for (const auto& level : factorySoundLevels())
        if (juce::String (level.sound) == name)
            return level.output;
    return 0.0f;
}

const std::vector<PerformancePreset>& performancePresetTable()
{
    // Factory sounds point at rows 1, 2 and 3, so new rows belong at the end. "Triplet hands"
    // reads as auto arpeggio on, pattern 3 (Outside in), rate 4 (1/8 triplet), strength 105, swing
    // 12, gate 80, not damped.
    static const std::vector<PerformancePreset> presets {
        { "Gentle roll", false, 0, 1, 105, 0, 80, false },
        { "Cascade eighths", true, 0, 1, 105, 0, 80, false },
        { "Triplet hands", true, 3, 4, 105, 12, 80, false },
        { "Slow pendulum", true, 2, 0, 85, 0, 80, false },
        { "Random stars", true, 5, 1, 105, 0, 80, false },
        { "Dry pulse", true, 0, 2, 105, 0, 45, true },
    };
    return presets;
}
} // namespace handpan
