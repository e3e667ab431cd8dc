#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvo
{
/** A two-state host parameter that always reports a clean 0 or 1, whatever intermediate value
    a host's automation wrote: 0.5 and above read as on. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                     bool defaultState)
        : juce::AudioParameterBool (parameterId, parameterName, defaultState,
                                    juce::AudioParameterBoolAttributes())
    {
    }

    /** [any thread] */
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace kelvo
