/*
 * Writes settings files of several kinds and checks what setAsideUnsafeSettings does with each. A
 * refused file has to move to a sibling name with its bytes unchanged and a message naming both
 * paths, after which the framework finds no settings at the old path. An accepted file has to stay
 * as it is. Comparing the bytes read before and after the call carries both halves.
 */
#include "standalone/SettingsFileCheck.h"
#include "support/FileTestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace handpan::test
{
namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** A settings file as the framework writes it, with the given values. */
void writeSettings (const juce::File& file, const juce::StringPairArray& values, int format)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = (juce::PropertiesFile::StorageFormat) format;
    juce::PropertiesFile settings (file, options);
    for (const auto& key : values.getAllKeys())
        settings.setValue (key, values[key]);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE (settings.save());
}
} // namespace

TEST (SettingsFileCheck, DamagedFilesAreMovedAsideWithAMessageAndKeptWhole)
{
    const auto deep = juce::String::repeatedString ("<a>", 40000);
    // One hundred levels, each closed again, so it is well-formed XML of 700 characters and its
    // depth is the only thing to refuse.
    const auto deepValue =
        juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100);

    const struct
    {
        const char* label;
        // The lambdas that capture by reference use deep and deepValue, which have to outlive this
        // table.
        std::function<void (const juce::File&)> write;
    } cases[] = {
        { "40,000 levels of XML", [&] (const juce::File& f) { f.replaceWithText ("<PROPERTIES>" + deep); } },
        { "a processing instruction inside an element", [] (const juce::File& f)
          { f.replaceWithText ("<PROPERTIES><VALUE name=\"a\"><?>x</VALUE></PROPERTIES>"); } },
        { "a value holding deep XML, as an attribute",
          [&] (const juce::File& f)
          {
              // Writing through XmlElement escapes the angle brackets, so the outer document is
              // only two levels deep and the hundred levels appear once the value itself is
              // parsed.
              juce::XmlElement root ("PROPERTIES");
              auto* value = root.createNewChildElement ("VALUE");
              value->setAttribute ("name", "audioSetup");
              value->setAttribute ("val", deepValue);
              root.writeTo (f);
          } },
        { "a deep value in the binary format",
          [&] (const juce::File& f)
          {
              writeSettings (
                  f,
                  [&]
                  {
                      juce::StringPairArray v;
                      v.set ("audioSetup", deepValue);
                      return v;
                  }(),
                  juce::PropertiesFile::storeAsBinary);
          } },
        { "a deep value in the compressed format",
          [&] (const juce::File& f)
          {
              writeSettings (
                  f,
                  [&]
                  {
                      juce::StringPairArray v;
                      v.set ("audioSetup", deepValue);
                      return v;
                  }(),
                  juce::PropertiesFile::storeAsCompressedBinary);
          } },
        { "over-long UTF-8",
          [] (const juce::File& f)
          {
              // The bytes C1 A1 are a two-byte form of the letter a: the payload bits 00001 and
              // 100001 join to 0x61, which UTF-8 allows only as one byte. replaceWithData keeps
              // them exactly as written.
              const char* text = "<PROPERTIES \xc1\xa1=\"1\"/>";
              f.replaceWithData (text, std::strlen (text));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new folder for each case keeps the .refused name free, which the check of movedTo
        // below relies on.
        TemporaryFolder folder;
        const auto file = folder.child ("Kelvo Handpan.settings");
        c.write (file);
        const auto before = bytesOf (file);

        const auto check = setAsideUnsafeSettings (file);
        EXPECT_TRUE (check.setAside);
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (check.movedTo, folder.child ("Kelvo Handpan.settings.refused"));
        EXPECT_EQ (bytesOf (check.movedTo), before);
        EXPECT_TRUE (check.message.contains (file.getFullPathName()));
        EXPECT_TRUE (check.message.contains (check.movedTo.getFullPathName()));

        // The framework now starts from an empty file, as on a fresh computer.
        juce::PropertiesFile settings (file, {});
        EXPECT_TRUE (settings.getAllProperties().size() == 0);
    }
}

TEST (SettingsFileCheck, HealthyAbsentAndRepeatedFilesAreHandledInPlace)
{
    TemporaryFolder folder;
    const auto file = folder.child ("Kelvo Handpan.settings");
    EXPECT_FALSE (setAsideUnsafeSettings (file).setAside) << "no file yet";

    juce::StringPairArray values;
    values.set ("editorWidth", "1000");
    // One level of XML inside a value is accepted, so nested markup alone is no reason to refuse a
    // file.
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"Silent output\"/>");
    for (const auto format : { juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary,
                               juce::PropertiesFile::storeAsCompressedBinary })
    {
        writeSettings (file, values, format);
        const auto before = bytesOf (file);
        const auto check = setAsideUnsafeSettings (file);
        EXPECT_FALSE (check.setAside) << format;
        EXPECT_TRUE (check.message.isEmpty());
        EXPECT_EQ (bytesOf (file), before);
    }

    // A second damaged file does not replace the first one set aside.
    file.replaceWithText (juce::String::repeatedString ("<a>", 100));
    // The move leaves the path empty, so the next write creates a new file there. The different
    // tags tell the two apart afterwards.
    const auto first = setAsideUnsafeSettings (file).movedTo;
    file.replaceWithText (juce::String::repeatedString ("<b>", 100));
    const auto second = setAsideUnsafeSettings (file).movedTo;
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.loadFileAsString().startsWith ("<b>"));
}
} // namespace handpan::test
