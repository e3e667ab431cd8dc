#pragma once

#include "support/ProcessorFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace handpan::test
{
/** A built plug-in bundle loaded the way a host loads it, through the framework's own hosting of
    that format (juce::VST3PluginFormat, juce::LV2PluginFormat). */
template <typename Format>
struct HostedPlugin
{
    explicit HostedPlugin (const juce::String& bundle, double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle);
        if (found.size() == 1)
        {
            description = *found[0];
            juce::String error;
            instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
            loadError = error;
        }
        else
        {
            loadError = "found " + juce::String (found.size()) + " plug-in types in " + bundle;
        }
    }

    /** The host-side parameter of that name, or nullptr. */
    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (128) == name)
                return parameter;
        return nullptr;
    }

    Format format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String loadError;
};

struct HostedVst3 : HostedPlugin<juce::VST3PluginFormat>
{
    HostedVst3() : HostedPlugin (HANDPAN_VST3_PATH) {}
};

/** Runs the message loop for a while, as a host's idle time does. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace handpan::test
