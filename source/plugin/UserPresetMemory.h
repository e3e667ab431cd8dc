#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace handpan
{
/** Which user preset the instrument holds: its name and file, the values it was loaded with (to
    tell whether it has been changed since) and the message of the last save or load. Guarded by
    its own lock; the audio thread never uses it. */
class UserPresetMemory
{
public:
    /** Remembers the preset of the tree, or forgets when the name is not a valid preset name. A
        file that is not a valid ".khpan" file name is remembered as empty. modified marks the
        preset as changed whatever the values. [message thread] */
    void remember (const juce::String& name, const juce::String& file, const juce::ValueTree& tree,
                   bool modified, const juce::AudioProcessorValueTreeState& parameters);

    /** Follows a rename of the remembered preset's file; the values it was loaded with stay.
        [message thread] */
    void renamed (const juce::String& newName, const juce::String& newFile);

    /** Forgets the preset; the last message stays. [any thread] */
    void forget() { remembered.store (false); }

    /** Empty when none is remembered. [message thread] */
    juce::String name() const;
    juce::String file() const;

    /** True when a remembered preset was marked modified or a parameter differs from the value it
        was loaded with by more than the preset tolerance. [message thread] */
    bool modified() const;

    /** The message of the last user preset save or load; empty after success. [message thread] */
    juce::String lastError() const;
    void setLastError (const juce::String& message);

    /** Values closer than this count as unchanged. */
    static constexpr float tolerance = 0.0001f;

private:
    struct SnapshotEntry
    {
        std::atomic<float>* parameter;
        float value;
    };

    juce::CriticalSection lock;
    juce::String presetName, presetFile, error;
    std::vector<SnapshotEntry> snapshot;
    bool forcedModified = false;
    std::atomic<bool> remembered { false };
};
} // namespace handpan
