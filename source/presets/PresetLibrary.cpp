/*
 * Keeps named presets as XML files in one folder and holds the readable ones as a sorted list.
 * Reading goes from cheap checks to costly ones: size, encoding and text first, then the parsed
 * tree and its name. Saves, renames and removals do their file work inside saveUnderLock and
 * refresh the list after a success, so that it follows the folder. They share one error text,
 * which a refresh clears and may fill with its own count of unreadable files; hence a message is
 * set after a refresh, and a success clears it once more.
 */
#include "presets/PresetLibrary.h"
#include "core/FileReplacement.h"
#include "core/LockedSave.h"
#include "core/XmlTextChecks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace handpan
{
namespace
{
constexpr const char* notDirectoryMessage = "The preset folder is not a directory.";
// Follows a count, as in "3 unreadable preset file(s) were left unchanged."
constexpr const char* unreadableSuffix = " unreadable preset file(s) were left unchanged.";
constexpr const char* missingOrSizeMessage = "This preset is missing, empty, or too large.";
constexpr const char* unreadMessage = "The preset could not be read or is too large.";
constexpr const char* unsupportedDocumentMessage = "Unsupported preset document.";
constexpr const char* notValidMessage = "The preset is not a valid Handpan file.";
constexpr const char* formatMessage = "This preset format is not supported.";
constexpr const char* notNamedMessage = "The file is not a named Handpan preset.";
constexpr const char* existsMessage = "A preset with this name already exists.";
constexpr const char* folderMessage = "The preset folder could not be created.";
constexpr const char* tooLargeMessage = "The preset is too large.";
constexpr const char* notSavedMessage = "The preset could not be saved. The previous file was not replaced.";
constexpr const char* notInFolderMessage = "This preset is no longer in the preset folder.";
constexpr const char* notRenamedMessage = "The preset could not be renamed. Its file was left unchanged.";
constexpr const char* notRemovedMessage = "The preset file could not be removed.";

constexpr const char* presetTag = "KelvoHandpanPreset";
constexpr const char* stateTag = "KelvoHandpanState";
constexpr juce::int64 minFileBytes = 8;

// The framework's binary XML block, as written by AudioProcessor::copyXmlToBinary.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr size_t binaryXmlHeaderBytes = 8;

// XML forbids an attribute twice on one element, yet the framework keeps both as two properties
// of one name ("base64:" prefixed names collide the same way); such a tree does not survive a save.
bool hasRepeatedProperty (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    // Sorting with letter case respected puts equal names side by side, so comparing neighbours is
    // enough to find a repeat.
    names.sort (false);

    for (int i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1])
            return true;

    // One repeat at any depth condemns the whole tree. The recursion goes as deep as the tree is
    // nested.
    for (const auto& child : tree)
        if (hasRepeatedProperty (child))
            return true;

    return false;
}

/** The text of the data, or of the document inside a binary XML block. False when the data are
    not UTF-8 text or the block holds no document. */
bool documentText (const juce::MemoryBlock& data, juce::String& text)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    size_t length = data.getSize();

    // Data without the magic number are taken as plain text from their first byte. The length test
    // comes first, so that the eight header bytes are there to be read.
    if (length > binaryXmlHeaderBytes && juce::ByteOrder::littleEndianInt (bytes) == binaryXmlMagic)
    {
        const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);

        // The upper bound keeps the length within an int, which fromUTF8 takes below.
        if (declared == 0 || declared > 0x7fffffffu)
            return false;

        // The block may claim more than it holds: 108 bytes of data that declare 500 give 100
        // bytes of text.
        length = std::min ((size_t) declared, length - binaryXmlHeaderBytes);
        bytes += binaryXmlHeaderBytes;
    }

    if (!isStrictUtf8 (bytes, length))
        return false;

    text = juce::String::fromUTF8 (bytes, (int) length);
    return true;
}

} // namespace

PresetLibrary::PresetLibrary (juce::File folderToUse) : presetFolder (std::move (folderToUse))
{
    // An empty File selects the default folder.
    if (presetFolder == juce::File())
        presetFolder = defaultFolder();

    refresh();
}

juce::File PresetLibrary::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo Audio")
        .getChildFile ("Kelvo Handpan")
        .getChildFile ("Presets");
}

juce::String PresetLibrary::lockNameFor (const juce::File& folderToLock)
{
    return saveLockName (SharedFile::presetFolder, folderToLock);
}

// Names become file names, so the rules are those of the strictest file system, on every platform.
// A name that passes here can be joined to the folder path without leaving it, since both slashes
// are refused.
bool PresetLibrary::validName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > maxNameLength)
        return false;

    if (name != name.trim() || name.endsWithChar ('.'))
        return false;

    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Values below 32 are control characters.
        if (c < 32 || juce::CharPointer_ASCII ("<>:\"/\\|?*").indexOf (c) >= 0)
            return false;
    }

    // Device names that Windows reserves whatever the extension.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).toUpperCase();

    // Only the part before the first dot counts, in any letter case: "con.old" has the stem "CON"
    // and is refused.
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return false;

    // "COM1" to "COM9" and "LPT1" to "LPT9" are refused, while "COM0" and the five-letter "COM10"
    // pass.
    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem[3] >= '1' &&
        stem[3] <= '9')
        return false;

    return true;
}

juce::File PresetLibrary::fileFor (const juce::String& name) const
{
    return validName (name) ? presetFolder.getChildFile (name + fileExtension) : juce::File();
}

// False means the folder could not be listed, and the previous list then stays. Unreadable files
// do not make it fail: the others are listed and the error text gives the count. A folder that
// does not exist yet gives an empty list and no error.
bool PresetLibrary::refresh()
{
    error.clear();

    if (presetFolder.exists() && !presetFolder.isDirectory())
    {
        error = notDirectoryMessage;
        return false;
    }

    // Listing a folder that may not be read finds nothing, which would look like no presets.
    if (presetFolder.isDirectory() && ::access (presetFolder.getFullPathName().toRawUTF8(), R_OK | X_OK) != 0)
    {
        error = "The preset folder " + presetFolder.getFullPathName() + " cannot be read (" +
                juce::String (std::strerror (errno)) + "); its presets cannot be shown.";
        return false;
    }

    std::vector<UserPreset> found;
    int unreadable = 0;

    for (const auto& file :
         presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension,
                                      juce::File::FollowSymlinks::yes))
    {
        juce::ValueTree tree;
        juce::String name, readError;

        // The reason a single file failed is dropped here; only the number of such files is
        // reported.
        if (read (file, tree, name, readError))
            found.push_back ({ name, file });
        else
            ++unreadable;
    }

    std::sort (found.begin(), found.end(),
               [] (const UserPreset& a, const UserPreset& b)
               {
                   const auto byName = a.name.compareIgnoreCase (b.name);

                   if (byName != 0)
                       return byName < 0;

                   // Names that differ only in letter case, such as "Dusk" and "dusk", compare as
                   // equal above; the path then settles their order, so it does not depend on how
                   // the folder was listed.
                   return a.file.getFullPathName().compare (b.file.getFullPathName()) < 0;
               });

    presetList = std::move (found);

    if (unreadable > 0)
        error = juce::String (unreadable) + unreadableSuffix;

    return true;
}

// On success the tree and the name are both valid and the error text is empty; on failure the tree
// and name are empty and the error text says why.
bool PresetLibrary::read (const juce::File& file, juce::ValueTree& tree, juce::String& name,
                          juce::String& errorText)
{
    errorText.clear();
    name.clear();
    tree = juce::ValueTree();

    // Clears whatever was filled in so far and returns false, so each check can leave with a
    // single return statement.
    const auto fail = [&] (const char* message)
    {
        tree = juce::ValueTree();
        name.clear();
        errorText = message;
        return false;
    };

    if (!file.existsAsFile())
        return fail (missingOrSizeMessage);

    const auto size = file.getSize();

    if (size < minFileBytes || size > maxFileBytes)
        return fail (missingOrSizeMessage);

    // Read at most one byte past the limit, in case the file grew after its size was taken.
    juce::MemoryBlock data;
    {
        // The enclosing braces close the file before its text is examined.
        juce::FileInputStream in (file);

        if (!in.openedOk())
            return fail (unreadMessage);

        in.readIntoMemoryBlock (data, (ssize_t) maxFileBytes + 1);

        if (in.getStatus().failed() || (juce::int64) data.getSize() > maxFileBytes)
            return fail (unreadMessage);
    }

    juce::String text;

    if (!documentText (data, text))
        return fail (notValidMessage);

    // This searches the raw text in any letter case, so the words also refuse a file when they
    // merely stand in a comment. It runs before parsing so that no entity is ever expanded.
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return fail (unsupportedDocumentMessage);

    // Has to come before XmlDocument gets the text, because the parser itself may not return on
    // some input.
    if (!xmlSafeToParse (text))
        return fail (notValidMessage);

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();

    if (root == nullptr)
        return fail (notValidMessage);

    if (root->hasTagName (presetTag))
    {
        const juce::XmlElement* child = nullptr;
        int childElements = 0;

        for (auto* element : root->getChildIterator())
        {
            // Text beside the state element is not counted as a child.
            if (element->isTextElement())
                continue;

            if (child == nullptr)
                child = element;
            ++childElements;
        }

        // A missing format attribute reads as 0 and is refused. Requiring exactly one child
        // element also guarantees that the pointer used below is not null.
        if (root->getIntAttribute ("format", 0) != 1 || childElements != 1)
            return fail (formatMessage);

        // A file renamed by hand is called what its file is called, so that the list shows what
        // the folder shows and two copies of one preset never show one name twice.
        name = root->getStringAttribute ("name");
        // The file name takes over only from a valid name attribute. An attribute that is not
        // valid stays as it is and makes the file fail below.
        if (const auto stem = file.getFileNameWithoutExtension(); validName (name) && validName (stem))
            name = stem;
        tree = juce::ValueTree::fromXml (*child);
    }
    else if (root->hasTagName (stateTag))
    {
        // A bare state carries no name of its own, so the file name supplies it.
        name = file.getFileNameWithoutExtension();
        tree = juce::ValueTree::fromXml (*root);
    }

    // A root with neither known tag has left the tree invalid, so it is refused here too.
    if (!tree.hasType (stateTag) || !validName (name))
        return fail (notNamedMessage);

    if (hasRepeatedProperty (tree))
        return fail (notValidMessage);

    return true;
}

bool PresetLibrary::save (const juce::String& name, const juce::ValueTree& tree, bool overwrite)
{
    error.clear();

    if (!validName (name) || !tree.hasType (stateTag))
    {
        error = invalidNameMessage;
        return false;
    }

    // Whether the name is taken is tested inside the locked call, together with the write, so the
    // two belong to one turn.
    return saveUnderLock (SharedFile::presetFolder, presetFolder, error,
                          [&] { return saveLocked (name, tree, overwrite); });
}

// Shared by save and renameLocked. Both check the name first and call this inside saveUnderLock;
// fileFor would give an empty File for a name that is not valid.
bool PresetLibrary::saveLocked (const juce::String& name, const juce::ValueTree& tree, bool overwrite)
{
    const auto target = fileFor (name);

    if (!overwrite && target.exists())
    {
        error = existsMessage;
        return false;
    }

    // Tested before the folder is created, so a refused save leaves nothing behind.
    if (const auto link = detail::followLinks (target); link.dangling)
    {
        error = "The preset file " + target.getFullPathName() + " is a symbolic link to " +
                link.file.getFullPathName() + ", which does not exist. Nothing was saved.";
        return false;
    }

    if (presetFolder.createDirectory().failed())
    {
        error = folderMessage;
        return false;
    }

    juce::XmlElement document (presetTag);
    document.setAttribute ("format", 1);
    document.setAttribute ("name", name);

    // The document takes ownership of the released element.
    if (auto state = tree.createXml())
        document.addChildElement (state.release());

    const auto text = document.toString();

    // Measured in UTF-8 bytes against the limit that read applies, so a preset too large to be
    // loaded again is never written.
    if ((juce::int64) text.getNumBytesAsUTF8() > maxFileBytes)
    {
        error = tooLargeMessage;
        return false;
    }

    // Noted before the write, because it decides which message a failure gives.
    const bool replacing = target.exists();
    if (!detail::replaceFileWithText (target, text))
    {
        // Without a previous file the usual reason is a folder that may not be written.
        error = replacing ? juce::String (notSavedMessage)
                          : "The preset could not be saved: " + presetFolder.getFullPathName() +
                                (::access (presetFolder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0
                                     ? " may not be written (" + juce::String (std::strerror (errno)) + ")."
                                     : " did not take the new file.");
        return false;
    }

    // The refresh may report other files as unreadable; that does not concern this save, so the
    // text is cleared after it.
    refresh();
    error.clear();
    return true;
}

// The pointer leads into the list and is good only until the next refresh, which successful saves,
// renames and removals also trigger. Listed names have no outer spaces, so only the argument is
// trimmed.
const UserPreset* PresetLibrary::find (const juce::String& name) const
{
    for (const auto& preset : presetList)
        if (preset.name.equalsIgnoreCase (name.trim()))
            return &preset;
    return nullptr;
}

// The file must lie directly in the folder; one in a subfolder does not count.
bool PresetLibrary::isPresetOfFolder (const juce::File& file) const
{
    return file.getParentDirectory() == presetFolder && file.hasFileExtension (fileExtension) &&
           file.existsAsFile();
}

bool PresetLibrary::rename (const juce::File& file, const juce::String& newName)
{
    error.clear();

    if (!validName (newName))
    {
        error = invalidNameMessage;
        return false;
    }

    return saveUnderLock (SharedFile::presetFolder, presetFolder, error,
                          [&] { return renameLocked (file, newName); });
}

// Writes the preset under its new name first and deletes the old file afterwards, so a failed
// write does not cost the preset.
bool PresetLibrary::renameLocked (const juce::File& file, const juce::String& newName)
{
    if (!isPresetOfFolder (file))
    {
        error = notInFolderMessage;
        return false;
    }

    // The list may be older than the folder, so it is read again before the new name is looked up.
    refresh();
    // A match on the file itself is no clash, which lets "dusk" be renamed to "Dusk".
    if (const auto* other = find (newName); other != nullptr && other->file != file)
    {
        error = existsMessage;
        return false;
    }

    juce::ValueTree tree;
    juce::String oldName, readError;
    if (!read (file, tree, oldName, readError))
    {
        error = readError;
        return false;
    }

    // A preset saved by this instrument remembers its own name; the renamed copy must too.
    if (tree.hasProperty ("userPresetName"))
        tree.setProperty ("userPresetName", newName, nullptr);
    if (tree.hasProperty ("userPresetFile"))
        tree.setProperty ("userPresetFile", newName + fileExtension, nullptr);

    const auto target = fileFor (newName);
    // On a disk that ignores letter case, a new spelling of the name is still the same file.
    const auto same =
        target == file || (target.existsAsFile() && target.getFileIdentifier() == file.getFileIdentifier());

    // Overwriting is allowed because the target can be the very file being renamed.
    if (!saveLocked (newName, tree, true))
    {
        error = notRenamedMessage;
        return false;
    }

    // When both paths are one file, the save has already replaced it, and deleting it would remove
    // the only copy.
    if (!same && !file.deleteFile())
    {
        // Keep one copy: the new file goes again, so nothing shows twice.
        target.deleteFile();
        // The save has already listed the new file, so the list is read again; the message comes
        // afterwards because a refresh clears it.
        refresh();
        error = notRenamedMessage;
        return false;
    }

    // The refresh inside saveLocked ran while the old file still existed and listed it too.
    refresh();
    error.clear();
    return true;
}

bool PresetLibrary::remove (const juce::File& file)
{
    error.clear();
    return saveUnderLock (SharedFile::presetFolder, presetFolder, error,
                          [&]
                          {
                              // Tested inside the locked call, as the file may have gone since the
                              // list was shown.
                              if (!isPresetOfFolder (file))
                              {
                                  error = notInFolderMessage;
                                  return false;
                              }
                              // The file is deleted for good only when it cannot be moved to the
                              // trash.
                              if (!file.moveToTrash() && !file.deleteFile())
                              {
                                  error = notRemovedMessage;
                                  return false;
                              }
                              refresh();
                              error.clear();
                              return !file.exists();
                          });
}
} // namespace handpan
