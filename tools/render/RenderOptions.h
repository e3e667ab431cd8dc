#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace handpan::render
{
/** What one command line asks the renderer to do. */
struct RenderOptions
{
    /** Three hours: longer than any song, short enough that a damaged MIDI file cannot fill a disk. */
    static constexpr double defaultMaxLengthSeconds = 3.0 * 3600.0;

    enum class Action
    {
        render,
        help,
        listSounds,
        listTunings,
        listParams
    };

    Action action = Action::render;
    juce::File input;  ///< the MIDI file; unused with phrase
    juce::File output; ///< .wav or .flac
    bool phrase = false;

    juce::String sound; ///< factory sound number (1 = first) or name; empty = the first sound
    juce::File preset;  ///< user preset file; replaces the sound
    juce::String tuning;
    juce::File tuningFile;      ///< a Scala scale (.scl) played without saving it
    juce::File keyboardMapping; ///< its optional Scala keyboard mapping (.kbm)
    std::vector<std::pair<juce::String, juce::String>> settings; ///< --set ID=VALUE, in order

    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 0.0; ///< 0 = the MIDI file's tempo map, or the "tempo" parameter for the phrase
    bool autoTail = true;
    double tailSeconds = 0.0;
    int bits = 24;                                     ///< 16, 24 or 32 (float)
    double maxLengthSeconds = defaultMaxLengthSeconds; ///< longer renders are refused before they start

    bool quiet = false;
    bool stats = false;
    juce::File userData; ///< holds tunings.json and Presets; empty = the user's own folder
};

/** Reads the arguments (without the program name). False with a one-line message on bad usage. */
bool parseOptions (const juce::StringArray& arguments, RenderOptions& options, juce::String& error);

/** The text of --help. */
juce::String usageText();

/** Strict number reading: the whole text must be a finite number. */
bool parseNumber (const juce::String& text, double& value);
bool parseWholeNumber (const juce::String& text, int& value);
} // namespace handpan::render
