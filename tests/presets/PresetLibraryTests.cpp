/*
 * Tests the storing of presets as files in one folder. Trees go through save into an XML document
 * and come back through the static read, which also takes bare states and binary blocks. presets()
 * holds the list that construction, refresh and a finished save bring up to date, and lastError()
 * the matching message. Helpers build small states and exact file bytes, and most tests work
 * inside a TemporaryFolder of their own. Child processes show that saves exclude one another
 * through a named lock; links and folder permissions come last.
 */
#include "presets/PresetLibrary.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>

using handpan::PresetLibrary;
using namespace handpan::test;

namespace
{
// Compared as whole strings, so a change of wording in the library has to be made here too. Faults
// of size, document type, XML, format and name have distinct messages, which lets the cases below
// tell which check refused a file.
const juce::String missingOrSize = "This preset is missing, empty, or too large.";
const juce::String unsupported = "Unsupported preset document.";
const juce::String notValid = "The preset is not a valid Handpan file.";
const juce::String format = "This preset format is not supported.";
const juce::String notNamed = "The file is not a named Handpan preset.";
const juce::String notSaved = "The preset could not be saved. The previous file was not replaced.";

// The three parameters get the same value, so trees made with different gains differ and a test
// can tell which save a file holds. The gains compared later, 0.25, 0.75 and eighths, are exact in
// binary.
juce::ValueTree stateTree (float gain = 0.5f)
{
    juce::ValueTree state ("KelvoHandpanState");
    state.setProperty ("schema", 5, nullptr);
    state.setProperty ("tuningName", "D Kurd 9", nullptr);

    for (const auto* id : { "masterGain", "reverbDecay", "dampingAmount" })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", gain, nullptr);
        state.appendChild (param, nullptr);
    }

    return state;
}

// Drops the XML header because the text gets embedded in other elements, and XML allows a
// declaration only at the very start.
juce::String stateXml()
{
    return stateTree().toXmlString (juce::XmlElement::TextFormat().withoutHeader());
}

// Inserts both arguments as they are, so callers escape special characters themselves and can also
// build documents that must be refused.
juce::String presetDocument (const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KelvoHandpanPreset " + rootAttributes + ">" +
           children + "</KelvoHandpanPreset>";
}

juce::MemoryBlock binaryBlock (const juce::String& text)
{
    // The layout of AudioProcessor::copyXmlToBinary: magic, text length, text, terminating zero.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Keeps bytes such as 0xe9 0xff that are not valid UTF-8 and need not survive a trip through
// juce::String. strlen ends at the first zero, so content with zero bytes cannot be made this way.
juce::MemoryBlock rawBytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

// ASSERT_TRUE returns only from this helper, which has to be void for that; the test records the
// failure and carries on. Creating the parent lets callers write into subfolders such as Nested.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

void writeText (const juce::File& file, const juce::String& text)
{
    writeBytes (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// Keeps the library's order, so a comparison checks the sorting as well as the content.
std::vector<juce::String> listedNames (const PresetLibrary& library)
{
    std::vector<juce::String> names;
    for (const auto& preset : library.presets())
        names.push_back (preset.name);
    return names;
}
} // namespace

TEST (PresetLibraryNames, FollowTheFileNameRulesOfEveryDesktopSystem)
{
    // Device names count up to the first dot and in any case, so con.txt and Aux.old.khpan are
    // refused, while COM0, LPT10 and CONSOLE are ordinary names. The character 0x1f is joined on
    // separately because a hex escape inside the literal would also swallow the b after it, which
    // is a hex digit.
    const struct
    {
        juce::String name;
        bool accepted;
    } cases[] = {
        { juce::String::repeatedString ("a", 48), true },
        { juce::String::repeatedString ("a", 49), false },
        { "", false },
        { " Warm", false },
        { "Warm ", false },
        { "Warm.", false },
        { "..", false },
        { "a/b", false },
        { "a\\b", false },
        { "a:b", false },
        { "a\tb", false },
        { juce::String ("a") + juce::String::charToString (0x1f) + "b", false },
        { "a<b", false },
        { "a>b", false },
        { "a\"b", false },
        { "a|b", false },
        { "a?b", false },
        { "a*b", false },
        { "CON", false },
        { "con", false },
        { "con.txt", false },
        { "Lpt1", false },
        { "COM9", false },
        { "prn", false },
        { "Aux.old.khpan", false },
        { "NUL", false },
        { "COM0", true },
        { "LPT10", true },
        { "CONSOLE", true },
        { "Warm pan", true },
        { "v1.2 soft", true },
        { ".hidden", true },
        { juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xaa")), true },
    };

    TemporaryFolder folder;
    const PresetLibrary library (folder.get());

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetLibrary::validName (c.name), c.accepted) << "\"" << c.name << "\"";
        // A refused name gives an empty File and not a path, so callers cannot reach a file
        // outside the folder through it.
        EXPECT_EQ (library.fileFor (c.name), c.accepted ? folder.child (c.name + ".khpan") : juce::File())
            << "\"" << c.name << "\"";
    }
}

TEST (PresetLibraryDefaults, DefaultFolderIsBelowUserApplicationData)
{
    EXPECT_EQ (PresetLibrary::defaultFolder(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Kelvo Audio/Kelvo Handpan/Presets"));
}

TEST (PresetLibraryRead, RefusesEveryMalformedFileWithItsMessage)
{
    const auto preset = [] (const juce::String& attributes, const juce::String& children)
    { return presetDocument (attributes, children); };
    const auto state = stateXml();
    // 80000 times three bytes is 240000, below the limit of 262144, so the file gets past the size
    // check and is refused for its content.
    const auto deep = juce::String::repeatedString ("<a>", 80000);

    // The sizes bracket the limits: 7 bytes is too small while 8 bytes reaches the XML check, and
    // 262145 is one byte over the largest size. Cases with empty bytes take their content from
    // texts, looked up by file name, or are built in the loop as binary blocks.
    const struct
    {
        const char* label;
        juce::String fileName;
        juce::MemoryBlock bytes;
        juce::String message;
    } cases[] = {
        { "7 bytes", "Seven.khpan", juce::MemoryBlock ("<a/>   ", 7), missingOrSize },
        { "262145 bytes", "Huge.khpan", juce::MemoryBlock (262145, true), missingOrSize },
        { "8 bytes of non-XML", "Eight.khpan", rawBytes ("12345678"), notValid },
        { "not UTF-8", "Latin.khpan", rawBytes ("<KelvoHandpanState a=\"\xe9\xff\"/>"), notValid },
        // Over-long forms of ASCII letters: the framework's reader takes them as some other
        // letter, so the preset would change with every save and read.
        { "over-long UTF-8 in an element name", "Long.khpan",
          rawBytes ("<KelvoHandpanState><PARAM\xc1\xa1 id=\"human\" value=\"1\"/></KelvoHandpanState>"),
          notValid },
        { "over-long UTF-8 in an attribute name", "Long2.khpan",
          rawBytes ("<KelvoHandpanState \xc0\xa1=\"1\"/>"), notValid },
        { "unterminated XML", "Cut.khpan", rawBytes ("<KelvoHandpanState a=\"1\">"), notValid },
        { "processing instruction before text", "Pi.khpan",
          rawBytes ("<KelvoHandpanState a=\"\"><?x?>text</KelvoHandpanState>"), notValid },
        { "nested deeper than any preset", "Deep.khpan", rawBytes (deep.toRawUTF8()), notValid },
        { "document type in lower case", "Dtd.khpan", {}, unsupported },
        { "entity declaration", "Entity.khpan", {}, unsupported },
        { "document type inside a binary block", "BinDtd.khpan", {}, unsupported },
        { "binary block without text", "BinEmpty.khpan", {}, notValid },
        { "format 2", "F2.khpan", {}, format },
        { "no format", "F0.khpan", {}, format },
        { "two children", "Two.khpan", {}, format },
        { "no child", "None.khpan", {}, format },
        { "another root", "Other.khpan", {}, notNamed },
        { "child of another type", "Child.khpan", {}, notNamed },
        { "no name attribute", "Nameless.khpan", {}, notNamed },
        { "unsafe name attribute", "Unsafe.khpan", {}, notNamed },
        { "bare state named after a device", "con.khpan", {}, notNamed },
        { "an attribute given twice", "Twice.khpan", {}, notValid },
        { "an attribute given twice through base64", "Twice64.khpan", {}, notValid },
    };

    // A key must match the fileName of its case exactly; otherwise the loop would fall back to the
    // empty bytes and the size check would answer instead. In Twice64 the base64: prefix makes
    // JUCE store a binary value under the name behind it, so both attributes mean id.
    const std::map<juce::String, juce::String> texts {
        { "Dtd.khpan",
          "<?xml version=\"1.0\"?>\n<!doctype KelvoHandpanState [ <!eNtItY x \"y\"> ]>\n" + state },
        { "Entity.khpan", "<!ENTITY lol \"lol\">" + state },
        { "F2.khpan", preset ("format=\"2\" name=\"A\"", state) },
        { "F0.khpan", preset ("name=\"A\"", state) },
        { "Two.khpan", preset ("format=\"1\" name=\"A\"", state + state) },
        { "None.khpan", preset ("format=\"1\" name=\"A\"", "") },
        { "Other.khpan", "<SomethingElse format=\"1\" name=\"A\">" + state + "</SomethingElse>" },
        { "Child.khpan", preset ("format=\"1\" name=\"A\"", "<KelvoHandpanSettings/>") },
        { "Nameless.khpan", preset ("format=\"1\"", state) },
        { "Unsafe.khpan", preset ("format=\"1\" name=\"../escape\"", state) },
        { "con.khpan", state },
        { "Twice.khpan", "<KelvoHandpanState><PARAM id=\"a\" id=\"b\"/></KelvoHandpanState>" },
        { "Twice64.khpan", "<KelvoHandpanState id=\"a\" base64:id=\"" +
                               juce::MemoryBlock ("abc", 3).toBase64Encoding() + "\"/>" },
    };

    TemporaryFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = folder.child (c.fileName);

        // These two are picked by label since their text needs the binary wrapper. The first shows
        // that the document type check also looks inside the block.
        if (juce::String (c.label) == "document type inside a binary block")
            writeBytes (file, binaryBlock ("<!DOCTYPE x [<!ENTITY a \"b\">]>" + state));
        else if (juce::String (c.label) == "binary block without text")
            writeBytes (file, binaryBlock ({}));
        else if (texts.count (c.fileName) > 0)
            writeText (file, texts.at (c.fileName));
        else
            writeBytes (file, c.bytes);

        const auto before = fileBytes (file);
        // The outputs start filled, so the checks for an invalid tree and an empty name prove that
        // a failed read clears them.
        juce::ValueTree tree ("Leftover");
        juce::String name = "leftover", error;

        EXPECT_FALSE (PresetLibrary::read (file, tree, name, error));
        EXPECT_EQ (error, c.message);
        EXPECT_FALSE (tree.isValid());
        EXPECT_TRUE (name.isEmpty());
        EXPECT_EQ (fileBytes (file), before);
    }

    juce::ValueTree tree;
    juce::String name, error;
    // An absent file and a folder share the message for a wrong size, so the text alone does not
    // tell a caller which of them it met.
    EXPECT_FALSE (PresetLibrary::read (folder.child ("Absent.khpan"), tree, name, error));
    EXPECT_EQ (error, missingOrSize);
    EXPECT_FALSE (PresetLibrary::read (folder.get(), tree, name, error)) << "a folder is not a preset";
    EXPECT_EQ (error, missingOrSize);
}

TEST (PresetLibraryRead, AcceptsPresetsBareStatesAndBinaryBlocks)
{
    const auto state = stateTree();
    const auto bareText = state.toXmlString();
    // The stored name is in escaped form and must come back with a plain ampersand. The line
    // breaks around the state are text between elements and must not count as further children.
    const auto presetText =
        presetDocument ("format=\"1\" name=\"Night &amp; day\"", "\r\n  " + stateXml() + "\r\n");

    const struct
    {
        const char* label;
        juce::String fileName;
        juce::MemoryBlock bytes;
        juce::String expectedName;
    } cases[] = {
        // A preset is called what its file is called (a file renamed by hand keeps the list in
        // step with the folder); the stored name serves where the file name cannot be one.
        { "preset document", "File name differs.khpan",
          juce::MemoryBlock (presetText.toRawUTF8(), presetText.getNumBytesAsUTF8()), "File name differs" },
        { "preset document with a file name that is no preset name", "con.khpan",
          juce::MemoryBlock (presetText.toRawUTF8(), presetText.getNumBytesAsUTF8()), "Night & day" },
        { "bare state", "Warm pan.khpan",
          juce::MemoryBlock (bareText.toRawUTF8(), bareText.getNumBytesAsUTF8()), "Warm pan" },
        { "preset in a binary block", "Blob.khpan", binaryBlock (presetText), "Blob" },
        { "bare state in a binary block", "Plain blob.khpan", binaryBlock (bareText), "Plain blob" },
    };

    TemporaryFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = folder.child (c.fileName);
        writeBytes (file, c.bytes);

        juce::ValueTree tree;
        juce::String name, error = "stale";
        ASSERT_TRUE (PresetLibrary::read (file, tree, name, error)) << error;
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (name, c.expectedName);
        EXPECT_TRUE (tree.isEquivalentTo (state));
    }
}

TEST (PresetLibraryRead, SizeLimitIsInclusive)
{
    TemporaryFolder folder;
    const auto file = folder.child ("Largest.khpan");
    // The document is complete before the comment opens, so blanks inside the comment can fill the
    // file to a chosen size. With a head of 500 bytes the padding is 262144 - 500 - 3 = 261641,
    // the 3 being the closing mark.
    const auto head = presetDocument ("format=\"1\" name=\"Largest\"", stateXml()) + "\r\n<!--";
    const auto text =
        head + juce::String::repeatedString (" ", 262144 - (int) head.getNumBytesAsUTF8() - 3) + "-->";
    ASSERT_EQ (text.getNumBytesAsUTF8(), 262144u);
    writeText (file, text);

    juce::ValueTree tree;
    juce::String name, error;
    EXPECT_TRUE (PresetLibrary::read (file, tree, name, error)) << error;
    EXPECT_EQ (name, "Largest");

    // One blank after the end keeps the XML valid and makes 262145 bytes, so only the size can be
    // the cause.
    writeText (file, text + " ");
    EXPECT_FALSE (PresetLibrary::read (file, tree, name, error));
    EXPECT_EQ (error, missingOrSize);
}

TEST (PresetLibrarySave, WritesTheDocumentThatReadReturns)
{
    TemporaryFolder folder;
    PresetLibrary library (folder.child ("Presets")); // created by the first save
    EXPECT_TRUE (library.presets().empty());
    EXPECT_TRUE (library.lastError().isEmpty());

    ASSERT_TRUE (library.save ("Night & day", stateTree(), false)) << library.lastError();
    EXPECT_TRUE (library.lastError().isEmpty());

    const auto file = folder.child ("Presets/Night & day.khpan");
    const auto bytes = fileBytes (file);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in \\r\\n";
    EXPECT_TRUE (text.contains ("<KelvoHandpanPreset format=\"1\" name=\"Night &amp; day\">"));

    const auto document = juce::parseXML (text);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getNumChildElements(), 1);

    juce::ValueTree tree;
    juce::String name, error;
    ASSERT_TRUE (PresetLibrary::read (file, tree, name, error)) << error;
    EXPECT_EQ (name, "Night & day");
    EXPECT_TRUE (tree.isEquivalentTo (stateTree()));

    ASSERT_EQ (library.presets().size(), 1u);
    EXPECT_EQ (library.presets()[0].name, "Night & day");
    EXPECT_EQ (library.presets()[0].file, file);
    EXPECT_EQ (folder.child ("Presets").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file is left behind";
}

TEST (PresetLibrarySave, OverwritesOnlyWhenAsked)
{
    TemporaryFolder folder;
    PresetLibrary library (folder.get());
    ASSERT_TRUE (library.save ("Warm", stateTree (0.25f), false));
    const auto file = library.fileFor ("Warm");
    const auto first = fileBytes (file);

    // The new gain differs, so the unchanged bytes show that the refused save wrote nothing.
    EXPECT_FALSE (library.save ("Warm", stateTree (0.75f), false));
    EXPECT_EQ (library.lastError(), "A preset with this name already exists.");
    EXPECT_EQ (fileBytes (file), first);

    ASSERT_TRUE (library.save ("Warm", stateTree (0.75f), true)) << library.lastError();
    juce::ValueTree tree;
    juce::String name, error;
    ASSERT_TRUE (PresetLibrary::read (file, tree, name, error));
    EXPECT_TRUE (tree.isEquivalentTo (stateTree (0.75f)));
    EXPECT_EQ (library.presets().size(), 1u);
}

TEST (PresetLibrarySave, RefusesBadNamesTreesAndOversizedPresets)
{
    TemporaryFolder folder;
    PresetLibrary library (folder.get());

    EXPECT_FALSE (library.save ("CON", stateTree(), false));
    EXPECT_EQ (library.lastError(), PresetLibrary::invalidNameMessage);
    // Allowing overwriting does not lift the name check. The two trees further down come with a
    // good name but the wrong type or no content, and they end in the same message.
    EXPECT_FALSE (library.save ("a/b", stateTree(), true));
    EXPECT_EQ (library.lastError(), "Use a name of 1-48 characters, without file-path characters.");
    EXPECT_FALSE (library.save ("Fine", juce::ValueTree ("SomethingElse"), false));
    EXPECT_EQ (library.lastError(), PresetLibrary::invalidNameMessage);
    EXPECT_FALSE (library.save ("Fine", juce::ValueTree(), false));
    EXPECT_EQ (library.lastError(), PresetLibrary::invalidNameMessage);

    auto big = stateTree();
    // The property alone is 262144 characters, so with the markup around it the document must
    // exceed the limit.
    big.setProperty ("notes", juce::String::repeatedString ("x", 262144), nullptr);
    EXPECT_FALSE (library.save ("Big", big, false));
    EXPECT_EQ (library.lastError(), "The preset is too large.");

    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST (PresetLibrarySave, FailedWritesLeaveThePreviousFileIntact)
{
    {
        SCOPED_TRACE ("folder cannot be created");
        TemporaryFolder folder;
        // A plain file stands where a parent folder is needed, so creating Presets below it fails
        // whatever rights the user has.
        ASSERT_TRUE (folder.child ("blocker").replaceWithText ("a file where the folder's parent should be"));
        PresetLibrary library (folder.child ("blocker/Presets"));
        EXPECT_FALSE (library.save ("Warm", stateTree(), false));
        EXPECT_EQ (library.lastError(), "The preset folder could not be created.");
    }

    {
        SCOPED_TRACE ("write comes up short");
        TemporaryFolder folder;
        PresetLibrary library (folder.get());
        ASSERT_TRUE (library.save ("Warm", stateTree (0.25f), false));
        const auto file = library.fileFor ("Warm");
        const auto before = fileBytes (file);

        auto longer = stateTree (0.75f);
        // 200 repeats of five characters add 1000 bytes, far more than the 10 bytes that the limit
        // grants beyond the old file, so the new document cannot be written whole.
        longer.setProperty ("comment", juce::String::repeatedString ("long ", 200), nullptr);

        bool saved = true;
        {
            // The extra block ends the limit's lifetime right after the save, before the file is
            // read back and results are reported.
            FileSizeLimit limit ((rlim_t) before.getSize() + 10);
            saved = library.save ("Warm", longer, true);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (library.lastError(), notSaved);
        EXPECT_EQ (fileBytes (file), before);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
            << "the temporary file is removed";
    }

    {
        SCOPED_TRACE ("a folder stands at the preset's path");
        TemporaryFolder folder;
        PresetLibrary library (folder.get());
        const auto blocked = library.fileFor ("Warm");
        // create() makes missing parent folders, so Warm.khpan becomes a folder with a file in it.
        // Allowing overwriting must not clear that folder away.
        ASSERT_TRUE (blocked.getChildFile ("keep.txt").create().wasOk());

        EXPECT_FALSE (library.save ("Warm", stateTree(), true));
        EXPECT_EQ (library.lastError(), notSaved);
        EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());
    }
}

TEST (PresetLibraryRefresh, SortsByNameThenPathAndCountsUnreadableFiles)
{
    TemporaryFolder folder;
    const auto named = [] (const juce::String& name)
    { return presetDocument ("format=\"1\" name=\"" + name + "\"", stateXml()); };

    // The names stored inside differ from the file names, so the expected list shows that a, b, c
    // win over alpha, Alpha, beta.
    writeText (folder.child ("c.khpan"), named ("beta"));
    writeText (folder.child ("b.khpan"), named ("Alpha"));
    writeText (folder.child ("a.khpan"), named ("alpha"));
    writeText (folder.child ("Warm pan.khpan"), stateXml());
    writeText (folder.child ("other.xml"), named ("Not listed"));
    writeText (folder.child ("Nested/d.khpan"), named ("Not listed either"));
    folder.child ("Folder.khpan").createDirectory();

    // These are the three unreadable files: text that is no XML, a bare state whose file name is a
    // device name, and four bytes where eight are needed. The other extension, the subfolder and
    // the folder named like a preset are passed over without being counted.
    writeText (folder.child ("broken.khpan"), "this is not a preset");
    writeText (folder.child ("con.khpan"), stateXml());
    writeBytes (folder.child ("tiny.khpan"), juce::MemoryBlock ("<a/>", 4));
    const auto brokenBefore = fileBytes (folder.child ("broken.khpan"));

    PresetLibrary library (folder.get());
    // Warm pan comes last although a capital W has a lower character code than the small letters,
    // so the order ignores case.
    const std::vector<juce::String> expected { "a", "b", "c", "Warm pan" };
    EXPECT_EQ (listedNames (library), expected);
    EXPECT_EQ (library.presets()[0].file, folder.child ("a.khpan"));
    EXPECT_EQ (library.presets()[1].file, folder.child ("b.khpan"));
    EXPECT_EQ (library.lastError(), "3 unreadable preset file(s) were left unchanged.");

    EXPECT_EQ (fileBytes (folder.child ("broken.khpan")), brokenBefore);
    EXPECT_TRUE (folder.child ("con.khpan").existsAsFile());
    EXPECT_TRUE (folder.child ("tiny.khpan").existsAsFile());

    // A save refreshes and then reports success, whatever else lies in the folder.
    ASSERT_TRUE (library.save ("Also", stateTree(), false));
    EXPECT_TRUE (library.lastError().isEmpty());
    EXPECT_EQ (library.presets().size(), 5u);

    // Unreadable files do not make refresh fail; it returns true and leaves their number in
    // lastError().
    EXPECT_TRUE (library.refresh());
    EXPECT_EQ (library.lastError(), "3 unreadable preset file(s) were left unchanged.");
}

TEST (PresetLibraryRefresh, FolderStates)
{
    TemporaryFolder folder;

    PresetLibrary missing (folder.child ("not yet"));
    EXPECT_TRUE (missing.refresh());
    EXPECT_TRUE (missing.presets().empty());
    EXPECT_TRUE (missing.lastError().isEmpty());
    EXPECT_FALSE (folder.child ("not yet").exists()) << "listing does not create the folder";

    ASSERT_TRUE (missing.save ("Kept", stateTree(), false));
    ASSERT_EQ (missing.presets().size(), 1u);

    // The folder turns into a file: refresh fails and keeps the last list.
    ASSERT_TRUE (folder.child ("not yet").deleteRecursively());
    ASSERT_TRUE (folder.child ("not yet").replaceWithText ("file"));
    EXPECT_FALSE (missing.refresh());
    EXPECT_EQ (missing.lastError(), "The preset folder is not a directory.");
    EXPECT_EQ (missing.presets().size(), 1u);
}

// Run as a child process by the concurrency test: saves five presets with its own prefix once the
// start file appears.
TEST (PresetLibraryChild, DISABLED_SavesFivePresets)
{
    // The DISABLED_ prefix keeps this out of ordinary runs. If disabled tests are asked for as
    // well, the missing variable leads to a skip and not to saves in an unknown folder.
    const auto path = environmentValue ("HANDPAN_CHILD_PRESET_FOLDER");

    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child process";

    const auto prefix = environmentValue ("HANDPAN_CHILD_PREFIX");
    // Waiting for one shared file lets the processes begin saving at about the same time. The wait
    // is bounded, so a start file that does not appear ends in a failure.
    ASSERT_TRUE (waitForFile (juce::File (environmentValue (startFileVariable)), 20000));

    PresetLibrary library { juce::File (path) };

    // Overwriting is off, so a name used twice would fail; the prefix keeps the processes apart.
    // The gain i / 8 is what the parent test compares later.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (library.save (prefix + " " + juce::String (i), stateTree ((float) i / 8.0f), false))
            << library.lastError();
}

TEST (PresetLibraryProcesses, ConcurrentSavesFromSeveralProcessesAllSurvive)
{
    TemporaryFolder folder;
    const auto presets = folder.child ("Presets");
    const auto start = folder.child ("start");
    constexpr int processCount = 4;

    // The callback supplies the environment for child p. Presets does not exist yet, so the
    // children may also meet while creating it.
    runChildrenTogether ("PresetLibraryChild.DISABLED_SavesFivePresets", processCount, start,
                         [&] (int p) -> std::vector<std::pair<const char*, juce::String>>
                         {
                             return { { "HANDPAN_CHILD_PRESET_FOLDER", presets.getFullPathName() },
                                      { "HANDPAN_CHILD_PREFIX", "Process " + juce::String (p) } };
                         });

    PresetLibrary library (presets);
    EXPECT_TRUE (library.lastError().isEmpty()) << library.lastError();
    // Four processes with five presets each give 20, and a lost save would lower the count. The
    // loop then checks the gain inside the files, for example 3 / 8 = 0.375 in Process 2 3.
    ASSERT_EQ (library.presets().size(), (size_t) processCount * 5);

    for (int p = 0; p < processCount; ++p)
    {
        for (int i = 0; i < 5; ++i)
        {
            juce::ValueTree tree;
            juce::String name, error;
            const auto expectedName = "Process " + juce::String (p) + " " + juce::String (i);
            ASSERT_TRUE (PresetLibrary::read (library.fileFor (expectedName), tree, name, error)) << error;
            EXPECT_EQ (name, expectedName);
            EXPECT_TRUE (tree.isEquivalentTo (stateTree ((float) i / 8.0f)));
        }
    }
}

TEST (PresetLibraryProcesses, HeldLockMakesSaveGiveUpAfterTwoSeconds)
{
    TemporaryFolder folder;
    const auto ready = folder.child ("ready");
    const auto release = folder.child ("release");
    PresetLibrary library (folder.child ("Presets"));

    // Worked out here independently, because the holder must take the very lock that save uses.
    // The path is lower-cased first, so spellings that differ only in case share one lock. Were
    // the rule to change on one side only, the two would not meet and the save would succeed.
    const auto lockName =
        "KelvoHandpanPresets-" +
        juce::String::toHexString (library.folder().getFullPathName().toLowerCase().hashCode64());
    EXPECT_EQ (PresetLibrary::lockNameFor (library.folder()), lockName);

    auto holder = startChildCase (lockHolderCase, { { lockNameVariable, lockName },
                                                    { readyFileVariable, ready.getFullPathName() },
                                                    { releaseFileVariable, release.getFullPathName() } });
    ASSERT_NE (holder, nullptr);
    // The ready file signals that the child holds the lock; a save made earlier could get the lock
    // first and succeed.
    ASSERT_TRUE (waitForFile (ready, 20000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool saved = library.save ("During", stateTree(), false);
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_FALSE (saved);
    EXPECT_EQ (library.lastError(), "Another Handpan instance is saving presets. Try again.");
    // A bound slightly under two seconds allows for coarse timers, while a save that gives up at
    // once still fails the test.
    EXPECT_GE (waitedMs, 1900.0);
    EXPECT_FALSE (library.fileFor ("During").exists());

    // Lets the holder finish. Its result is collected before the last save, which needs the lock
    // to be free and shows that a timeout does not spoil the library object.
    ASSERT_TRUE (release.create().wasOk());
    juce::String output;
    EXPECT_TRUE (childSucceeded (*holder, output)) << output;

    EXPECT_TRUE (library.save ("After", stateTree(), false)) << library.lastError();
}

TEST (PresetLibrarySave, SavesThroughLinksAndReportsLinksToNothing)
{
    TemporaryFolder folder;
    PresetLibrary library (folder.child ("Presets"));
    // Creates the Presets folder, which the link needs, and is one of the two presets counted
    // below.
    ASSERT_TRUE (library.save ("Other", stateTree (0.1f), false));

    // A preset kept elsewhere (a synchronised folder, say) and linked into the preset folder.
    const auto kept = folder.child ("Synced/Warm.khpan");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory());
    ASSERT_TRUE (PresetLibrary (kept.getParentDirectory()).save ("Warm", stateTree (0.25f), false));
    const auto link = library.fileFor ("Warm");
    ASSERT_TRUE (kept.createSymbolicLink (link, true));
    library.refresh();
    ASSERT_EQ (library.presets().size(), 2u);

    ASSERT_TRUE (library.save ("Warm", stateTree (0.75f), true)) << library.lastError();
    // Replacing the path itself would turn the link into a plain file and leave the target with
    // the old gain, so both ends are checked.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), kept);
    juce::ValueTree tree;
    juce::String name, error;
    ASSERT_TRUE (PresetLibrary::read (kept, tree, name, error)) << error;
    EXPECT_TRUE (tree.isEquivalentTo (stateTree (0.75f))) << "the link's target holds the new preset";
    EXPECT_EQ (kept.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file beside the target";

    // A link whose target went away is reported, not replaced by a file.
    const auto dangling = library.fileFor ("Gone");
    ASSERT_TRUE (folder.child ("Synced/Moved away.khpan").createSymbolicLink (dangling, true));
    // File::exists follows links, so a link to nothing looks absent to it. Both settings are tried
    // because the outcome must not depend on whether overwriting is allowed.
    for (const auto overwrite : { false, true })
    {
        EXPECT_FALSE (library.save ("Gone", stateTree(), overwrite));
        EXPECT_EQ (library.lastError(), "The preset file " + dangling.getFullPathName() +
                                            " is a symbolic link to " +
                                            folder.child ("Synced/Moved away.khpan").getFullPathName() +
                                            ", which does not exist. Nothing was saved.");
        EXPECT_TRUE (dangling.isSymbolicLink());
    }
}

TEST (PresetLibraryRefresh, AFolderThatMayNotBeReadOrWrittenSaysSo)
{
    TemporaryFolder folder;
    // The ordinary user must be able to pass through the temporary folder to reach Presets.
    ASSERT_EQ (::chmod (folder.get().getFullPathName().toRawUTF8(), 0755), 0);
    // Written without this folder's save lock, whose lock file the ordinary user must create.
    const auto presets = folder.child ("Presets");
    {
        PresetLibrary elsewhere (folder.child ("Elsewhere"));
        ASSERT_TRUE (elsewhere.save ("Warm", stateTree(), false));
        ASSERT_TRUE (presets.createDirectory().wasOk());
        ASSERT_TRUE (elsewhere.fileFor ("Warm").copyFileTo (presets.getChildFile ("Warm.khpan")));
    }

    // Permission bits do not hold back the superuser, so the checks run through asOrdinaryUser.
    // Mode 0300 lacks read permission, and the expected text includes the system's own reason.
    ASSERT_EQ (::chmod (presets.getFullPathName().toRawUTF8(), 0300), 0); // no listing
    EXPECT_TRUE (asOrdinaryUser (
        [&]
        {
            PresetLibrary library (presets);
            const auto expected = "The preset folder " + presets.getFullPathName() +
                                  " cannot be read (Permission denied); its presets cannot be shown.";
            if (library.lastError() == expected)
                return true;
            std::cerr << "refresh said: " << library.lastError() << "\n";
            return false;
        }));

    // Mode 0555 allows listing and reading but no new entries. A failed save must still leave the
    // one existing preset in the list, so the result, the message and the size are checked
    // together.
    ASSERT_EQ (::chmod (presets.getFullPathName().toRawUTF8(), 0555), 0); // no new files
    EXPECT_TRUE (asOrdinaryUser (
        [&]
        {
            PresetLibrary library (presets);
            const auto saved = library.save ("Fresh", stateTree(), false);
            const auto expected = "The preset could not be saved: " + presets.getFullPathName() +
                                  " may not be written (Permission denied).";
            if (!saved && library.lastError() == expected && library.presets().size() == 1)
                return true;
            std::cerr << "save said: " << library.lastError() << "\n";
            return false;
        }));
    ::chmod (presets.getFullPathName().toRawUTF8(), 0755);
}
