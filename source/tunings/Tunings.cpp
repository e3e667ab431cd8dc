/*
 * Keeps one list of tunings: the factory ones from embedded JSON first, then the user's own from a
 * JSON file, with numFactory marking the border. save, rename and remove share one path: under the
 * save lock they read the file afresh with readCustom, change that copy, and hand it to
 * writeCustom, which replaces the file and then the custom part of the list. Edits made to the
 * file by another instance are therefore kept and picked up. A failure returns false, leaves its
 * sentence in error and keeps the list as it was.
 */
#include "tunings/Tunings.h"
#include "core/FileReplacement.h"
#include "core/LockedSave.h"

#include "HarmonyData.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

namespace handpan
{
namespace
{
// The messages that say the file is unchanged hold because readCustom only reads, and its callers
// give up before writeCustom when it fails.
constexpr const char* invalidJsonMessage =
    "The custom tuning file is not valid JSON. It has been left unchanged.";
constexpr const char* notAListMessage =
    "The custom tuning file must contain a tuning list. It has been left unchanged.";
constexpr const char* invalidEntryMessage =
    "The custom tuning file contains an invalid entry. It has been left unchanged.";
constexpr const char* factoryConflictMessage =
    "A custom tuning conflicts with a factory name. The file has been left unchanged.";
constexpr const char* duplicateMessage =
    "The custom tuning file contains duplicate names. It has been left unchanged.";
constexpr const char* emptyNameMessage = "The Name field is empty. Use a name of 1-48 characters.";
constexpr const char* missingMessage = "This custom tuning is no longer in the tunings file.";
constexpr const char* takenMessage = "Another custom tuning already has this name.";

juce::String padTitle (int pad)
{
    return pad == 0 ? juce::String ("The Ding") : "Tone field " + juce::String (pad);
}
constexpr const char* factoryOverwriteMessage =
    "Choose a custom name; factory tunings cannot be overwritten.";
// True because writeCustom touches presetList only after the file has been replaced.
constexpr const char* writeFailedMessage =
    "Could not write the custom tuning file. No in-memory tuning was replaced.";

// The problem text continues the sentence after the path, so it starts with a verb and brings its
// own full stop.
juce::String fileProblem (const juce::File& file, const juce::String& problem)
{
    return "The custom tuning file " + file.getFullPathName() + " " + problem +
           " It has been left unchanged.";
}

// The framework's JSON parser recurses once per nesting level; a hand-edited or damaged file of
// nothing but brackets would overflow the stack. A tuning list needs three levels.
constexpr int maxJsonNesting = 64;

// Counts open brackets outside strings in one pass without recursion, and stops at the first one
// beyond the limit: with a limit of 2, the third bracket of [[[ returns true. Brackets inside a
// name do not count. Depth does not go below 0, so stray closing brackets cannot offset later
// opening ones. Whether the text is valid JSON is left to the parser.
bool nestsDeeperThan (const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string. A backslash at the very end stops the scan, as there is nothing left to step
            // over.
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}

/** Nine whole MIDI numbers within 24-96, or false. */
bool decodeNotes (const juce::var& value, std::array<int, padCount>& notes)
{
    const auto* elements = value.getArray();

    if (elements == nullptr || elements->size() != padCount)
        return false;

    for (int pad = 0; pad < padCount; ++pad)
    {
        const auto& element = elements->getReference (pad);
        double number = 0.0;

        // Accepts a whole number in either JSON form: 57 and 57.0 pass, while 57.5, true and "57"
        // are refused. notes may be partly written on a refusal, so callers drop the preset.
        if (element.isInt() || element.isInt64())
            number = (double) static_cast<juce::int64> (element);
        else if (element.isDouble())
            number = static_cast<double> (element);
        else
            return false;

        if (!std::isfinite (number) || number < TuningLibrary::lowestNote ||
            number > TuningLibrary::highestNote || number != std::floor (number))
            return false;

        notes[(size_t) pad] = (int) number;
    }

    return true;
}

/** An entry's optional fine tuning: absent means equal temperament; present, nine numbers
    within -50 to +50 cents. Readers that predate it ignore the key and play the whole notes. */
bool decodeCents (const juce::var& entry, FieldCents& cents)
{
    // Zero cents stand for a missing key. A key that is present but holds no list of nine numbers
    // refuses the entry instead of falling back to zero.
    cents = {};
    const auto* object = entry.getDynamicObject();
    if (object == nullptr || !object->hasProperty ("cents"))
        return true;

    const auto* elements = object->getProperty ("cents").getArray();
    if (elements == nullptr || elements->size() != padCount)
        return false;

    for (int pad = 0; pad < padCount; ++pad)
    {
        const auto& element = elements->getReference (pad);
        if (!element.isInt() && !element.isInt64() && !element.isDouble())
            return false;
        cents[(size_t) pad] = (float) static_cast<double> (element);
    }
    return TuningLibrary::validCents (cents);
}

// An exact comparison, unlike sameCents: any deviation from zero makes writeCustom store the
// cents.
bool isEqualTempered (const FieldCents& cents)
{
    return std::all_of (cents.begin(), cents.end(), [] (float c) { return c == 0.0f; });
}

juce::String factoryText()
{
    return juce::String::fromUTF8 (HarmonyData::tunings_json, HarmonyData::tunings_jsonSize);
}
} // namespace

TuningLibrary::TuningLibrary (juce::File fileToUse) : customFile (std::move (fileToUse))
{
    // The factory data is an object with its list under "presets", whereas the custom file is the
    // bare list.
    const auto factory = juce::JSON::parse (factoryText());

    if (const auto* entries = factory["presets"].getArray())
    {
        for (const auto& entry : *entries)
        {
            TuningPreset preset;
            preset.name = entry["name"].toString();

            // A malformed factory entry is skipped and the rest still load; in readCustom one bad
            // entry refuses the whole file.
            if (preset.name.isNotEmpty() && decodeNotes (entry["notes"], preset.notes))
                presetList.push_back (std::move (preset));
        }
    }

    // Guarantees at least one factory tuning, so the list is not empty even when the embedded data
    // yields nothing.
    if (presetList.empty())
    {
        TuningPreset recorded;
        recorded.name = "Recorded D minor";
        recorded.notes = originalNotes;
        presetList.push_back (recorded);
    }

    // Must be set before readCustom runs, because isFactoryName searches only the first numFactory
    // entries.
    numFactory = (int) presetList.size();

    if (customFile == juce::File())
        customFile = defaultFile();

    std::vector<TuningPreset> custom;

    // If the file is refused, the library starts with the factory tunings alone and error keeps
    // the reason.
    if (readCustom (custom))
        presetList.insert (presetList.end(), custom.begin(), custom.end());
}

juce::File TuningLibrary::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo Audio")
        .getChildFile ("Kelvo Handpan")
        .getChildFile ("tunings.json");
}

bool TuningLibrary::valid (const std::array<int, padCount>& notes)
{
    for (const auto note : notes)
        if (note < lowestNote || note > highestNote)
            return false;

    return true;
}

// Equal when each pair differs by less than 0.01 cents, which absorbs the rounding to thousandths
// in writeCustom: 12.3456 comes back as 12.346. The negated test makes NaN count as different.
bool sameCents (const FieldCents& a, const FieldCents& b)
{
    for (int pad = 0; pad < padCount; ++pad)
        if (!(std::abs (a[(size_t) pad] - b[(size_t) pad]) < 0.01f))
            return false;
    return true;
}

bool TuningLibrary::validCents (const FieldCents& cents)
{
    return std::all_of (cents.begin(), cents.end(),
                        [] (float c) { return std::isfinite (c) && std::abs (c) <= maxCents; });
}

// Built from the same SharedFile value and kind of path that the saving methods pass to
// saveUnderLock.
juce::String TuningLibrary::lockNameFor (const juce::File& fileToLock)
{
    return saveLockName (SharedFile::customTunings, fileToLock);
}

bool TuningLibrary::isFactoryName (const juce::String& name) const
{
    for (int i = 0; i < numFactory; ++i)
        if (presetList[(size_t) i].name.equalsIgnoreCase (name))
            return true;

    return false;
}

// Appends the file's tunings to out, or leaves out untouched and returns false with the reason in
// error. No file at all is a success with nothing to add, so a first save can start from an empty
// list.
bool TuningLibrary::readCustom (std::vector<TuningPreset>& out)
{
    error.clear();

    // Comes before the test for existence: a link whose target is gone would otherwise look like
    // no file, and a save would go ahead from an empty list.
    if (const auto link = detail::followLinks (customFile); link.dangling)
    {
        error = fileProblem (customFile, "is a symbolic link to " + link.file.getFullPathName() +
                                             ", which does not exist.");
        return false;
    }

    if (!customFile.exists())
        return true;

    if (customFile.isDirectory())
    {
        error = fileProblem (customFile, "is a folder, not a file.");
        return false;
    }

    // Tested before the file is read, so its size bounds the memory the text takes.
    if (customFile.getSize() > maxCustomFileBytes)
    {
        error =
            fileProblem (customFile, "is larger than " + juce::String (maxCustomFileBytes / (1024 * 1024)) +
                                         " MB, far more than a list of tunings needs.");
        return false;
    }

    juce::String text;
    {
        juce::FileInputStream in (customFile);
        if (!in.openedOk())
        {
            error = fileProblem (customFile, "cannot be read (" + in.getStatus().getErrorMessage() + ").");
            return false;
        }
        text = in.readEntireStreamAsString();
    }
    juce::var parsed;

    // The nesting check must stay on the left: it keeps text that is too deep from reaching the
    // recursive parser.
    if (nestsDeeperThan (text, maxJsonNesting) || juce::JSON::parse (text, parsed).failed())
    {
        error = invalidJsonMessage;
        return false;
    }

    const auto* entries = parsed.getArray();

    if (entries == nullptr)
    {
        error = notAListMessage;
        return false;
    }

    if (entries->size() > maxCustomTunings)
    {
        error =
            fileProblem (customFile, "holds " + juce::String (entries->size()) + " tunings, more than the " +
                                         juce::String (maxCustomTunings) + " the instrument loads.");
        return false;
    }

    // Entries gather here first, so a refusal halfway through hands the caller no partial list.
    std::vector<TuningPreset> read;
    read.reserve ((size_t) entries->size());
    // Names compared ignoring case, as equalsIgnoreCase compares them: one look-up per entry keeps
    // a long file quick to read.
    std::unordered_set<std::string> seen;

    for (const auto& entry : *entries)
    {
        TuningPreset preset;
        // An entry that is not an object yields an empty name and is refused with the other
        // invalid ones.
        preset.name = entry["name"].toString().trim();

        if (preset.name.isEmpty() || preset.name.length() > maxNameLength ||
            !decodeNotes (entry["notes"], preset.notes) || !decodeCents (entry, preset.cents))
        {
            error = invalidEntryMessage;
            return false;
        }

        if (isFactoryName (preset.name))
        {
            error = factoryConflictMessage;
            return false;
        }

        // insert reports false for a key already present, so "Amara" and "AMARA" in one file are
        // duplicates.
        if (!seen.insert (preset.name.toUpperCase().toStdString()).second)
        {
            error = duplicateMessage;
            return false;
        }

        read.push_back (std::move (preset));
    }

    out.insert (out.end(), read.begin(), read.end());
    return true;
}

// Checks the name, the notes and the cents before taking the lock, so bad input never touches the
// file. Each loop runs only while error is empty, which leaves the first problem as the one
// reported.
bool TuningLibrary::save (const juce::String& nameToSave, const std::array<int, padCount>& notes,
                          const FieldCents& cents)
{
    const auto name = nameToSave.trim();

    error = nameProblem (name);
    for (int pad = 0; pad < padCount && error.isEmpty(); ++pad)
        if (const auto note = notes[(size_t) pad]; note < lowestNote || note > highestNote)
            error = padTitle (pad) + " is MIDI note " + juce::String (note) +
                    "; every field must lie from C1 to C7 (MIDI 24 to 96).";
    for (int pad = 0; pad < padCount && error.isEmpty(); ++pad)
        if (const auto c = cents[(size_t) pad]; !(std::abs (c) <= maxCents))
            error = padTitle (pad) + " is tuned " + juce::String (c) +
                    " cents; fine tuning lies from -50 to +50 cents.";
    if (error.isNotEmpty())
        return false;

    return saveUnderLock (SharedFile::customTunings, customFile, error,
                          [&] { return saveLocked (name, notes, cents); });
}

// Runs inside saveUnderLock, so no other holder of the lock can change the file between this read
// and the write.
bool TuningLibrary::saveLocked (const juce::String& name, const std::array<int, padCount>& notes,
                                const FieldCents& cents)
{
    std::vector<TuningPreset> fresh;

    if (!readCustom (fresh))
        return false;

    auto existing = std::find_if (fresh.begin(), fresh.end(),
                                  [&name] (const TuningPreset& p) { return p.name.equalsIgnoreCase (name); });

    // A match ignoring case is replaced in place and takes the new spelling: saving "amara" over
    // "Amara" keeps its position. The limit on the number of tunings applies only to adding one.
    if (existing != fresh.end())
    {
        existing->name = name;
        existing->notes = notes;
        existing->cents = cents;
    }
    else if ((int) fresh.size() >= maxCustomTunings)
    {
        error = "The custom tuning file " + customFile.getFullPathName() + " already holds " +
                juce::String (maxCustomTunings) +
                " tunings, the most it may hold. Save under the name of one of them to replace it.";
        return false;
    }
    else
    {
        fresh.push_back ({ name, notes, cents });
    }

    return writeCustom (fresh);
}

// Call it with the save lock held and with the complete custom list, since whatever is absent from
// fresh disappears from the file and from memory.
bool TuningLibrary::writeCustom (const std::vector<TuningPreset>& fresh)
{
    juce::Array<juce::var> list;

    for (const auto& preset : fresh)
    {
        juce::Array<juce::var> noteList;

        for (const auto note : preset.notes)
            noteList.add (note);

        // Reference counted: the var made from it when it is added to the list takes over
        // ownership.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", preset.name);
        entry->setProperty ("notes", noteList);
        // Only a fine-tuned entry carries cents, so an equal-tempered list is written as it
        // always was; the whole notes stay the nearest ones for readers that know no cents.
        if (!isEqualTempered (preset.cents))
        {
            juce::Array<juce::var> centList;
            // Rounding in double removes the tail a float brings along: 12.3f widens to about
            // 12.3000002 and is written as 12.3.
            for (const auto c : preset.cents)
                centList.add (std::round ((double) c * 1000.0) / 1000.0);
            entry->setProperty ("cents", centList);
        }
        list.add (juce::var (entry));
    }

    const auto text = juce::JSON::toString (juce::var (list), false, 15);

    // The folder may not exist before the first save, so it is created first; if that fails, no
    // write is tried.
    if (customFile.getParentDirectory().createDirectory().failed() ||
        !detail::replaceFileWithText (customFile, text))
    {
        error = writeFailedMessage;
        return false;
    }

    // Cuts the list back to the factory tunings and appends the new custom ones, which keeps the
    // border at numFactory. The revision rises only here, after a successful write, so comparing
    // it shows whether the list has changed.
    presetList.resize ((size_t) numFactory);
    presetList.insert (presetList.end(), fresh.begin(), fresh.end());
    ++listRevision;
    error.clear();
    return true;
}

// Returns an empty string for a usable name. Expects a trimmed one, as save and rename pass it: a
// name of spaces alone would not count as empty here.
juce::String TuningLibrary::nameProblem (const juce::String& name) const
{
    if (name.isEmpty())
        return emptyNameMessage;
    if (name.length() > maxNameLength)
        return "The Name field holds " + juce::String (name.length()) +
               " characters. Use a name of 1-48 characters.";
    if (isFactoryName (name))
        return factoryOverwriteMessage;
    return {};
}

// Looks at the list in memory, not at the file, so a tuning another instance has just added is not
// found yet.
bool TuningLibrary::isCustomName (const juce::String& name) const
{
    for (size_t i = (size_t) numFactory; i < presetList.size(); ++i)
        if (presetList[i].name.equalsIgnoreCase (name.trim()))
            return true;
    return false;
}

bool TuningLibrary::rename (const juce::String& name, const juce::String& newNameToUse)
{
    const auto newName = newNameToUse.trim();
    error = nameProblem (newName);
    if (error.isNotEmpty())
        return false;

    return saveUnderLock (SharedFile::customTunings, customFile, error,
                          [&]
                          {
                              std::vector<TuningPreset> fresh;
                              if (!readCustom (fresh))
                                  return false;
                              // Points into fresh, which must not grow or shrink until the name
                              // has been set.
                              TuningPreset* found = nullptr;
                              for (auto& preset : fresh)
                              {
                                  // The old name is tested first, so a change of case alone,
                                  // "amara" to "Amara", does not collide with itself. An entry
                                  // that matches only the new name belongs to another tuning and
                                  // stops the rename.
                                  if (preset.name.equalsIgnoreCase (name))
                                      found = &preset;
                                  else if (preset.name.equalsIgnoreCase (newName))
                                  {
                                      error = takenMessage;
                                      return false;
                                  }
                              }
                              if (found == nullptr)
                              {
                                  error = missingMessage;
                                  return false;
                              }
                              found->name = newName;
                              return writeCustom (fresh);
                          });
}

bool TuningLibrary::remove (const juce::String& name)
{
    error.clear();
    return saveUnderLock (SharedFile::customTunings, customFile, error,
                          [&]
                          {
                              std::vector<TuningPreset> fresh;
                              if (!readCustom (fresh))
                                  return false;
                              // An unchanged size means nothing matched, and the file is not
                              // rewritten. Factory names end here too, as readCustom admits none
                              // of them to the custom list.
                              const auto before = fresh.size();
                              fresh.erase (std::remove_if (fresh.begin(), fresh.end(),
                                                           [&name] (const TuningPreset& p)
                                                           { return p.name.equalsIgnoreCase (name); }),
                                           fresh.end());
                              if (fresh.size() == before)
                              {
                                  error = missingMessage;
                                  return false;
                              }
                              return writeCustom (fresh);
                          });
}
} // namespace handpan
