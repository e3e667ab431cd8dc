/*
 * Checks, saves, loads, renames and deletes user presets held as value trees. Saving and loading
 * both run the tree through the same validation, which also fills in gaps that older schemas
 * permit. A save works on a copy and writes it through the library, while a load turns the
 * accepted tree into a binary state block and restores it like a host session. The user preset
 * operations leave their outcome in the shared last error, where empty text means success.
 */
#include "plugin/PresetProcessor.h"
#include "plugin/Processor.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <set>

// The processor's side of user presets: validation of any preset or state tree, the snapshot
// that tells whether a loaded preset was changed, and saving and loading through the library.

namespace kelvo
{
namespace
{
// Built once, on first use, and kept for the life of the process. The result can be null, so the
// caller has to check it.
locale_t numericCLocale()
{
    static const locale_t locale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) nullptr);
    return locale;
}
} // namespace

bool readPresetNumber (const std::string& text, float& value)
{
    // The character test below lets "+" through because exponents such as "1e+2" need it, so a
    // leading one is refused here.
    if (text.empty() || text.front() == '+')
        return false;
    // Keeps out what strtof would otherwise accept: leading spaces, hexadecimal, "inf" and "nan".
    if (text.find_first_not_of ("0123456789-+.eE") != std::string::npos)
        return false;

    // Under a process locale with a decimal comma, plain strtof would stop at the point and read
    // "0.5" as 0.
    const auto locale = numericCLocale();
    if (locale == (locale_t) nullptr)
        return false;

    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a plain "0" look like an underflow.
    errno = 0;
    char* end = nullptr;
    const auto parsed = strtof_l (text.c_str(), &end, locale);
    // The whole text must be consumed: "1-2" passes the character test but parsing stops after the
    // "1". An overflow such as "1e99" gives infinity and fails here too.
    if (end != text.c_str() + text.size() || !std::isfinite (parsed))
        return false;
    if (parsed == 0.0f && errno == ERANGE)
        return false;

    // Written only on success; after a refusal the caller's variable is unchanged.
    value = parsed;
    return true;
}
} // namespace kelvo

namespace handpan
{
namespace
{
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
constexpr float tolerance = 0.0001f;

// getDefaultValue() is normalised, whereas presets store plain values. On a linear range of 0 to
// 200, a normalised default of 0.5 becomes 100.
float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}
} // namespace

// Goes through the same binary state the host receives, so the snapshot has the form of a saved
// session. The tree is invalid if that block cannot be read back.
juce::ValueTree HandpanProcessor::presetSnapshot()
{
    juce::MemoryBlock block;
    getStateInformation (block);
    if (auto xml = getXmlFromBinary (block.getData(), (int) block.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

// Changes the tree it is given by adding missing values and parameters, and may have done so
// before a later check fails. Trees share their data, so a caller that must keep its original
// passes a copy. Each false return sets the error text.
bool HandpanProcessor::validatePreset (juce::ValueTree& tree, juce::String& error) const
{
    error.clear();
    if (!tree.hasType (parameters.state.getType()))
    {
        error = "This file belongs to a different instrument.";
        return false;
    }

    // A tree without a schema property counts as schema 1.
    const auto schema = tree.hasProperty ("schema") ? (int) tree.getProperty ("schema") : 1;
    if (schema < 1 || schema > currentPresetSchema)
    {
        error = "This preset needs a different Handpan version.";
        return false;
    }

    std::set<juce::String> seen;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild (i);
        const auto id = child.getProperty (idAttribute).toString();
        auto* parameter = child.hasType (paramTag) ? parameters.getParameter (id) : nullptr;
        if (parameter == nullptr || seen.count (id) != 0)
        {
            error = "The preset contains an unknown or duplicate parameter: " + id;
            return false;
        }
        seen.insert (id);

        if (!child.hasProperty (valueAttribute))
        {
            // From schema 5 on, a parameter without a value is an error; older presets get the
            // default instead.
            if (schema >= 5)
            {
                error = "The preset contains an incomplete parameter: " + id;
                return false;
            }
            child.setProperty (valueAttribute, defaultPlainValue (*parameter), nullptr);
        }

        const auto& range = parameter->getNormalisableRange();
        float number = 0.0f;
        // Ranges with an interval of 1 or more take whole numbers only: 2.5 is refused, 3.00005 is
        // accepted.
        const bool valid = kelvo::readPresetNumber (
                               child.getProperty (valueAttribute).toString().trim().toStdString(), number) &&
                           number >= range.start - tolerance && number <= range.end + tolerance &&
                           (range.interval < 1.0f || std::abs (number - std::round (number)) <= tolerance);
        if (!valid)
        {
            error = "The preset contains an invalid parameter value: " + id;
            return false;
        }
    }

    for (auto* each : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        if (parameter == nullptr || seen.count (parameter->getParameterID()) != 0)
            continue;
        // A parameter may be absent only if it was added after the preset's schema. For a schema 3
        // preset, a missing level 3 parameter is an error, while a missing level 4 one is appended
        // with its default.
        if (presetSchemaOf (parameter->getParameterID()) <= schema)
        {
            error = "The preset is incomplete: " + parameter->getParameterID();
            return false;
        }
        tree.appendChild (juce::ValueTree (paramTag, { { idAttribute, parameter->getParameterID() },
                                                       { valueAttribute, defaultPlainValue (*parameter) } }),
                          nullptr);
    }
    return true;
}

void HandpanProcessor::rememberUserPreset (const juce::String& name, const juce::String& file,
                                           const juce::ValueTree& tree, bool modified)
{
    userPreset.remember (name, file, tree, modified, parameters);
}

juce::String HandpanProcessor::userPresetName() const
{
    return userPreset.name();
}

juce::String HandpanProcessor::userPresetFile() const
{
    return userPreset.file();
}

bool HandpanProcessor::userPresetModified() const
{
    return userPreset.modified();
}

juce::String HandpanProcessor::presetError() const
{
    return userPreset.lastError();
}

bool HandpanProcessor::saveUserPreset (const juce::String& name, const juce::ValueTree& tree, bool overwrite)
{
    const auto trimmed = name.trim();
    auto copy = tree.createCopy();
    juce::String error;

    // The comparison ignores case, so a factory name in other capitals is refused as well.
    if (presetNames().contains (trimmed, true))
        error = "Factory names are protected. Choose a different name.";
    else
        validatePreset (copy, error);

    if (error.isEmpty())
    {
        // Set before the save so that the file carries them; -1 stands for no factory program.
        copy.setProperty ("preset", -1, nullptr);
        copy.setProperty ("userPresetName", trimmed, nullptr);
        copy.setProperty ("userPresetFile", trimmed + ".khpan", nullptr);
        copy.setProperty ("userPresetModified", false, nullptr);
        if (!presets.save (trimmed, copy, overwrite))
            error = presets.lastError();
    }

    userPreset.setLastError (error);
    if (error.isNotEmpty())
        return false;

    // Reached only once the file is written, so a failed save leaves the remembered preset and the
    // current program as they were.
    rememberUserPreset (trimmed, trimmed + ".khpan", copy, false);
    currentProgram.store (-1);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    return true;
}

bool HandpanProcessor::loadUserPreset (const juce::File& file)
{
    juce::ValueTree tree;
    juce::String name, error;
    if (PresetLibrary::read (file, tree, name, error) && validatePreset (tree, error))
    {
        tree.setProperty ("preset", -1, nullptr);
        tree.setProperty ("userPresetName", name, nullptr);
        // A file from outside the library folder gets an empty file name, so renaming a library
        // file of the same name is not taken for renaming this preset.
        tree.setProperty ("userPresetFile",
                          file.getParentDirectory() == presets.folder() ? file.getFileName() : juce::String(),
                          nullptr);
        tree.setProperty ("userPresetModified", false, nullptr);

        if (auto xml = tree.createXml())
        {
            juce::MemoryBlock block;
            copyXmlToBinary (*xml, block);
            setStateInformation (block.getData(), (int) block.getSize());
        }
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }

    userPreset.setLastError (error);
    return error.isEmpty();
}

bool HandpanProcessor::renameUserPreset (const juce::File& file, const juce::String& newName)
{
    const auto name = newName.trim();
    juce::String error;
    if (presetNames().contains (name, true))
        error = "Factory names are protected. Choose a different name.";
    else if (!presets.rename (file, name))
        error = presets.lastError();

    userPreset.setLastError (error);
    if (error.isNotEmpty())
        return false;

    // If the renamed file is the one the current preset came from, the remembered name and file
    // must follow it.
    if (userPresetName().isNotEmpty() && userPresetFile().equalsIgnoreCase (file.getFileName()))
    {
        userPreset.renamed (name, name + PresetLibrary::fileExtension);
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }
    return true;
}

// Touches only the file and the last error; the current parameter values stay, even if they came
// from this preset.
bool HandpanProcessor::deleteUserPreset (const juce::File& file)
{
    const bool removed = presets.remove (file);
    userPreset.setLastError (removed ? juce::String() : presets.lastError());
    return removed;
}
} // namespace handpan
