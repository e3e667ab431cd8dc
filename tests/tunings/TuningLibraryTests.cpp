/*
 * Checks the tuning list: factory tunings from a built-in resource at indices 0 to 16, then custom
 * tunings from a JSON file in file order from index 17. A library reads its file when constructed;
 * save checks the name and notes, takes an inter-process lock and writes the file, and only a
 * successful write changes the list. A failure shows as false and a sentence in lastError, with
 * file and list as they were. Tests that touch a file use a TemporaryFolder, and two of them start
 * child processes that meet through marker files.
 */
#include "support/FileTestSupport.h"
#include "tunings/Tunings.h"

#include "HarmonyData.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using handpan::TuningLibrary;
using handpan::TuningPreset;
using namespace handpan::test;

namespace
{
using Notes = std::array<int, handpan::padCount>;

// The same notes as the factory tuning D Kurd 9. Saving them under another name is allowed, since
// only names have to be unique.
constexpr Notes someNotes { 50, 57, 58, 60, 62, 64, 65, 67, 69 };
constexpr Notes otherNotes { 48, 55, 60, 62, 63, 65, 67, 70, 72 };

// Matches the exact spelling, unlike the library, which ignores letter case. It returns null when
// nothing matches, and otherwise a pointer to the entry, not a copy, so read it before the library
// saves again.
const TuningPreset* findPreset (const TuningLibrary& library, const juce::String& name)
{
    for (const auto& preset : library.presets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}

// Size of the part behind the factory tunings. The cast keeps the subtraction signed, so a list
// that came out too short would show as a negative number instead of a huge one.
int customCount (const TuningLibrary& library)
{
    return (int) library.presets().size() - library.factoryCount();
}
} // namespace

TEST (TuningLibraryFactory, HoldsTheSeventeenTuningsInTableOrder)
{
    struct Expected
    {
        const char* name;
        Notes notes;
    };

    // The order matters as much as the notes: other tests reach the first custom tuning as
    // presets()[17], and entry 0 has to be the recorded pan that originalNotes describes. Each row
    // gives the Ding first and then eight ring notes in ascending order.
    const Expected table[] = {
        { "Recorded D minor", { 57, 62, 64, 65, 67, 69, 70, 72, 74 } },
        { "D Kurd 9", { 50, 57, 58, 60, 62, 64, 65, 67, 69 } },
        { "C# Kurd / Annaziska 9", { 49, 56, 57, 59, 61, 63, 64, 66, 68 } },
        { "E Kurd 9", { 52, 59, 60, 62, 64, 66, 67, 69, 71 } },
        { "D Celtic / Amara 9", { 50, 57, 60, 62, 64, 65, 67, 69, 72 } },
        { "C# Amara 9", { 49, 56, 59, 61, 63, 64, 66, 68, 71 } },
        { "E Amara 9", { 52, 59, 62, 64, 66, 67, 69, 71, 74 } },
        { "B Amara 9", { 47, 54, 57, 59, 61, 62, 64, 66, 69 } },
        { "D Integral 9", { 50, 57, 58, 60, 62, 64, 65, 69, 72 } },
        { "D Mystic 9", { 50, 57, 58, 62, 64, 65, 69, 72, 74 } },
        { "F2 Low Pygmy 9", { 41, 53, 55, 56, 60, 63, 65, 67, 68 } },
        { "D Hijaz 9", { 50, 55, 57, 58, 61, 62, 64, 65, 69 } },
        { "E Romanian Hijaz 9", { 52, 57, 59, 60, 63, 64, 66, 67, 71 } },
        { "F# Romanian Hijaz 9", { 54, 59, 61, 62, 65, 66, 68, 69, 73 } },
        { "G Akebono 9", { 55, 60, 62, 63, 67, 68, 72, 74, 75 } },
        { "E Equinox 9", { 52, 55, 59, 60, 62, 64, 66, 67, 71 } },
        { "E La Sirena 9", { 52, 55, 59, 61, 62, 64, 66, 67, 71 } },
    };

    TemporaryFolder folder;
    TuningLibrary library (folder.child ("tunings.json"));

    EXPECT_EQ (library.factoryCount(), 17);
    // Stops the test if the size is wrong, since the loop below indexes the list by the table's
    // length.
    ASSERT_EQ (library.presets().size(), 17u);
    EXPECT_TRUE (library.lastError().isEmpty());
    EXPECT_FALSE (folder.child ("tunings.json").exists()) << "reading must not create the file";

    for (size_t i = 0; i < std::size (table); ++i)
    {
        EXPECT_EQ (library.presets()[i].name, table[i].name) << "entry " << i;
        EXPECT_EQ (library.presets()[i].notes, table[i].notes) << "entry " << i;
    }

    EXPECT_EQ (library.presets()[0].notes, handpan::originalNotes);
}

TEST (TuningLibraryFactory, ResourceIsTheCompactUtf8Table)
{
    // The exact byte count pins the embedded resource, so an edit to the table, even to its
    // spacing, has to be matched here and in the second check below.
    EXPECT_EQ (HarmonyData::tunings_jsonSize, 3336);
    int size = 0;
    EXPECT_EQ (HarmonyData::getNamedResource ("tunings_json", size), HarmonyData::tunings_json);
    EXPECT_EQ (size, 3336);

    // Decoded with its explicit length and as UTF-8, because the resource is a plain run of bytes.
    const auto parsed =
        juce::JSON::parse (juce::String::fromUTF8 (HarmonyData::tunings_json, HarmonyData::tunings_jsonSize));
    EXPECT_EQ ((int) parsed["schema"], 1);
    EXPECT_EQ (parsed["notation"].toString(), "C4 = MIDI 60; ding then eight ascending ring notes");
}

TEST (TuningLibraryFactory, DefaultFileIsBelowUserApplicationData)
{
    // This path is where users' own tunings are looked for. A change to it would leave lists that
    // were already saved unread.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Kelvo Audio/Kelvo Handpan/tunings.json");
    EXPECT_EQ (TuningLibrary::defaultFile(), expected);
}

TEST (TuningLibraryValid, AcceptsOnlyNotesFromC1ToC7)
{
    const struct
    {
        int note;
        bool accepted;
    } cases[] = { { 24, true }, { 96, true }, { 60, true }, { 23, false }, { 97, false }, { -60, false } };

    // The limits are tried on the first and last pad, so a check that skipped either end would
    // show. Order is not part of validity: 96 on pad 0 passes although pad 1 holds 57.
    for (const auto& c : cases)
    {
        for (size_t pad : { size_t (0), size_t (8) })
        {
            auto notes = someNotes;
            notes[pad] = c.note;
            EXPECT_EQ (TuningLibrary::valid (notes), c.accepted) << "note " << c.note << " on pad " << pad;
        }
    }
}

TEST (TuningLibraryCustomFile, ReadsValidEntriesTrimmedInFileOrder)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    // Covers the freedom a hand-written file has: keys in either order, spaces around the name,
    // and 96.0 as a whole number. "Zed pan" stays ahead of "Wide", so the list is not sorted by
    // name.
    file.replaceWithText (R"([ { "name": "  Zed pan ", "notes": [48, 55, 60, 62, 63, 65, 67, 70, 72] },
                               { "notes": [24, 30, 40, 50, 60, 70, 80, 90, 96.0], "name": "Wide" } ])");

    TuningLibrary library (file);

    EXPECT_TRUE (library.lastError().isEmpty());
    ASSERT_EQ (customCount (library), 2);
    EXPECT_EQ (library.presets()[17].name, "Zed pan");
    EXPECT_EQ (library.presets()[17].notes, otherNotes);
    EXPECT_EQ (library.presets()[18].name, "Wide");
    EXPECT_EQ (library.presets()[18].notes[8], 96);
}

TEST (TuningLibraryCustomFile, EmptyListIsNoTuningsAndNoError)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    // Blank space and a line end around an empty list must not be taken for invalid JSON.
    file.replaceWithText ("  [ ]\r\n");

    TuningLibrary library (file);
    EXPECT_EQ (library.presets().size(), 17u);
    EXPECT_TRUE (library.lastError().isEmpty());
}

// A single bad entry rejects the whole file: "Good one" is hidden too when it stands beside one.
// Showing part of a list would be risky, since a later save writes the list back and would drop
// the entries that were left out.
TEST (TuningLibraryCustomFile, BadFileHidesCustomTuningsKeepsFactoryAndIsNeverTouched)
{
    const juce::String invalidJson = "The custom tuning file is not valid JSON. It has been left unchanged.";
    const juce::String notAList =
        "The custom tuning file must contain a tuning list. It has been left unchanged.";
    const juce::String invalidEntry =
        "The custom tuning file contains an invalid entry. It has been left unchanged.";
    const juce::String factoryName =
        "A custom tuning conflicts with a factory name. The file has been left unchanged.";
    const juce::String duplicate =
        "The custom tuning file contains duplicate names. It has been left unchanged.";

    // The name is passed with its JSON quotes and the notes without their brackets, so a case can
    // put text in place of a note or change how many there are.
    const auto entry = [] (const juce::String& name, const juce::String& notes)
    { return "{ \"name\": " + name + ", \"notes\": [" + notes + "] }"; };
    const juce::String good = entry ("\"Good one\"", "48, 55, 60, 62, 63, 65, 67, 70, 72");
    const juce::String nine = "48, 55, 60, 62, 63, 65, 67, 70, 72";

    // Each case breaks one rule, so its message shows which check refused it. The 100000 open
    // brackets must come back as an ordinary JSON error instead of exhausting the stack through
    // nested parsing. Names are compared after trimming and without regard to letter case, which
    // is why " my pan" collides with "My Pan".
    const struct
    {
        const char* label;
        juce::String content;
        juce::String message;
    } cases[] = {
        { "not JSON", "[ { \"name\": \"A\", ", invalidJson },
        { "plain text", "hello", invalidJson },
        { "brackets nested past any tuning list", juce::String::repeatedString ("[", 100000), invalidJson },
        { "an object", "{ \"name\": \"A\", \"notes\": [" + nine + "] }", notAList },
        { "eight notes", "[" + good + ", " + entry ("\"Short\"", "48, 55, 60, 62, 63, 65, 67, 70") + "]",
          invalidEntry },
        { "ten notes", "[" + entry ("\"Long\"", nine + ", 74") + "]", invalidEntry },
        { "60.5", "[" + entry ("\"Half\"", "48, 55, 60.5, 62, 63, 65, 67, 70, 72") + "]", invalidEntry },
        { "23", "[" + entry ("\"Low\"", "23, 55, 60, 62, 63, 65, 67, 70, 72") + "]", invalidEntry },
        { "97", "[" + entry ("\"High\"", "48, 55, 60, 62, 63, 65, 67, 70, 97") + "]", invalidEntry },
        { "a note as text", "[" + entry ("\"Text\"", "\"48\", 55, 60, 62, 63, 65, 67, 70, 72") + "]",
          invalidEntry },
        { "notes missing", "[ { \"name\": \"No notes\" } ]", invalidEntry },
        { "a number instead of an entry", "[" + good + ", 5]", invalidEntry },
        { "a 49-character name",
          "[" + entry ("\"" + juce::String::repeatedString ("n", 49) + "\"", nine) + "]", invalidEntry },
        { "an empty name", "[" + entry ("\"\"", nine) + "]", invalidEntry },
        { "an all-space name", "[" + entry ("\"   \"", nine) + "]", invalidEntry },
        { "a factory name in other letter case", "[" + good + ", " + entry ("\"d kurd 9\"", nine) + "]",
          factoryName },
        { "duplicate names", "[" + entry ("\"My Pan\"", nine) + ", " + entry ("\" my pan\"", nine) + "]",
          duplicate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TemporaryFolder folder;
        const auto file = folder.child ("tunings.json");
        ASSERT_TRUE (file.replaceWithText (c.content));
        // Taken as raw bytes, so that a rewrite with the same meaning but other spacing or line
        // ends would also count as a change.
        const auto before = fileBytes (file);

        TuningLibrary library (file);
        EXPECT_EQ (library.lastError(), c.message);
        EXPECT_EQ (library.presets().size(), 17u);
        EXPECT_EQ (library.factoryCount(), 17);

        // A save cannot proceed over a file it cannot read: same message, nothing written.
        EXPECT_FALSE (library.save ("Fresh", someNotes));
        EXPECT_EQ (library.lastError(), c.message);
        EXPECT_EQ (library.presets().size(), 17u);

        EXPECT_EQ (fileBytes (file), before);
        // The one child is tunings.json itself.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
            << "no temporary file may be left behind";
    }
}

TEST (TuningLibrarySave, StoresTrimmedNameAndReplacesIgnoringCase)
{
    TemporaryFolder folder;
    // Neither folder exists yet, so the first save has to create the whole path.
    const auto file = folder.child ("sub/folder/tunings.json");
    TuningLibrary library (file);

    ASSERT_TRUE (library.save ("  Evening pan  ", someNotes)) << library.lastError();
    ASSERT_TRUE (library.save ("Second", otherNotes)) << library.lastError();
    EXPECT_TRUE (library.lastError().isEmpty());
    ASSERT_EQ (customCount (library), 2);
    EXPECT_EQ (library.presets()[17].name, "Evening pan");

    ASSERT_TRUE (library.save ("EVENING PAN", otherNotes));
    // The replaced entry keeps its place at index 17 and takes the new spelling, while "Second"
    // stays at 18. Replacing by removing and appending would swap the two.
    ASSERT_EQ (customCount (library), 2) << "a name in other letter case replaces the entry";
    EXPECT_EQ (library.presets()[17].name, "EVENING PAN");
    EXPECT_EQ (library.presets()[17].notes, otherNotes);
    EXPECT_EQ (library.presets()[18].name, "Second");

    // Another instance created afterwards sees the same list from the file.
    TuningLibrary reloaded (file);
    EXPECT_TRUE (reloaded.lastError().isEmpty());
    ASSERT_EQ (customCount (reloaded), 2);
    EXPECT_EQ (reloaded.presets()[17].name, "EVENING PAN");
    EXPECT_EQ (reloaded.presets()[17].notes, otherNotes);
    EXPECT_EQ (reloaded.presets()[18].notes, otherNotes);
}

TEST (TuningLibrarySave, WritesAnArrayOfNameThenIntegerNotesWithCrLf)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    TuningLibrary library (file);
    // The accented letter takes two bytes in UTF-8, so a writer using another encoding would fail
    // the name comparison further down.
    ASSERT_TRUE (library.save (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 pan")), someNotes));

    const auto bytes = fileBytes (file);
    const auto text = bytes.toString();
    ASSERT_GT (bytes.getSize(), 3u);
    // The byte ef is the first of the three that make up a UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once each \r\n pair is removed, a remaining \n can only be a line end without its \r.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in \\r\\n";
    EXPECT_LT (text.indexOf ("\"name\""), text.indexOf ("\"notes\""));
    // Notes must be written as 50, not 50.0. The isInt check below confirms the same on the parsed
    // value.
    EXPECT_FALSE (text.contains (".0"));

    const auto parsed =
        juce::JSON::parse (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()));
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 1);
    EXPECT_EQ (parsed[0]["name"].toString(), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 pan")));
    ASSERT_EQ (parsed[0]["notes"].size(), 9);
    EXPECT_TRUE (parsed[0]["notes"][0].isInt());
    EXPECT_EQ ((int) parsed[0]["notes"][8], 69);
}

TEST (TuningLibrarySave, RefusesBadNamesNotesAndFactoryNames)
{
    // Each refusal names the field at fault and the range it must keep to.
    const juce::String emptyName = "The Name field is empty. Use a name of 1-48 characters.";
    const juce::String range = "; every field must lie from C1 to C7 (MIDI 24 to 96).";
    const juce::String factory = "Choose a custom name; factory tunings cannot be overwritten.";
    // Pads are numbered from 0 in the array and pad 0 is the Ding, so index 3 is reported as "Tone
    // field 3" and index 0 by its name.
    auto low = someNotes;
    low[3] = 23;
    auto high = someNotes;
    high[0] = 97;

    const struct
    {
        juce::String name;
        Notes notes;
        juce::String message;
    } cases[] = {
        { juce::String::repeatedString ("x", 49), someNotes,
          "The Name field holds 49 characters. Use a name of 1-48 characters." },
        { "", someNotes, emptyName },
        { "   ", someNotes, emptyName },
        { "Low", low, "Tone field 3 is MIDI note 23" + range },
        { "High", high, "The Ding is MIDI note 97" + range },
        { "D KURD 9", someNotes, factory },
        { " recorded d minor ", someNotes, factory },
    };

    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    // One library serves the whole table, so a refused entry that slipped into the list or the
    // file would still be there for the two checks after the loop.
    TuningLibrary library (file);

    for (const auto& c : cases)
    {
        EXPECT_FALSE (library.save (c.name, c.notes)) << c.name;
        EXPECT_EQ (library.lastError(), c.message) << c.name;
    }

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (library.presets().size(), 17u);

    // 48 characters, padded with spaces, is within the limit once trimmed.
    EXPECT_TRUE (library.save ("  " + juce::String::repeatedString ("x", 48) + "  ", someNotes));
    EXPECT_EQ (library.presets().size(), 18u);
}

TEST (TuningLibrarySave, FailedWriteKeepsPreviousFileAndList)
{
    const juce::String writeFailed =
        "Could not write the custom tuning file. No in-memory tuning was replaced.";

    {
        SCOPED_TRACE ("parent folder cannot be created");
        TemporaryFolder folder;
        ASSERT_TRUE (folder.child ("blocker").replaceWithText ("a file where a folder should be"));
        // The would-be parent is an ordinary file, so the folder cannot be created, whatever
        // rights the user running the test has.
        TuningLibrary library (folder.child ("blocker/tunings.json"));

        EXPECT_FALSE (library.save ("Mine", someNotes));
        EXPECT_EQ (library.lastError(), writeFailed);
        EXPECT_EQ (library.presets().size(), 17u);
    }

    {
        SCOPED_TRACE ("write comes up short");
        TemporaryFolder folder;
        const auto file = folder.child ("tunings.json");
        TuningLibrary library (file);
        ASSERT_TRUE (library.save ("First", someNotes));
        const auto before = fileBytes (file);

        bool saved = true;
        {
            // Leaves room for 20 bytes more than the one-entry file. The new name alone has 26
            // characters, so writing both entries must break off partway. The inner scope lifts
            // the limit again before the checks run.
            FileSizeLimit limit ((rlim_t) before.getSize() + 20);
            saved = library.save ("Second, with a longer name", otherNotes);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (library.lastError(), writeFailed);
        // The list must not run ahead of the file: the second tuning shows up in neither.
        ASSERT_EQ (customCount (library), 1);
        EXPECT_EQ (library.presets()[17].name, "First");
        EXPECT_EQ (fileBytes (file), before);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
            << "the temporary file is removed";
    }
}

// Run as a child process by the concurrency test: saves five tunings with its own prefix once the
// start file appears.
TEST (TuningLibraryChild, DISABLED_SavesFiveTunings)
{
    // The DISABLED_ prefix keeps this case out of ordinary runs. If disabled tests are run by
    // hand, the missing variable makes it skip instead of writing to a file nobody named.
    const auto path = environmentValue ("HANDPAN_CHILD_TUNINGS_FILE");

    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child process";

    const auto prefix = environmentValue ("HANDPAN_CHILD_PREFIX");
    // The children wait for one shared file so that their saves overlap; without it, the first
    // might be done before the last has started.
    ASSERT_TRUE (waitForFile (juce::File (environmentValue (startFileVariable)), 20000));

    // Loaded once, before the five saves. Entries that other processes add meanwhile are not in
    // this list, so each save has to take them over from the file or it would erase them.
    TuningLibrary library { juce::File (path) };

    for (int i = 0; i < 5; ++i)
    {
        auto notes = someNotes;
        // Raises a different pad in each round, so the five tunings differ in notes as well as in
        // name. The notes stay well within C1 to C7: in round 2, pad 2 goes from 58 to 59.
        notes[(size_t) i] += 1;
        EXPECT_TRUE (library.save (prefix + " " + juce::String (i), notes)) << library.lastError();
    }
}

TEST (TuningLibraryProcesses, ConcurrentSavesFromSeveralProcessesAllSurvive)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    const auto start = folder.child ("start");
    constexpr int processCount = 4;

    // The callback gives child p its own variables: the same file for each, but a prefix such as
    // "Process 2", so that no child replaces another's entries.
    runChildrenTogether ("TuningLibraryChild.DISABLED_SavesFiveTunings", processCount, start,
                         [&] (int p) -> std::vector<std::pair<const char*, juce::String>>
                         {
                             return { { "HANDPAN_CHILD_TUNINGS_FILE", file.getFullPathName() },
                                      { "HANDPAN_CHILD_PREFIX", "Process " + juce::String (p) } };
                         });

    // The raw file is parsed before a library looks at it, so text garbled by overlapping writes
    // is told apart from entries that got lost.
    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    ASSERT_TRUE (parsed.isArray()) << "the file is a valid JSON list";
    EXPECT_EQ (parsed.size(), processCount * 5);

    TuningLibrary library (file);
    EXPECT_TRUE (library.lastError().isEmpty());
    EXPECT_EQ (customCount (library), processCount * 5);

    // The names run from "Process 0 0" to "Process 3 4". Looking up each one tells which process
    // lost a tuning, which the count of 20 cannot.
    for (int p = 0; p < processCount; ++p)
        for (int i = 0; i < 5; ++i)
            EXPECT_NE (findPreset (library, "Process " + juce::String (p) + " " + juce::String (i)), nullptr)
                << p << " " << i;
}

TEST (TuningLibraryProcesses, HeldLockMakesSaveGiveUpAfterTwoSeconds)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    const auto ready = folder.child ("ready");
    const auto release = folder.child ("release");

    TuningLibrary library (file);
    ASSERT_TRUE (library.save ("Before", someNotes));
    const auto before = fileBytes (file);

    // The lock name is derived from the file path, so the other process uses its own derivation.
    const auto lockName =
        "KelvoHandpanTunings-" + juce::String::toHexString (file.getFullPathName().hashCode64());
    // Instances shut each other out only if they arrive at the same name, so the formula itself is
    // pinned. A changed one would let old and new instances save over each other.
    EXPECT_EQ (TuningLibrary::lockNameFor (file), lockName);

    auto holder = startChildCase (lockHolderCase, { { lockNameVariable, lockName },
                                                    { readyFileVariable, ready.getFullPathName() },
                                                    { releaseFileVariable, release.getFullPathName() } });
    ASSERT_NE (holder, nullptr);
    // The holder creates this file only after it has entered the lock. Saving earlier could win
    // the lock and make the test fail by chance.
    ASSERT_TRUE (waitForFile (ready, 20000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool saved = library.save ("During", otherNotes);
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_FALSE (saved);
    EXPECT_EQ (library.lastError(), "Another instance is saving tunings. Try again.");
    // The bound lies a little under two seconds to allow for timer tolerance. The holder keeps the
    // lock for up to ten seconds, so it does not let go by itself while the save is waiting.
    EXPECT_GE (waitedMs, 1900.0);
    EXPECT_EQ (fileBytes (file), before);
    EXPECT_EQ (customCount (library), 1);

    // Tells the holder to leave the lock. The same library object must then be able to save, so
    // giving up once has no lasting effect.
    ASSERT_TRUE (release.create().wasOk());
    juce::String output;
    EXPECT_TRUE (childSucceeded (*holder, output)) << output;

    EXPECT_TRUE (library.save ("After", otherNotes)) << library.lastError();
    EXPECT_EQ (customCount (library), 2);
}

TEST (TuningLibraryCustomFile, OversizedUnreadableOrLinkedAwayFilesAreRefusedWithTheirPlace)
{
    // Builds a valid list with the names "Pan 0", "Pan 1" and so on. Names and notes are fine, so
    // a refusal can only be about the number of tunings.
    const auto entries = [] (int count)
    {
        juce::String text ("[");
        for (int i = 0; i < count; ++i)
            text << (i > 0 ? ", " : "") << "{ \"name\": \"Pan " << i
                 << "\", \"notes\": [50, 57, 58, 60, 62, 64, 65, 67, 69] }";
        return text + "]";
    };

    const struct
    {
        const char* label;
        // Puts the object under test at the given path. It is a function because the cases need
        // different things there: a file, a folder or a link.
        std::function<void (const juce::File&)> make;
        // Only a part of the sentence, as the full text contains the temporary path. The start and
        // the end are checked separately below.
        const char* message;
    } cases[] = {
        { "one tuning more than allowed",
          [&] (const juce::File& f) { f.replaceWithText (entries (TuningLibrary::maxCustomTunings + 1)); },
          "holds 2001 tunings, more than the 2000 the instrument loads." },
        { "larger than 4 MB",
          [] (const juce::File& f)
          { f.replaceWithText ("[" + juce::String::repeatedString (" ", 4 * 1024 * 1024) + "]"); },
          "is larger than 4 MB" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "is a folder, not a file." },
        { "a link to nothing",
          [] (const juce::File& f) { f.getSiblingFile ("moved/tunings.json").createSymbolicLink (f, true); },
          "is a symbolic link to " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TemporaryFolder folder;
        const auto file = folder.child ("tunings.json");
        c.make (file);
        // A folder or a link to nothing does not exist as a file, so for those there are no bytes
        // to compare. The 4 MB case is an empty list padded with spaces, 4194306 bytes in all:
        // valid JSON that is refused for its size alone.
        const auto before = file.existsAsFile() ? fileBytes (file) : juce::MemoryBlock();

        TuningLibrary library (file);
        EXPECT_TRUE (
            library.lastError().startsWith ("The custom tuning file " + file.getFullPathName() + " "))
            << library.lastError();
        EXPECT_TRUE (library.lastError().contains (c.message)) << library.lastError();
        EXPECT_TRUE (library.lastError().endsWith (" It has been left unchanged."));
        EXPECT_EQ (library.presets().size(), 17u);

        // Were an unreadable file treated as an empty list, this save would replace the user's
        // tunings with a single entry.
        EXPECT_FALSE (library.save ("Fresh", someNotes)) << "a save never replaces what it could not read";
        EXPECT_TRUE (library.lastError().contains (c.message));
        if (file.existsAsFile())
        {
            EXPECT_EQ (fileBytes (file), before);
        }
    }

    // The most tunings allowed load, every name checked against the others.
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    file.replaceWithText (entries (TuningLibrary::maxCustomTunings));
    TuningLibrary full (file);
    EXPECT_TRUE (full.lastError().isEmpty()) << full.lastError();
    EXPECT_EQ (full.presets().size(), 17u + TuningLibrary::maxCustomTunings);
    // The revision stands for the state of the list: a refused save must leave it alone, and a
    // save that goes through must change it even when the number of tunings stays the same.
    const auto revision = full.revision();

    // A full file takes new notes under an existing name, but no further name.
    EXPECT_FALSE (full.save ("One more", someNotes));
    EXPECT_TRUE (full.lastError().contains ("already holds 2000 tunings")) << full.lastError();
    EXPECT_EQ (full.revision(), revision) << "a refused save changes no list";
    // Differs from "Pan 7" only in letter case, so it replaces that entry and the total stays at
    // the limit.
    EXPECT_TRUE (full.save ("pan 7", someNotes)) << full.lastError();
    EXPECT_NE (full.revision(), revision);
    EXPECT_EQ (full.presets().size(), 17u + TuningLibrary::maxCustomTunings);

    // A file the user may not read (the administrator always may: checked as an ordinary user).
    ASSERT_EQ (::chmod (folder.get().getFullPathName().toRawUTF8(), 0755), 0);
    // Mode 0 takes read access away from the owner as well.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    EXPECT_TRUE (asOrdinaryUser (
        [&]
        {
            // Constructed inside the callback because the constructor reads the file, and that has
            // to happen as the ordinary user. The result goes back as a bool, with the library's
            // message printed when it is not the expected one.
            TuningLibrary unreadable (file);
            const auto expected = "The custom tuning file " + file.getFullPathName() +
                                  " cannot be read (Permission denied). It has been left unchanged.";
            if (unreadable.lastError() == expected && unreadable.presets().size() == 17u)
                return true;
            std::cerr << "the library said: " << unreadable.lastError() << "\n";
            return false;
        }));
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
}

TEST (TuningLibrarySave, SavesThroughALinkToItsTarget)
{
    // A tunings file kept with the user's other settings and linked into place.
    TemporaryFolder folder;
    const auto kept = folder.child ("dotfiles/tunings.json");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory());
    ASSERT_TRUE (kept.replaceWithText ("[]"));
    const auto link = folder.child ("Kelvo Handpan/tunings.json");
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_TRUE (kept.createSymbolicLink (link, true));

    TuningLibrary library (link);
    ASSERT_TRUE (library.save ("Evening", someNotes)) << library.lastError();
    // Writing a new file and moving it over the given path would replace the link with an ordinary
    // file and leave the linked one out of date. The save therefore has to work on the target.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), kept);
    EXPECT_TRUE (kept.loadFileAsString().contains ("Evening"));
    // Only the tunings file itself: no temporary file stays behind in the target's folder either.
    EXPECT_EQ (kept.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    EXPECT_EQ (customCount (TuningLibrary (link)), 1);
}

TEST (TuningLibraryCents, EntriesMayCarryNineCentsAndWithoutThemAreEqualTempered)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    file.replaceWithText (R"([ { "name": "Old", "notes": [50, 57, 58, 60, 62, 64, 65, 67, 69] },
                               { "name": "Fine", "notes": [48, 55, 60, 62, 63, 65, 67, 70, 72],
                                 "cents": [25, -12.5, 0, 0, 50, -50, 0, 3.25, 0] } ])");
    TuningLibrary library (file);
    ASSERT_TRUE (library.lastError().isEmpty()) << library.lastError();
    ASSERT_EQ (customCount (library), 2);
    // An entry without cents reads as nine zeros, the same as an equal-tempered tuning.
    EXPECT_EQ (findPreset (library, "Old")->cents, handpan::FieldCents {});
    // Exactly 50 and -50 are accepted. The values used here have exact float forms, so they can be
    // compared for equality.
    EXPECT_EQ (findPreset (library, "Fine")->cents,
               (handpan::FieldCents { 25.0f, -12.5f, 0, 0, 50.0f, -50.0f, 0, 3.25f, 0 }));

    // Cents that are not nine numbers within half a semitone make the entry invalid.
    for (const char* cents : { "[1, 2]", "[0, 0, 0, 0, 0, 0, 0, 0, 50.5]", "[0, 0, 0, 0, 0, 0, 0, 0, \"5\"]",
                               "\"25\"", "[0, 0, 0, 0, 0, 0, 0, 0, -51]" })
    {
        SCOPED_TRACE (cents);
        // The name and notes are valid in each round, which leaves the cents as the only reason to
        // refuse the entry: the wrong count, 50.5 or -51 beyond the limit, text in place of a
        // number, or no list at all.
        file.replaceWithText (
            juce::String (R"([ { "name": "Bad", "notes": [48, 55, 60, 62, 63, 65, 67, 70, 72], "cents": )") +
            cents + " } ]");
        TuningLibrary bad (file);
        EXPECT_EQ (bad.lastError(),
                   "The custom tuning file contains an invalid entry. It has been left unchanged.");
        EXPECT_EQ (customCount (bad), 0);
    }
}

TEST (TuningLibraryCents, OldFileLoadsUnchangedAndIsWrittenBackReadableByOldVersions)
{
    TemporaryFolder folder;
    const auto file = folder.child ("tunings.json");
    {
        // A file as versions without fine tuning write it.
        TuningLibrary old (file);
        ASSERT_TRUE (old.save ("Old one", someNotes));
        ASSERT_TRUE (old.save ("Old two", otherNotes));
    }
    const auto oldText = file.loadFileAsString();

    TuningLibrary library (file);
    ASSERT_EQ (customCount (library), 2);
    EXPECT_EQ (findPreset (library, "Old one")->notes, someNotes);
    EXPECT_EQ (findPreset (library, "Old two")->cents, handpan::FieldCents {});

    // Saving an equal-tempered tuning writes the list exactly as before.
    ASSERT_TRUE (library.save ("Old two", otherNotes));
    // Compares the entire text, so an added key, a moved entry or a different number format would
    // show. Saving "Old two" with the same notes replaces it in place.
    EXPECT_EQ (file.loadFileAsString(), oldText);

    // A fine-tuned entry adds "cents" and nothing else: "name" and whole "notes" (the nearest
    // notes) are what an older reader reads, and it ignores keys it does not know.
    ASSERT_TRUE (library.save ("Fine", someNotes, { 20.0f, 0, 0, 0, 0, 0, 0, 0, -33.333f }));
    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    ASSERT_EQ (parsed.size(), 3);
    // A new name is appended, so the fine-tuned entry comes after the two old ones.
    const auto& fine = parsed[2];
    EXPECT_EQ (fine.getDynamicObject()->getProperties().size(), 3);
    EXPECT_EQ (fine["name"].toString(), "Fine");
    for (int pad = 0; pad < handpan::padCount; ++pad)
        EXPECT_TRUE (fine["notes"][pad].isInt()) << pad;
    // The float nearest to -33.333 is off by about 2e-7, more than this tolerance. The value must
    // therefore be rounded to a short decimal before it is written, not simply widened to a
    // double.
    EXPECT_NEAR ((double) fine["cents"][8], -33.333, 1e-9);
    // Adding a fine-tuned entry rewrites the file, yet the equal-tempered ones beside it must not
    // gain a row of zero cents.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE (parsed[i].getDynamicObject()->hasProperty ("cents")) << i;

    TuningLibrary reread (file);
    EXPECT_TRUE (reread.lastError().isEmpty());
    EXPECT_NEAR (findPreset (reread, "Fine")->cents[0], 20.0f, 1e-4f);
}
