#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace handpan::snapshot
{
/** What one snapshot shows: which component, in which state, at which scale. */
struct SnapshotOptions
{
    juce::File output;
    juce::String componentId; ///< empty = the whole editor
    float scale = 1.0f;
    int sound = -1;  ///< factory sound applied first; -1 = the new-instance sound
    int tuning = -1; ///< library tuning applied after the sound; -1 = keep
    std::vector<std::pair<juce::String, float>> parameters; ///< plain values set last
    std::vector<int> strikes;                               ///< tone fields struck before the picture
    std::vector<int> notes;   ///< MIDI notes played (note-on) before the picture
    double afterMs = 10.0;    ///< audio rendered after the strikes and notes
    int hover = -1;           ///< pan field under the mouse; -1 = none
    juce::StringArray clicks; ///< component IDs of buttons clicked, in order
    bool list = false;        ///< print the editor's component IDs instead of a picture
};

/** Reads a command line (without the program name); false with a one-line message in error. */
bool parseOptions (const juce::StringArray& arguments, SnapshotOptions& options, juce::String& error);

/** The --help text. */
juce::String usage();
} // namespace handpan::snapshot
