/*
 * Holds the fixed description of the effects controls and converts between a control's number and
 * its text. One constant table gives each control its page, range, default and unit, a second
 * names the pages, and both are read by index, so their order has to agree with the enumerations
 * in the header. FxSettings takes its defaults from the control table, and the presets address the
 * same rows through the fx constants. fxText and fxValue share one tone curve, the first applying
 * it and the second inverting it.
 */
#include "effects/FxModel.h"

#include <cmath>

namespace handpan
{
namespace
{
using P = FxPage;
using U = FxUnit;

// The index in a row has to equal both its position here and its fx::Row constant: the FxSettings
// constructor stores defaults by index, while presets and lanes use the constants. Row 24 is
// "delay", as fx::delay is 24. Inserting a row shifts all later numbers and has to be matched in
// the enumeration and in fxParameterCount. Minimum, maximum and default are in the unit of the
// last column; for toneFrequency that is a 0..100 position, not Hz.
constexpr std::array<FxParameter, fxParameterCount> parameterTable { {
    { 0, P::tone, "tone", "High cut", 0.0f, 100.0f, 72.0f, 1.0f, U::toneFrequency },
    { 1, P::tone, "body", "Bass", -12.0f, 12.0f, 0.0f, 1.0f, U::decibels },
    { 2, P::tone, "air", "Air", -12.0f, 12.0f, 0.0f, 1.0f, U::decibels },
    { 3, P::tone, "lowCut", "Low cut", 20.0f, 500.0f, 35.0f, 0.4f, U::hertz },
    { 4, P::tone, "bodyFreq", "Bass frequency", 80.0f, 800.0f, 200.0f, 0.5f, U::hertz },
    { 5, P::tone, "toneMix", "Dry / Wet", 0.0f, 100.0f, 100.0f, 1.0f, U::percent },
    { 6, P::comp, "compress", "Dry / Wet", 0.0f, 100.0f, 12.0f, 1.0f, U::percent },
    { 7, P::comp, "compThreshold", "Threshold", -48.0f, 0.0f, -24.0f, 1.0f, U::decibels },
    { 8, P::comp, "compRatio", "Ratio", 1.0f, 12.0f, 6.0f, 0.6f, U::ratio },
    { 9, P::comp, "compAttack", "Attack", 0.1f, 100.0f, 12.0f, 0.4f, U::milliseconds },
    { 10, P::comp, "compRelease", "Release", 10.0f, 1000.0f, 140.0f, 0.5f, U::milliseconds },
    { 11, P::comp, "compMakeup", "Makeup", 0.0f, 24.0f, 4.0f, 1.0f, U::decibels },
    { 12, P::drive, "driveMix", "Dry / Wet", 0.0f, 100.0f, 0.0f, 1.0f, U::percent },
    { 13, P::drive, "driveGain", "Drive", 0.0f, 36.0f, 12.0f, 1.0f, U::decibels },
    { 14, P::drive, "driveTone", "Tone", 300.0f, 16000.0f, 6000.0f, 0.4f, U::hertz },
    { 15, P::drive, "driveBias", "Asymmetry", 0.0f, 100.0f, 10.0f, 1.0f, U::percent },
    { 16, P::drive, "cabinet", "Cabinet", 0.0f, 100.0f, 35.0f, 1.0f, U::percent },
    { 17, P::drive, "driveLevel", "Level", -24.0f, 6.0f, -6.0f, 1.0f, U::decibels },
    { 18, P::mod, "chorus", "Dry / Wet", 0.0f, 100.0f, 0.0f, 1.0f, U::percent },
    { 19, P::mod, "modRate", "Rate", 0.05f, 8.0f, 0.32f, 0.4f, U::hertz },
    { 20, P::mod, "modDepth", "Depth", 0.0f, 100.0f, 30.0f, 1.0f, U::percent },
    { 21, P::mod, "modCentre", "Centre", 0.0f, 100.0f, 40.0f, 1.0f, U::percent },
    { 22, P::mod, "modFeedback", "Feedback", -90.0f, 90.0f, 8.0f, 1.0f, U::percent },
    { 23, P::mod, "modWidth", "Stereo phase", 0.0f, 100.0f, 75.0f, 1.0f, U::percent },
    { 24, P::delay, "delay", "Dry / Wet", 0.0f, 100.0f, 0.0f, 1.0f, U::percent },
    { 25, P::delay, "delayTime", "Time", 40.0f, 1500.0f, 350.0f, 0.5f, U::milliseconds },
    { 26, P::delay, "feedback", "Feedback", 0.0f, 85.0f, 28.0f, 1.0f, U::percent },
    { 27, P::delay, "crossfeed", "Crossfeed", 0.0f, 100.0f, 100.0f, 1.0f, U::percent },
    { 28, P::delay, "delayLow", "Low cut", 20.0f, 1500.0f, 80.0f, 0.4f, U::hertz },
    { 29, P::delay, "delayHigh", "High cut", 500.0f, 20000.0f, 6500.0f, 0.4f, U::hertz },
    { 30, P::delay, "delayColour", "Tape colour", 0.0f, 100.0f, 0.0f, 1.0f, U::percent },
    { 31, P::delay, "delayWidth", "Stereo width", 0.0f, 100.0f, 100.0f, 1.0f, U::percent },
    { 32, P::reverb, "reverb", "Dry / Wet", 0.0f, 100.0f, 16.0f, 1.0f, U::percent },
    { 33, P::reverb, "reverbDecay", "Decay", 0.2f, 12.0f, 1.8f, 0.5f, U::seconds },
    { 34, P::reverb, "preDelay", "Pre-delay", 0.0f, 250.0f, 12.0f, 0.5f, U::milliseconds },
    { 35, P::reverb, "room", "Size", 0.0f, 100.0f, 40.0f, 1.0f, U::percent },
    { 36, P::reverb, "damping", "Damping", 0.0f, 100.0f, 45.0f, 1.0f, U::percent },
    { 37, P::reverb, "reverbWidth", "Stereo width", 0.0f, 100.0f, 100.0f, 1.0f, U::percent },
    { 38, P::reverb, "reverbLow", "Low cut", 20.0f, 1500.0f, 120.0f, 0.4f, U::hertz },
    { 39, P::reverb, "reverbHigh", "High cut", 500.0f, 20000.0f, 10000.0f, 0.4f, U::hertz },
    { 40, P::output, "output", "Output", -36.0f, 6.0f, 0.0f, 1.0f, U::decibels },
    { 41, P::output, "pan", "Balance", -100.0f, 100.0f, 0.0f, 1.0f, U::percent },
    { 42, P::output, "width", "Stereo width", 0.0f, 200.0f, 100.0f, 1.0f, U::percent },
    { 43, P::output, "fxMix", "FX Dry / Wet", 0.0f, 100.0f, 100.0f, 1.0f, U::percent },
    { 44, P::output, "ceiling", "Limiter ceiling", -12.0f, 0.0f, -0.7f, 1.0f, U::decibels },
    { 45, P::output, "limitRelease", "Limiter release", 5.0f, 500.0f, 90.0f, 0.5f, U::milliseconds },
} };

struct PageInfo
{
    const char* name;
    const char* enableId;
    const char* styleId;
};

// Indexed by the FxPage value, so the entries keep the enumeration's order.
constexpr std::array<PageInfo, fxPageCount> pageTable { {
    { "Tone", "toneOn", "" },
    { "Comp", "compOn", "" },
    { "Drive", "driveOn", "driveType" },
    { "Mod", "modOn", "modType" },
    { "Delay", "delayOn", "delaySync" },
    { "Reverb", "reverbOn", "reverbType" },
    { "Output", "limiterOn", "" },
} };

constexpr double toneFrequencyLow = 1200.0;
constexpr double toneFrequencyHigh = 19200.0;
// Natural log of 19200 / 1200 = 16, the four octaves the position spans. If either end moves, this
// number and the factor 4 in toneFrequency have to follow.
constexpr double lnSixteen = 2.772588722239781;

// Each 25 points add one octave: 0 gives 1200 Hz, 50 gives 4800 Hz and the default 72 gives about
// 8834 Hz. ParameterLanes::convert computes the same curve on its own, so the two have to change
// together, or the displayed frequency no longer matches the filter.
double toneFrequency (double position)
{
    return toneFrequencyLow * std::pow (2.0, position / 100.0 * 4.0);
}

// Precision follows size: 0.32 becomes "0.32 Hz", 35 becomes "35 Hz" and 6500 becomes "6.50 kHz".
// Slow LFO rates need the decimals, as 0.28 and 0.35 would both round to 0.
juce::String hertzText (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";
    return (hz < 10.0 ? juce::String (hz, 2) : juce::String ((long long) std::round (hz))) + " Hz";
}

// Fills one list per page. Inside, a bare name such as delay is a row constant (24), while
// P::delay is the page (4). A preset names just some rows, in the units of the parameter table,
// and nothing here checks the numbers against the ranges; style and sync stay 0 unless given.
std::vector<std::vector<FxPreset>> buildPresets()
{
    using namespace fx;
    std::vector<std::vector<FxPreset>> pages (fxPageCount);

    // The tone numbers are positions: 48 means 1200 * 2^1.92, about 4541 Hz. An empty list, as in
    // "Balanced", names no row.
    pages[(int) P::tone] = {
        { "Balanced", {} },
        { "Warm bronze", { { tone, 48 }, { body, 2 }, { air, -2 }, { lowCut, 45 } } },
        { "Bright metal", { { tone, 95 }, { air, 3 }, { lowCut, 70 } } },
        { "Clear overtones", { { tone, 82 }, { body, -2 }, { air, 2 }, { bodyFreq, 160 } } },
        { "Small radio", { { tone, 12 }, { body, -5 }, { lowCut, 450 } } },
    };

    pages[(int) P::comp] = {
        { "Natural touch", {} },
        { "Gentle hands",
          { { compress, 65 },
            { compThreshold, -22 },
            { compRatio, 2 },
            { compAttack, 28 },
            { compRelease, 180 },
            { compMakeup, 2 } } },
        { "Strike control",
          { { compress, 80 },
            { compThreshold, -25 },
            { compRatio, 4 },
            { compAttack, 16 },
            { compMakeup, 4 } } },
        { "Parallel sustain",
          { { compress, 50 },
            { compThreshold, -36 },
            { compRatio, 8 },
            { compAttack, 8 },
            { compMakeup, 10 } } },
        { "Sharp attack",
          { { compress, 100 },
            { compThreshold, -18 },
            { compRatio, 3 },
            { compAttack, 2 },
            { compRelease, 65 },
            { compMakeup, 2 } } },
    };

    // The number after each list is the style, an index into fxStyles: 1 is Overdrive, 2 is Fuzz.
    // Every preset here names driveMix, whose table default is 0 %. driveLevel falls as driveGain
    // rises, from -2 dB at 7 dB of gain to -14 dB at 30 dB.
    pages[(int) P::drive] = {
        { "Clean warmth", { { driveMix, 18 }, { driveGain, 7 }, { cabinet, 10 }, { driveLevel, -2 } }, 0 },
        { "Bronze edge",
          { { driveMix, 42 }, { driveGain, 15 }, { driveTone, 5200 }, { driveLevel, -6 } },
          1 },
        { "Blues overdrive",
          { { driveMix, 70 },
            { driveGain, 23 },
            { driveTone, 3800 },
            { driveBias, 25 },
            { cabinet, 65 },
            { driveLevel, -10 } },
          1 },
        { "Vintage fuzz",
          { { driveMix, 100 },
            { driveGain, 30 },
            { driveTone, 2600 },
            { driveBias, 45 },
            { cabinet, 80 },
            { driveLevel, -14 } },
          2 },
        { "Lo-fi bronze",
          { { driveMix, 55 }, { driveGain, 17 }, { driveTone, 1200 }, { cabinet, 90 }, { driveLevel, -8 } },
          0 },
    };

    // Styles 0, 1 and 2 are the numbers ModulationStage uses as its character. A negative
    // modFeedback, as in "Jet flange", inverts the signal that is fed back.
    pages[(int) P::mod] = {
        { "Gentle double", { { chorus, 22 }, { modRate, 0.28f }, { modDepth, 24 }, { modCentre, 46 } }, 0 },
        { "Wide chorus", { { chorus, 48 }, { modRate, 0.55f }, { modDepth, 55 }, { modWidth, 100 } }, 0 },
        { "Slow flange",
          { { chorus, 55 }, { modRate, 0.16f }, { modDepth, 65 }, { modCentre, 32 }, { modFeedback, 55 } },
          1 },
        { "Jet flange", { { chorus, 65 }, { modRate, 0.45f }, { modDepth, 82 }, { modFeedback, -65 } }, 1 },
        { "Slow phaser", { { chorus, 45 }, { modRate, 0.35f }, { modDepth, 65 }, { modFeedback, 25 } }, 2 },
        { "Rotating phase", { { chorus, 75 }, { modRate, 2.2f }, { modDepth, 80 }, { modWidth, 100 } }, 2 },
    };

    // sync comes after style in FxPreset, so giving it by position would require a style as well;
    // the helper assigns it by name and leaves style at 0.
    auto delayPreset = [] (const char* name, std::vector<FxPresetValue> values, int sync)
    {
        FxPreset preset { name, std::move (values) };
        preset.sync = sync;
        return preset;
    };
    // The last argument indexes the delay page's fxStyles: 0 is free time, 3 is "1/8 dotted".
    // Presets with 0 name a delayTime in milliseconds, while the synced ones leave that row out.
    pages[(int) P::delay] = {
        delayPreset (
            "Slapback",
            { { delay, 22 }, { delayTime, 95 }, { feedback, 10 }, { crossfeed, 0 }, { delayHigh, 6000 } }, 0),
        delayPreset ("Tape echo",
                     { { delay, 30 },
                       { delayTime, 310 },
                       { feedback, 38 },
                       { crossfeed, 35 },
                       { delayHigh, 3200 },
                       { delayColour, 65 } },
                     0),
        delayPreset ("Dotted ping-pong", { { delay, 30 }, { feedback, 40 }, { delayHigh, 6500 } }, 3),
        delayPreset ("Eighth notes", { { delay, 24 }, { feedback, 28 }, { crossfeed, 20 } }, 2),
        delayPreset ("Wide quarter", { { delay, 35 }, { feedback, 45 }, { delayWidth, 100 } }, 4),
        delayPreset (
            "Ambient repeats",
            { { delay, 55 }, { delayTime, 750 }, { feedback, 70 }, { delayHigh, 4200 }, { delayColour, 30 } },
            0),
        delayPreset ("Dark echo",
                     { { delay, 38 },
                       { delayTime, 440 },
                       { feedback, 55 },
                       { delayLow, 250 },
                       { delayHigh, 1800 },
                       { delayColour, 70 } },
                     0),
    };

    pages[(int) P::reverb] = {
        { "Small studio", { { reverb, 16 }, { reverbDecay, 0.65f }, { preDelay, 5 }, { room, 20 } }, 0 },
        { "Wooden room",
          { { reverb, 24 }, { reverbDecay, 1.3f }, { room, 45 }, { damping, 65 }, { reverbHigh, 6500 } },
          0 },
        { "Concert hall", { { reverb, 28 }, { reverbDecay, 3.4f }, { preDelay, 28 }, { room, 75 } }, 1 },
        { "Warm plate",
          { { reverb, 26 }, { reverbDecay, 2.2f }, { preDelay, 18 }, { room, 52 }, { damping, 55 } },
          2 },
        { "Bright plate",
          { { reverb, 32 }, { reverbDecay, 2.8f }, { room, 65 }, { damping, 20 }, { reverbHigh, 16000 } },
          2 },
        { "Cathedral",
          { { reverb, 48 }, { reverbDecay, 7.5f }, { preDelay, 55 }, { room, 100 }, { damping, 35 } },
          1 },
        { "Dream space",
          { { reverb, 65 },
            { reverbDecay, 11 },
            { preDelay, 85 },
            { room, 95 },
            { damping, 70 },
            { reverbLow, 300 } },
          1 },
    };

    pages[(int) P::output] = {
        { "Unity", {} },
        { "Narrow centre", { { width, 35 } } },
        { "Wide handpan", { { width, 145 }, { ceiling, -1 } } },
        { "Soft output", { { output, -6 }, { ceiling, -2 }, { limitRelease, 180 } } },
    };

    return pages;
}
} // namespace

// values has no initialiser of its own, so this loop gives each slot its first defined number; it
// reaches them all because the table's indices run from 0 to 45 without gaps. The styles,
// delaySync and tempo come from their member initialisers.
FxSettings::FxSettings()
{
    for (const auto& row : parameterTable)
        values[(size_t) row.index] = row.defaultValue;
    enabled.fill (true);
}

// Compares exactly, without a tolerance, so the smallest change in one value makes two settings
// differ, and a NaN makes a copy differ from its source. A field added to FxSettings has to be
// added here too, or a change in it goes unnoticed.
bool FxSettings::operator== (const FxSettings& other) const noexcept
{
    return values == other.values && enabled == other.enabled && driveType == other.driveType &&
           modType == other.modType && reverbType == other.reverbType && delaySync == other.delaySync &&
           tempo == other.tempo;
}

const std::array<FxParameter, fxParameterCount>& fxParameters()
{
    return parameterTable;
}

// The page is used as an index without a range check, here and in the next two lookups, so it has
// to be one of the seven enumerators. The pointers lead to string literals and stay valid for the
// whole run.
const char* fxPageName (FxPage page)
{
    return pageTable[(size_t) page].name;
}
const char* fxEnableId (FxPage page)
{
    return pageTable[(size_t) page].enableId;
}
const char* fxStyleId (FxPage page)
{
    return pageTable[(size_t) page].styleId;
}

// A name's position is the number held in driveType, modType, reverbType or delaySync and carried
// by the presets, so reordering a list changes what existing numbers select.
juce::StringArray fxStyles (FxPage page)
{
    switch (page)
    {
        case FxPage::drive:
            return { "Warm saturation", "Overdrive", "Fuzz" };
        case FxPage::mod:
            return { "Chorus", "Flanger", "Phaser" };
        case FxPage::delay:
            return { "Free time", "1/16", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2" };
        case FxPage::reverb:
            return { "Room", "Hall", "Plate" };
        case FxPage::tone:
        case FxPage::comp:
        case FxPage::output:
            break;
    }
    return {};
}

const std::vector<FxPreset>& fxPresets (FxPage page)
{
    // Built on the first call, which allocates memory and can make other threads wait, so that
    // call does not belong on the audio thread. Later calls just index.
    static const std::vector<std::vector<FxPreset>> presets = buildPresets();
    return presets[(size_t) page];
}

// The text can be coarser than the value: 12.4 % is shown as "12 %", and fxValue reads that back
// as 12. Milliseconds keep one decimal below 10, where short times differ by tenths.
juce::String fxText (const FxParameter& parameter, double value)
{
    switch (parameter.unit)
    {
        case FxUnit::percent:
            return juce::String ((long long) std::round (value)) + " %";
        case FxUnit::decibels:
            return juce::String (value, 1) + " dB";
        case FxUnit::milliseconds:
            return (value < 10.0 ? juce::String (value, 1) : juce::String ((long long) std::round (value))) +
                   " ms";
        case FxUnit::seconds:
            return juce::String (value, 2) + " s";
        case FxUnit::ratio:
            return juce::String (value, 1) + ":1";
        case FxUnit::toneFrequency:
            return hertzText (toneFrequency (value));
        case FxUnit::hertz:
            return hertzText (value);
    }
    return juce::String (value);
}

// Reads the leading number and ignores what follows, so "12 ms" gives 12 and "4.0:1" gives 4; text
// without a number counts as 0. Apart from the toneFrequency case, the result is not limited to
// the parameter's range.
double fxValue (const FxParameter& parameter, const juce::String& text)
{
    auto number = text.getDoubleValue();
    if (text.containsIgnoreCase ("khz"))
        number *= 1000.0;

    if (parameter.unit != FxUnit::toneFrequency)
        return number;

    // Positions stop at 0 below 1200 Hz, which also keeps zero and negative numbers out of the
    // logarithm. The top is held at 19200 Hz, so the result stays within 0..100: "4.8 kHz" becomes
    // 4800 and gives 100 * ln 4 / ln 16 = 50.
    if (number < toneFrequencyLow)
        return 0.0;
    return 100.0 * std::log (std::min (number, toneFrequencyHigh) / toneFrequencyLow) / lnSixteen;
}
} // namespace handpan
