/*
 * Remembers one user preset by pairing live parameter values with the values its tree gave them,
 * so a later comparison needs no tree. The atomic flag is read before the lock, so forgetting a
 * preset only lowers the flag, and old names that stay behind are hidden from the readers.
 */
#include "plugin/UserPresetMemory.h"

#include "presets/PresetLibrary.h"

#include <cmath>

namespace handpan
{
void UserPresetMemory::remember (const juce::String& name, const juce::String& file,
                                 const juce::ValueTree& tree, bool modified,
                                 const juce::AudioProcessorValueTreeState& parameters)
{
    const juce::ScopedLock scope (lock);
    snapshot.clear();
    presetName = PresetLibrary::validName (name) ? name : juce::String();
    // The six characters dropped are ".khpan": "Dusk.khpan" is tested as "Dusk".
    presetFile = file.endsWithIgnoreCase (PresetLibrary::fileExtension) &&
                         PresetLibrary::validName (file.dropLastCharacters (6))
                     ? file
                     : juce::String();
    forcedModified = modified;

    if (presetName.isNotEmpty())
    {
        for (const auto& child : tree)
        {
            // A child whose id belongs to no parameter yields null and is skipped. The pointers
            // are kept, so the parameter tree must outlive the snapshot.
            auto* rawValue = parameters.getRawParameterValue (child.getProperty ("id").toString());
            if (rawValue != nullptr)
                snapshot.push_back ({ rawValue, (float) child.getProperty ("value") });
        }
    }
    remembered.store (presetName.isNotEmpty());
}

void UserPresetMemory::renamed (const juce::String& newName, const juce::String& newFile)
{
    const juce::ScopedLock scope (lock);
    presetName = newName;
    presetFile = newFile;
}

juce::String UserPresetMemory::name() const
{
    if (!remembered.load())
        return {};
    const juce::ScopedLock scope (lock);
    return presetName;
}

juce::String UserPresetMemory::file() const
{
    if (!remembered.load())
        return {};
    const juce::ScopedLock scope (lock);
    return presetFile;
}

bool UserPresetMemory::modified() const
{
    if (!remembered.load())
        return false;
    const juce::ScopedLock scope (lock);
    if (forcedModified)
        return true;
    // With a tolerance of 0.0001, a value loaded as 0.5 still counts as unchanged at 0.50005 but
    // not at 0.501.
    for (const auto& entry : snapshot)
        if (std::abs (entry.parameter->load() - entry.value) > tolerance)
            return true;
    return false;
}

juce::String UserPresetMemory::lastError() const
{
    const juce::ScopedLock scope (lock);
    return error;
}

void UserPresetMemory::setLastError (const juce::String& message)
{
    const juce::ScopedLock scope (lock);
    error = message;
}
} // namespace handpan
