#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace handpan::render
{
/** Reads a command-line value for a parameter as a plain value: a number within the range, a
    whole number for whole-number parameters, a choice's name or index, on/off for switches. False
    with a user-facing sentence in error. */
bool plainValueFromText (const juce::RangedAudioParameter& parameter, const juce::String& id,
                         const juce::String& text, float& plainValue, juce::String& error);

/** One line for --list-params: ID, name, range or choices, default. */
juce::String describeParameter (const juce::RangedAudioParameter& parameter, const juce::String& id);
} // namespace handpan::render
