#pragma once

#include "core/LockedSave.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace handpan
{
/** One user preset found in the preset folder. */
struct UserPreset
{
    juce::String name;
    juce::File file;
};

/** The folder of user presets (one ".khpan" file each) shared by every instance on the computer.
    Lists the readable presets, checks names so that they are safe file names on every desktop
    system, reads files defensively and writes them under a named inter-process lock through a
    temporary file. The state tree inside a preset is opaque here; only its type is checked.
    Unreadable files are counted, never changed. Nothing throws; failures leave a user-facing
    sentence in lastError() (or in read's error text). */
class PresetLibrary
{
public:
    static constexpr int maxNameLength = 48;
    static constexpr juce::int64 maxFileBytes = 262144;
    static constexpr const char* fileExtension = ".khpan";
    static constexpr const char* invalidNameMessage =
        "Use a name of 1-48 characters, without file-path characters.";

    /** Uses the given folder, or defaultFolder() for an empty file, and refreshes. [message thread] */
    explicit PresetLibrary (juce::File presetFolder = {});

    /** "Kelvo Audio/Kelvo Handpan/Presets" below the user application-data folder. [any thread] */
    static juce::File defaultFolder();

    /** Rebuilds presets() from the folder, sorted by name ignoring case, then by file path.
        False only when the folder exists but is not a directory. [message thread] */
    bool refresh();

    /** True when the name may be used as a preset name and as a file name everywhere. [any thread] */
    static bool validName (const juce::String& name);

    /** The preset file for a valid name (not trimmed or altered), or an empty file. [any thread] */
    juce::File fileFor (const juce::String& name) const;

    /** Reads a preset document, a bare state document or either inside a binary XML block. True
        with tree and name filled; false with a cleared tree and a sentence in errorText. The tree's
        content is not checked. [message thread] */
    static bool read (const juce::File& file, juce::ValueTree& tree, juce::String& name,
                      juce::String& errorText);

    /** Writes the tree as the named preset under the inter-process lock; an existing file is
        replaced only with overwrite. A failure never damages a previous file. [message thread] */
    bool save (const juce::String& name, const juce::ValueTree& tree, bool overwrite);

    /** The listed preset whose name equals the name ignoring case, or nullptr: two names that
        differ only in letter case are one preset to the user. [message thread] */
    const UserPreset* find (const juce::String& name) const;

    /** Gives a preset of the folder a new name under the inter-process lock: the file is written
        again under the new name, then the old file goes. Fails when another preset already has
        the name (ignoring case), leaving both files as they were. [message thread] */
    bool rename (const juce::File& file, const juce::String& newName);

    /** Removes a preset file of the folder under the inter-process lock: to the desktop's trash
        where there is one, otherwise deleted. [message thread] */
    bool remove (const juce::File& file);

    /** The presets as of the last refresh. [message thread] */
    const std::vector<UserPreset>& presets() const noexcept { return presetList; }

    /** The last problem of refresh or save, empty after a clean one. [message thread] */
    const juce::String& lastError() const noexcept { return error; }

    /** The preset folder. [message thread] */
    const juce::File& folder() const noexcept { return presetFolder; }

    /** Name of the inter-process lock guarding saves into the given folder. [any thread] */
    static juce::String lockNameFor (const juce::File& folder);

private:
    /** The save itself, from the existence check to the write. Runs under the inter-process lock. */
    bool saveLocked (const juce::String& name, const juce::ValueTree& tree, bool overwrite);
    bool renameLocked (const juce::File& file, const juce::String& newName);
    bool isPresetOfFolder (const juce::File& file) const;

    juce::File presetFolder;
    std::vector<UserPreset> presetList;
    juce::String error;
};
} // namespace handpan
