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

protected:
    void load (const juce::String& fileOrIdentifier, double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, fileOrIdentifier);
        if (found.size() != 1)
        {
            loadError = "found " + juce::String (found.size()) + " plug-in types in " + fileOrIdentifier;
            return;
        }
        description = *found[0];
        juce::String error;
        instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        loadError = error;
        // The tests render far faster than real time, as a host's offline bounce does: the
        // instrument then waits for its background decoder instead of fading a take it has not
        // decoded yet (which a loaded machine would make happen).
        if (instance != nullptr)
            instance->setNonRealtime (true);
    }
};

struct HostedVst3 : HostedPlugin<juce::VST3PluginFormat>
{
    HostedVst3() { load (HANDPAN_VST3_PATH); }
};

/** The LV2 build, found by its URI once the folder of the built bundle has been searched. */
struct HostedLv2 : HostedPlugin<juce::LV2PluginFormat>
{
    HostedLv2()
    {
        format.searchPathsForPlugins (
            juce::FileSearchPath (juce::File (HANDPAN_LV2_PATH).getParentDirectory().getFullPathName()),
            false, false);
        load (HANDPAN_LV2_URI);
    }

    /** The instrument's parameter ID of a hosted parameter: LV2 knows parameters by a URI that
        ends in the plug-in's URI, a colon and the ID. */
    static juce::String instrumentId (const juce::AudioProcessorParameter& parameter)
    {
        auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
        const auto uri = withId != nullptr ? withId->getParameterID() : juce::String();
        const auto prefix = juce::String (HANDPAN_LV2_URI) + ":";
        return uri.contains (prefix) ? uri.fromLastOccurrenceOf (prefix, false, false) : juce::String();
    }

    /** The hosted parameter of an instrument parameter ID, or nullptr. */
    juce::AudioProcessorParameter* parameterWithId (const juce::String& id) const
    {
        for (auto* parameter : instance->getParameters())
            if (instrumentId (*parameter) == id)
                return parameter;
        return nullptr;
    }
};

/** Runs the message loop for a while, as a host's idle time does. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace handpan::test
