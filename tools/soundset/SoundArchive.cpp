/*
 * Builds the sound set as one zip archive in memory. One task per field renders the takes, splits
 * them into tiers and encodes each tier as FLAC; the results are gathered in field order,
 * described by a JSON manifest and a README, and stored uncompressed. The manifest's names, sizes
 * and digests come from the same entries that go into the zip, so it has to be made before their
 * data is moved out. An encoding that fails gives an empty block, and that makes the whole archive
 * empty.
 */
#include "SoundArchive.h"

#include "SoundModel.h"
#include "TakeTiers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <future>
#include <map>

namespace handpan::soundset
{
namespace
{
// Computes a SHA-256 digest in steps: add() may be called repeatedly, then hexDigest() once. The
// digest pads the message through add() and so changes the state, which leaves the object unfit
// for further use.
class Sha256
{
public:
    // Collects bytes until a block of 64 is full and then mixes it in, so how the data is divided
    // between calls does not affect the digest.
    void add (const std::uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            block[blockUsed++] = data[i];

            if (blockUsed == 64)
            {
                compress();
                blockUsed = 0;
            }
        }

        totalBytes += size;
    }

    juce::String hexDigest()
    {
        // Taken before the padding, because add() counts the padding bytes as well and the digest
        // needs the length of the message alone.
        const auto totalBits = totalBytes * 8;
        const std::uint8_t one = 0x80, zero = 0;
        add (&one, 1);

        // Leaves exactly 8 bytes of the block for the length. A message of 3 bytes gets the
        // marker, 52 zeros and the length, 64 in all; one of 60 bytes fills its block with zeros
        // first and is padded on into a second.
        while (blockUsed != 56)
            add (&zero, 1);

        // The length goes in with its highest byte first; the last of the 8 bytes completes the
        // block and so triggers the final compress().
        for (int shift = 56; shift >= 0; shift -= 8)
        {
            const auto byte = (std::uint8_t) (totalBits >> shift);
            add (&byte, 1);
        }

        juce::String hex;

        // toHexString() drops leading zeros, so each word is padded back to 8 digits: 0xabcd
        // becomes "0000abcd". The digest is 64 characters long.
        for (auto word : state)
            hex << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8);

        return hex;
    }

private:
    // n has to lie between 1 and 31, since a shift by 32 is undefined; the calls below use 2 to
    // 25.
    static std::uint32_t rotateRight (std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    // Mixes the full block into the state. It leaves blockUsed alone; add() resets it.
    void compress()
    {
        static constexpr std::array<std::uint32_t, 64> k {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
        };

        std::array<std::uint32_t, 64> w {};

        // Puts the words together byte by byte, highest first, so the result does not depend on
        // the machine's byte order: 01 02 03 04 becomes 0x01020304.
        for (size_t i = 0; i < 16; ++i)
            w[i] = (std::uint32_t) block[i * 4] << 24 | (std::uint32_t) block[i * 4 + 1] << 16 |
                   (std::uint32_t) block[i * 4 + 2] << 8 | (std::uint32_t) block[i * 4 + 3];

        // Each further word is made from words up to 16 places back, so they have to be computed
        // in rising order.
        for (size_t i = 16; i < 64; ++i)
        {
            const auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
            const auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }

        auto a = state[0], b = state[1], c = state[2], d = state[3];
        auto e = state[4], f = state[5], g = state[6], h = state[7];

        for (size_t i = 0; i < 64; ++i)
        {
            const auto s1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
            const auto choice = (e & f) ^ (~e & g);
            const auto t1 = h + s1 + choice + k[i] + w[i];
            const auto s0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
            const auto majority = (a & b) ^ (a & c) ^ (b & c);
            const auto t2 = s0 + majority;
            // The values move along by one place, and from the end, so each is read before it is
            // overwritten; t1 and t2 were formed from the old ones.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }

        // Added to the state rather than replacing it, which chains the blocks together. The
        // unsigned sums are meant to wrap at 32 bits.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }

    std::array<std::uint32_t, 8> state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    std::array<std::uint8_t, 64> block {};
    size_t blockUsed = 0;
    std::uint64_t totalBytes = 0;
};

// The checksum a zip entry carries for its data. Empty data gives 0, as the start value and the
// final inversion cancel out.
std::uint32_t crc32 (const juce::MemoryBlock& data)
{
    // Built on the first call and shared afterwards; it holds the effect of each possible byte, so
    // the loop below needs one lookup per byte instead of eight bit steps.
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t {};

        for (std::uint32_t i = 0; i < 256; ++i)
        {
            auto c = i;

            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;

            t[i] = c;
        }

        return t;
    }();

    std::uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());

    for (size_t i = 0; i < data.getSize(); ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);

    return crc ^ 0xFFFFFFFFu;
}

// 1980-01-01 00:00:00, the first time a zip entry can carry.
constexpr std::uint16_t dosTime = 0;
// The year since 1980 starts at bit 9, the month at bit 5 and the day at bit 0, which makes 33
// here. A fixed date keeps the archive's bytes independent of when it is built.
constexpr std::uint16_t dosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t versionNeeded = 10; // stored entries, no extensions

/** One tier's file and the stretch of its take it holds. */
struct TierEntry
{
    ArchiveEntry entry;
    // "from" and "until" count frames of the whole take at the full rate, not frames of this
    // tier's file.
    int shift = 0, from = 0, until = 0;
};

/** What the manifest says of each take, and its tiers' files (the first at the full rate). */
struct TakeListing
{
    int note = 0;
    double strength = 0.0;
    Technique technique = Technique::tone;
    int length = 0;
    float scale = 0.0f;
    // Must hold at least one tier: the manifest takes the take's own file from the front.
    std::vector<TierEntry> tiers;
};

/** A float written with the digits that read back as the same float. */
juce::String exactFloat (float value)
{
    char text[32];
    // Nine significant digits tell any two floats apart: 0.1f is written as 0.100000001. The
    // longest such text, with sign and exponent, fits well into the buffer.
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

// Gives the keys without braces, so they can be placed in a take's object as well as in a tier's.
// Size and digest are those of the encoded file, not of the samples.
juce::String fileKeys (const ArchiveEntry& file)
{
    return "\"file\": \"" + file.name + "\", \"bytes\": " + juce::String ((juce::int64) file.data.getSize()) +
           ", \"sha256\": \"" + sha256Hex (file.data.getData(), file.data.getSize()) + "\"";
}

// Puts the JSON together by hand and without escaping, so file and technique names must not
// contain quotes or backslashes.
juce::String manifestJson (const std::vector<TakeListing>& listings)
{
    juce::String json ("[\n");

    for (size_t i = 0; i < listings.size(); ++i)
    {
        const auto& take = listings[i];
        json << "  { \"note\": " << take.note << ", \"technique\": \"" << techniqueName (take.technique)
             << "\", \"strength\": " << juce::String (take.strength, 3) << ", "
             << fileKeys (take.tiers.front().entry) << ", \"length\": " << take.length
             << ", \"scale\": " << exactFloat (take.scale) << ",\n    \"tiers\": [";

        for (size_t t = 0; t < take.tiers.size(); ++t)
        {
            const auto& tier = take.tiers[t];
            // The separator goes before each tier but the first, and further down after each take
            // but the last, because JSON allows no trailing comma.
            json << (t == 0 ? " " : ",\n               ") << "{ \"shift\": " << tier.shift
                 << ", \"from\": " << tier.from << ", \"until\": " << tier.until << ", "
                 << fileKeys (tier.entry) << " }";
        }

        json << " ] }" << (i + 1 < listings.size() ? ",\n" : "\n");
    }

    return json + "]\n";
}

// Counts, layers and some levels come from the constants, but field names, rates and the
// description of the sound are typed text and need changing by hand along with the model.
juce::String readmeText()
{
    juce::String layers;

    for (auto layer : strengthLayers)
        layers << (layers.isEmpty() ? "" : ", ") << juce::String (layer, 1);

    juce::String text;
    text << "Kelvo Handpan sound set (generator version " << generatorVersion << ")\n\n"
         << "One D-minor pan, nine fields (A3 Ding; D4 E4 F4 G4 A4 Bb4 C5 D5), "
         << takesPerField * (int) fieldVoices.size() << " strikes: per field " << (int) strengthLayers.size()
         << " strength layers (" << layers << ") of " << alternatesPerLayer << " alternates.\n"
         << "Synthesised from a modal model: tuned 1:2:3 partials as split mode pairs with gently\n"
         << "falling decays, the field's and the shell skirt's upper modes (20 to 40 dB under the note,\n"
         << "shorter the higher they lie), brief inharmonic attack modes and a finger pat with a\n"
         << "skin click reaching 16 kHz, all following the strike. No cavity tone: the instrument adds\n"
         << "the shell's resonance itself. Two virtual microphones; stereo, 16 bit FLAC.\n"
         << "Every tone take rings until it is " << (int) endBelowPeakDb << " dB below its peak.\n\n"
         << "Other playing techniques on every field, at the tone's gain (a ghost is as soft as it\n"
         << "sounds): slap, ghost, muted, harmonic, thumb and knock, each ending 60 dB below its peak;\n"
         << "and the Gu, the bottom port's cavity tone struck with the palm (listed with the Ding's\n"
         << "note, 57).\n"
         << "manifest.json gives each take's note, technique and the strike strength (0 to 1) it was\n"
         << "played with, its length in frames at 44100 Hz and the scale of its 16-bit steps.\n\n"
         << "A take is kept in up to three tiers, each its own file, listed under \"tiers\": the\n"
         << "attack at 44100 Hz, then, once the content above 4.96 kHz has fallen " << (int) -tierFloorDb
         << " dB under the\n"
         << "take's peak, 22050 Hz (\"shift\": 1), and once the content above 2.48 kHz has too,\n"
         << "11025 Hz (\"shift\": 2). A tier holds every 2^shift-th frame of the take, band-limited\n"
         << "to a quarter of its own rate; it stands for take frames \"from\" to \"until\", and its file\n"
         << "starts " << tierFramesBefore << " tier frames before the one at \"from\" and holds "
         << tierFramesAfter << " from the one at\n"
         << "\"until\" on (zeros beyond the take's ends). \"file\", \"bytes\" and \"sha256\" describe the\n"
         << "first tier.\n";
    return text;
}
} // namespace

juce::String sha256Hex (const void* data, size_t size)
{
    Sha256 hash;
    hash.add (static_cast<const std::uint8_t*> (data), size);
    return hash.hexDigest();
}

// Takes interleaved stereo, left before right, so a frame is two values. An empty block means that
// the encoding failed, which buildSoundSetArchive() checks for.
juce::MemoryBlock encodeFlac16 (const std::vector<std::int16_t>& frames, double rate)
{
    juce::MemoryBlock encoded;
    juce::FlacAudioFormat flac;
    const auto count = (int) (frames.size() / 2);
    std::vector<int> left ((size_t) count), right ((size_t) count);

    // Left-justified, as the writer expects: it keeps the top 16 bits, so every step survives.
    for (int i = 0; i < count; ++i)
    {
        // Multiplied rather than shifted, as values may be negative. The whole range fits an int:
        // -32768 becomes exactly the lowest one, 32767 becomes 2147418112.
        left[(size_t) i] = (int) frames[(size_t) (2 * i)] * 65536;
        right[(size_t) i] = (int) frames[(size_t) (2 * i + 1)] * 65536;
    }

    {
        // The writer owns the stream and completes the file when it is destroyed. This inner scope
        // makes that happen before "encoded" is returned; otherwise its end could be missing.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (encoded, false), rate, 2, 16, {}, 8));
        // JUCE expects the list of channels to end with a null pointer.
        const int* channels[] = { left.data(), right.data(), nullptr };

        if (writer == nullptr || !writer->write (channels, count))
            return {};
    }

    return encoded;
}

// Writes each entry's header and data to "out" and collects a matching record in "directory",
// which follows after the last entry. The streams write integers with the lowest byte first, as
// the zip format wants.
juce::MemoryBlock writeStoredZip (const std::vector<ArchiveEntry>& entries)
{
    juce::MemoryOutputStream out, directory;

    for (const auto& entry : entries)
    {
        // Taken before the header is written: the directory record has to point to the start of
        // the entry.
        const auto offset = (int) out.getPosition();
        const auto crc = crc32 (entry.data);
        const auto size = (int) entry.data.getSize();
        const auto name = entry.name.toRawUTF8();
        // Counts bytes and not characters, because the name is written as UTF-8 and readers use
        // this length to find the data behind it.
        const auto nameLength = (short) entry.name.getNumBytesAsUTF8();

        out.writeInt (0x04034b50);
        out.writeShort ((short) versionNeeded);
        out.writeShort (0); // flags
        out.writeShort (0); // stored
        out.writeShort ((short) dosTime);
        out.writeShort ((short) dosDate);
        out.writeInt ((int) crc);
        // Written twice, as the packed and the unpacked size, which are equal for a stored entry.
        out.writeInt (size);
        out.writeInt (size);
        out.writeShort (nameLength);
        out.writeShort (0); // extra field
        out.write (name, (size_t) nameLength);
        out.write (entry.data.getData(), entry.data.getSize());

        directory.writeInt (0x02014b50);
        directory.writeShort ((short) versionNeeded); // made by: MS-DOS attributes
        directory.writeShort ((short) versionNeeded);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort ((short) dosTime);
        directory.writeShort ((short) dosDate);
        directory.writeInt ((int) crc);
        directory.writeInt (size);
        directory.writeInt (size);
        directory.writeShort (nameLength);
        directory.writeShort (0); // extra field
        directory.writeShort (0); // comment
        directory.writeShort (0); // disk
        directory.writeShort (0); // internal attributes
        directory.writeInt (0);   // external attributes
        directory.writeInt (offset);
        directory.write (name, (size_t) nameLength);
    }

    // Taken before the directory is appended, since readers find the directory through this
    // position.
    const auto directoryOffset = (int) out.getPosition();
    out << directory;

    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    // The number of entries on this disk and in total, the same in an archive of one piece.
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize());
    out.writeInt (directoryOffset);
    out.writeShort (0); // comment
    return out.getMemoryBlock();
}

// Takes are numbered from 1 with two digits, and a reduced tier adds its rate: take index 4 at
// shift 2 ends in "05_11025.flac" for a full rate of 44100 Hz. Names must be unique within the
// archive.
juce::String takeFileName (int pad, Technique technique, int take, int shift)
{
    const auto number = juce::String (take + 1).paddedLeft ('0', 2) +
                        (shift > 0 ? "_" + juce::String ((int) sampleRate >> shift) : juce::String()) +
                        ".flac";

    // The pad is not part of this name, so the names stay unique only as long as a single field
    // renders Gu takes.
    if (technique == Technique::gu)
        return "samples/Gu_" + number;

    return juce::String ("samples/") + fieldVoices[(size_t) pad].name + "_" +
           (technique == Technique::tone ? juce::String() : juce::String (techniqueName (technique)) + "_") +
           number;
}

juce::MemoryBlock buildSoundSetArchive()
{
    // Fields are independent (each draws from its own seeds), so they render and encode in
    // parallel without changing a single byte.
    std::vector<std::future<std::vector<TakeListing>>> fields;

    for (int pad = 0; pad < (int) fieldVoices.size(); ++pad)
        fields.push_back (std::async (
            std::launch::async,
            [pad]
            {
                std::vector<TakeListing> encoded;
                std::map<Technique, int> numbers;

                for (const auto& [audio, strength, technique] : renderField (pad))
                {
                    const auto tiered = splitIntoTiers (audio);
                    TakeListing listing {
                        fieldVoices[(size_t) pad].note, strength, technique, tiered.length, tiered.scale, {}
                    };
                    // Each technique has its own count, starting at 0 within the field. It is
                    // raised once per take, so the tiers of a take share a number.
                    const auto number = numbers[technique]++;

                    for (const auto& tier : tiered.tiers)
                        listing.tiers.push_back (
                            { { takeFileName (pad, technique, number, tier.shift),
                                encodeFlac16 (tier.frames, sampleRate / (1 << tier.shift)) },
                              tier.shift,
                              tier.from,
                              tier.until });

                    encoded.push_back (std::move (listing));
                }

                return encoded;
            }));

    std::vector<TakeListing> listings;

    // Collected in the order of the pads, whichever task finishes first, so the archive's order is
    // fixed. get() waits for the task and passes on an exception thrown in it.
    for (auto& field : fields)
    {
        for (auto& listing : field.get())
        {
            // One tier that could not be encoded gives up the whole archive. Returning early still
            // waits for the remaining tasks, as their futures do so when destroyed.
            for (const auto& tier : listing.tiers)
                if (tier.entry.data.isEmpty())
                    return {};

            listings.push_back (std::move (listing));
        }
    }

    std::vector<ArchiveEntry> entries;
    // Has to come before the entries are moved out below, because it measures and hashes their
    // data.
    const auto manifest = manifestJson (listings);
    const auto readme = readmeText();
    entries.push_back (
        { "manifest.json", juce::MemoryBlock (manifest.toRawUTF8(), manifest.getNumBytesAsUTF8()) });
    entries.push_back ({ "README.txt", juce::MemoryBlock (readme.toRawUTF8(), readme.getNumBytesAsUTF8()) });

    // Moves the audio instead of copying it; the listings are not used after this.
    for (auto& listing : listings)
        for (auto& tier : listing.tiers)
            entries.push_back (std::move (tier.entry));

    return writeStoredZip (entries);
}
} // namespace handpan::soundset
