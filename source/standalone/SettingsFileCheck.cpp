#include "standalone/SettingsFileCheck.h"
#include "core/XmlTextChecks.h"

namespace handpan
{
namespace
{
// The framework's binary settings formats: "PROP" and the gzip-compressed "CPRP".
constexpr int binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
constexpr int compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

/** A value as the framework will read it: safe when it is well-formed text nesting no deeper than
    the limit (values holding XML are parsed again when asked for). */
bool safeText (const char* bytes, size_t length)
{
    return isStrictUtf8 (bytes, length) && xmlSafeToParse (juce::String::fromUTF8 (bytes, (int) length));
}

/** One zero-terminated string of a binary settings file, as the framework's readString reads it. */
bool readBinaryString (juce::InputStream& in, juce::MemoryBlock& text)
{
    text.reset();
    juce::MemoryOutputStream out (text, false);

    while (!in.isExhausted())
    {
        const auto c = in.readByte();
        if (c == 0)
            return true;
        out.writeByte (c);
        if ((juce::int64) out.getDataSize() > maxSettingsFileBytes)
            return false;
    }
    return true;
}

bool safeBinaryValues (juce::InputStream& in)
{
    auto numValues = in.readInt();
    juce::int64 total = 0;
    juce::MemoryBlock text;

    while (--numValues >= 0 && !in.isExhausted())
    {
        for (int part = 0; part < 2; ++part) // the key, then the value
        {
            if (!readBinaryString (in, text) ||
                !safeText (static_cast<const char*> (text.getData()), text.getSize()))
                return false;
            total += (juce::int64) text.getSize();
            if (total > maxSettingsFileBytes)
                return false;
        }
    }
    return true;
}

bool safeXmlValues (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    const bool utf16 = size >= 2 && ((juce::uint8) bytes[0] == 0xff || (juce::uint8) bytes[0] == 0xfe);

    if (!utf16 && !isStrictUtf8 (bytes, size))
        return false;

    // The framework turns a file into text this way (UTF-16 when it starts with that mark).
    const auto text = juce::String::createStringFromData (bytes, (int) size);
    if (!xmlSafeToParse (text))
        return false;

    // A value written as an attribute is parsed as XML again when the application asks for it.
    if (auto document = juce::parseXML (text))
        for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
        {
            if (!xmlSafeToParse (value->getStringAttribute ("val")))
                return false;
        }
    return true;
}

bool safeToRead (const juce::File& file)
{
    if (file.getSize() > maxSettingsFileBytes)
        return false;

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return true; // unreadable: the framework cannot read it either and starts afresh

    if (data.getSize() >= 4)
    {
        const auto magic = (int) juce::ByteOrder::littleEndianInt (data.getData());
        juce::MemoryInputStream in (data, false);
        in.readInt();

        if (magic == binaryMagic)
            return safeBinaryValues (in);

        if (magic == compressedMagic)
        {
            juce::GZIPDecompressorInputStream unzipped (in);
            return safeBinaryValues (unzipped);
        }
    }
    return safeXmlValues (data);
}
} // namespace

SettingsFileCheck setAsideUnsafeSettings (const juce::File& settingsFile)
{
    SettingsFileCheck result;
    if (!settingsFile.existsAsFile() || safeToRead (settingsFile))
        return result;

    result.setAside = true;
    const auto aside =
        settingsFile.getSiblingFile (settingsFile.getFileName() + ".refused").getNonexistentSibling (false);
    if (settingsFile.moveFileTo (aside))
    {
        result.movedTo = aside;
        result.message = "The settings file " + settingsFile.getFullPathName() +
                         " is damaged (malformed or too deeply nested, or too large) and was moved to " +
                         aside.getFullPathName() + ". Kelvo Handpan starts with its default settings.";
    }
    else
    {
        result.message =
            "The settings file " + settingsFile.getFullPathName() +
            " is damaged (malformed or too deeply nested, or too large) and could not be moved "
            "aside. Kelvo Handpan starts with its default settings and keeps them only until it quits.";
    }
    return result;
}
} // namespace handpan
