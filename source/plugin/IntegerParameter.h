#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvo
{
/** An integer host parameter that hosts see with its steps: the framework's integer parameter
    reports itself as continuous, so VST3 hosts would draw smooth automation between whole
    numbers. Range, default and value text are the base class's. */
class IntegerParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    /** [any thread] */
    bool isDiscrete() const override { return true; }
};
} // namespace kelvo
