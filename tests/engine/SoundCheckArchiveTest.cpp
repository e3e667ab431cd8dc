// The shipped archive is the sound-set generator's output, and its manifest describes it exactly.

#include "SoundArchive.h"
#include "core/Pads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#if __has_include("SampleData.h")
#include "SampleData.h"

namespace
{
// These tests hold the zip embedded in the binary against a fresh run of the generator, against
// its own manifest and, for the hash they rely on, against known digests. One static block of the
// embedded bytes serves the archive tests. Raw local headers give the compression methods, while
// JUCE's zip reader gives the contents. The manifest test goes from each listed take to its tiers,
// then to the zip entry and the decoded FLAC, counting as it goes, so its closing totals depend on
// the whole loop having run.
const juce::MemoryBlock& shippedArchive()
{
    static const juce::MemoryBlock bytes (SampleData::handpan_zip, (size_t) SampleData::handpan_zipSize);
    return bytes;
}

struct LocalEntry
{
    // Starts at -1 because 0 already means "stored", the value the manifest test demands.
    int method = -1;
    // The size the data takes up inside the zip, which equals the file's real size only for a
    // stored entry.
    juce::int64 size = 0;
};

/** Walks the archive's local file headers: the name and compression method of every entry. */
std::map<juce::String, LocalEntry> localEntries (const juce::MemoryBlock& zip)
{
    std::map<juce::String, LocalEntry> entries;
    const auto* bytes = static_cast<const char*> (zip.getData());
    size_t position = 0;

    // A local header has 30 fixed bytes, and checking that they fit comes first so the signature
    // is not read past the end. The walk stops at the first other signature, normally the central
    // directory.
    while (position + 30 <= zip.getSize() &&
           juce::ByteOrder::littleEndianInt (bytes + position) == 0x04034b50)
    {
        const auto method = juce::ByteOrder::littleEndianShort (bytes + position + 8);
        // Offset 18 is the compressed size, the number of bytes to skip. A zip that leaves it zero
        // and writes sizes after the data would end the walk early, and the entry count in the
        // manifest test would then differ.
        const auto size = juce::ByteOrder::littleEndianInt (bytes + position + 18);
        const auto nameLength = juce::ByteOrder::littleEndianShort (bytes + position + 26);
        const auto extraLength = juce::ByteOrder::littleEndianShort (bytes + position + 28);
        const auto name = juce::String::fromUTF8 (bytes + position + 30, nameLength);
        // A repeated name overwrites the earlier entry, so duplicates also show up as a lower
        // count than the zip's own.
        entries[name] = { method, size };
        // For "manifest.json" with no extra field and 500 bytes of data, the next header lies 30 +
        // 13 + 0 + 500 = 543 bytes on.
        position += 30 + nameLength + extraLength + size;
    }

    return entries;
}

TEST (SoundCheckArchive, GeneratorReproducesTheShippedArchiveByteForByte)
{
    const auto generated = handpan::soundset::buildSoundSetArchive();
    const auto& shipped = shippedArchive();

    EXPECT_EQ (generated.getSize(), shipped.getSize());
    EXPECT_EQ (handpan::soundset::sha256Hex (generated.getData(), generated.getSize()),
               handpan::soundset::sha256Hex (shipped.getData(), shipped.getSize()))
        << "source/resources/handpan.zip is not the generator's output: build the regenerate-soundset target";
}

TEST (SoundCheckArchive, ManifestListsEveryTakeWithItsRealSizeAndDigest)
{
    const auto& shipped = shippedArchive();
    // The stream reads the static block in place, and the zip only refers to the stream, so the
    // stream must be declared first and outlive it.
    juce::MemoryInputStream stream (shipped, false);
    juce::ZipFile zip (stream);

    const auto manifestIndex = zip.getIndexOfFileName ("manifest.json");
    ASSERT_GE (manifestIndex, 0);
    std::unique_ptr<juce::InputStream> manifestStream (zip.createStreamForEntry (manifestIndex));
    const auto manifest = juce::JSON::parse (manifestStream->readEntireStreamAsString());
    ASSERT_TRUE (manifest.isArray());

    const auto stored = localEntries (shipped);
    // The count from the local headers must agree with the count from the central directory,
    // otherwise the method check below would miss entries.
    EXPECT_EQ ((int) stored.size(), zip.getNumEntries());

    for (const auto& [name, entry] : stored)
        EXPECT_EQ (entry.method, 0) << name << " must be stored uncompressed";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Indexed by pad, so the order must match that of originalNotes.
    constexpr std::array<const char*, 9> names { "A3", "D4", "E4", "F4", "G4", "A4", "Bb4", "C5", "D5" };
    const juce::StringArray techniques {
        "tone", "slap", "ghost", "muted", "harmonic", "thumb", "knock", "gu"
    };
    // Keys look like "D4" for tones and "D4_slap" for techniques. Incrementing before use makes
    // each key's first file number 01.
    std::map<juce::String, int> takesOf; // per field and technique
    int previousPad = 0, files = 0;

    for (const auto& element : *manifest.getArray())
    {
        const auto note = (int) element["note"];
        const auto file = element["file"].toString();
        const auto technique = element["technique"].toString();
        SCOPED_TRACE (file.toStdString());

        // A whole number written without a decimal point parses as an integer and fails here.
        ASSERT_TRUE (element["strength"].isDouble()) << "every take states its strike strength";
        EXPECT_GT ((double) element["strength"], 0.0);
        EXPECT_LE ((double) element["strength"], 1.0);
        ASSERT_TRUE (techniques.contains (technique)) << "every take states how it was struck";

        const auto pad = (int) std::distance (
            handpan::originalNotes.begin(),
            std::find (handpan::originalNotes.begin(), handpan::originalNotes.end(), note));
        // An unlisted note makes the search return the end position, so this must stop the test
        // before pad indexes the names.
        ASSERT_LT (pad, handpan::padCount);
        ASSERT_GE (pad, previousPad) << "takes are grouped by note, in pad order";
        previousPad = pad;

        if (technique == "gu")
        {
            EXPECT_EQ (note, 57) << "the Gu is listed with the Ding";
            EXPECT_EQ (file, "samples/Gu_" + juce::String (++takesOf["gu"]).paddedLeft ('0', 2) + ".flac");
        }
        else
        {
            // The second slap on D4 must be called "samples/D4_slap_02.flac".
            const auto key =
                juce::String (names[(size_t) pad]) + (technique == "tone" ? "" : "_" + technique);
            EXPECT_EQ (file,
                       "samples/" + key + "_" + juce::String (++takesOf[key]).paddedLeft ('0', 2) + ".flac");
        }

        // The take's tiers follow each other from frame 0 to its length, each in its own 16-bit
        // file at its own rate holding exactly its frames and their margins.
        const auto length = (int) element["length"];
        ASSERT_GT (length, 0);
        ASSERT_GT ((double) element["scale"], 0.0);
        const auto* tiers = element["tiers"].getArray();
        ASSERT_NE (tiers, nullptr);
        ASSERT_GE (tiers->size(), 1);
        ASSERT_LE (tiers->size(), 3);
        // The take's own file, size and digest repeat those of its first tier. With the naming
        // rule below, this forces that tier to have shift 0.
        EXPECT_EQ ((*tiers)[0]["file"].toString(), file);
        EXPECT_EQ ((*tiers)[0]["bytes"], element["bytes"]);
        EXPECT_EQ ((*tiers)[0]["sha256"], element["sha256"]);
        int from = 0, previousShift = -1;
        for (const auto& tier : *tiers)
        {
            const auto shift = (int) tier["shift"];
            const auto until = (int) tier["until"];
            const auto tierFile = tier["file"].toString();
            EXPECT_GT (shift, previousShift);
            EXPECT_EQ ((int) tier["from"], from);
            // A boundary on a multiple of 4 divides without remainder at shifts up to 2.
            EXPECT_EQ (from % 4, 0);
            EXPECT_GT (until, from);
            // At shift 1 the rate is 44100 >> 1 = 22050, so "A3_01.flac" becomes
            // "A3_01_22050.flac".
            EXPECT_EQ (tierFile, shift == 0 ? file
                                            : file.upToLastOccurrenceOf (".flac", false, false) + "_" +
                                                  juce::String (44100 >> shift) + ".flac");
            previousShift = shift;
            from = until;
            ++files;

            const auto index = zip.getIndexOfFileName (tierFile);
            ASSERT_GE (index, 0);
            juce::MemoryBlock bytes;
            std::unique_ptr<juce::InputStream> (zip.createStreamForEntry (index))
                ->readIntoMemoryBlock (bytes);

            EXPECT_EQ ((juce::int64) tier["bytes"], (juce::int64) bytes.getSize());
            EXPECT_EQ (tier["sha256"].toString(),
                       handpan::soundset::sha256Hex (bytes.getData(), bytes.getSize()));

            // The reader decodes straight from the block, which is declared earlier and so
            // outlives it.
            std::unique_ptr<juce::AudioFormatReader> reader (
                formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->getFormatName(), juce::String ("FLAC file"));
            EXPECT_EQ (reader->numChannels, 2u);
            EXPECT_EQ (reader->bitsPerSample, 16u);
            EXPECT_EQ (reader->sampleRate, 44100.0 / (1 << shift));
            const int step = 1 << shift;
            // The end rounds up so a partial last step keeps its frame. From 4000 until 10001 at
            // shift 1 gives 5001 - 2000 = 3001 frames, plus 24 of margin, 3025 in all.
            EXPECT_EQ (reader->lengthInSamples,
                       (until + step - 1) / step - (int) tier["from"] / step + 8 + 16);
        }
        EXPECT_EQ (from, length);
    }

    // Nine tones per field (three layers of three), the techniques in their layers and the Gu.
    const std::map<juce::String, int> expected { { "", 9 },       { "_slap", 4 },     { "_ghost", 3 },
                                                 { "_muted", 4 }, { "_harmonic", 2 }, { "_thumb", 2 },
                                                 { "_knock", 4 } };

    // Looking up a missing key yields 0, so an absent technique fails as a wrong count.
    for (const auto* name : names)
        for (const auto& [suffix, count] : expected)
            EXPECT_EQ (takesOf[name + suffix], count) << name << suffix;

    EXPECT_EQ (takesOf["gu"], 4);
    // The counts per field add up to 28, which makes 256 takes with the four of the Gu.
    EXPECT_EQ (manifest.size(), 9 * 28 + 4);
    // An entry that no tier names, or a file named by two tiers, breaks this equality.
    EXPECT_EQ (zip.getNumEntries(), files + 2) << "the manifest, the README and the tiers' files";
}

// The other tests compare digests made by this same function, so only fixed outside values can
// show that it computes real SHA-256.
TEST (SoundCheckArchive, Sha256MatchesKnownDigests)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };

    // Standard test vectors, including the two-block padding boundary (56 bytes).
    const Case cases[] {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    };

    // The length from strlen leaves out the terminating zero, which would change the digest.
    for (const auto& c : cases)
        EXPECT_EQ (handpan::soundset::sha256Hex (c.text, std::strlen (c.text)), juce::String (c.digest))
            << c.text;
}
} // namespace
#endif
