#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace handpan
{
/** The seven effect pages, in display and parameter order. */
enum class FxPage : int
{
    tone = 0,
    comp,
    drive,
    mod,
    delay,
    reverb,
    output
};

constexpr int fxPageCount = 7;
constexpr int fxParameterCount = 46;

/** How a control's number is shown and parsed. */
enum class FxUnit : int
{
    percent = 0,
    decibels,
    hertz,
    milliseconds,
    seconds,
    ratio,
    toneFrequency ///< 0..100 position on 1200 Hz × 2^(4 × value / 100)
};

/** One continuous effect control. */
struct FxParameter
{
    int index;
    FxPage page;
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue, skew;
    FxUnit unit;
};

/** Row indices of the effect table, for code that reads FxSettings::values by name. */
namespace fx
{
enum Row : int
{
    tone,
    body,
    air,
    lowCut,
    bodyFreq,
    toneMix,
    compress,
    compThreshold,
    compRatio,
    compAttack,
    compRelease,
    compMakeup,
    driveMix,
    driveGain,
    driveTone,
    driveBias,
    cabinet,
    driveLevel,
    chorus,
    modRate,
    modDepth,
    modCentre,
    modFeedback,
    modWidth,
    delay,
    delayTime,
    feedback,
    crossfeed,
    delayLow,
    delayHigh,
    delayColour,
    delayWidth,
    reverb,
    reverbDecay,
    preDelay,
    room,
    damping,
    reverbWidth,
    reverbLow,
    reverbHigh,
    output,
    pan,
    width,
    fxMix,
    ceiling,
    limitRelease
};
}

/** The complete effects state handed from the processor to the effects chain every block. */
struct FxSettings
{
    FxSettings();

    std::array<float, fxParameterCount> values;
    std::array<bool, fxPageCount> enabled;
    int driveType = 0, modType = 0, reverbType = 0, delaySync = 0;
    double tempo = 100.0;

    bool operator== (const FxSettings& other) const noexcept;
    bool operator!= (const FxSettings& other) const noexcept { return !(*this == other); }
};

struct FxPresetValue
{
    int parameter;
    float value;
};

struct FxPreset
{
    const char* name;
    std::vector<FxPresetValue> values;
    int style = 0; ///< index into the page's fxStyles (Drive, Mod, Reverb)
    int sync = 0;  ///< delaySync choice (Delay)
};

/** The 46 controls in row order; static storage. */
const std::array<FxParameter, fxParameterCount>& fxParameters();

const char* fxPageName (FxPage page);
const char* fxEnableId (FxPage page);
/** Empty for the pages without a character choice (Tone, Comp, Output). */
const char* fxStyleId (FxPage page);
juce::StringArray fxStyles (FxPage page);
/** The page's factory presets, built once per process. */
const std::vector<FxPreset>& fxPresets (FxPage page);

juce::String fxText (const FxParameter& parameter, double value);
double fxValue (const FxParameter& parameter, const juce::String& text);
} // namespace handpan
