#include "engine/SampleBank.h"

#include "core/Pads.h"
#include "engine/TakeReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if __has_include("SampleData.h")
#include "SampleData.h"
#define HANDPAN_HAS_SAMPLE_DATA 1
#else
#define HANDPAN_HAS_SAMPLE_DATA 0
#endif

namespace handpan
{
namespace
{
// The onset is searched for only near the start, where the finger meets the field.
constexpr double onsetSearchSeconds = 0.2;
constexpr float onsetThreshold = 0.02f;

// Decoded at construction for every take: the onset search and the whole attack, where a struck
// take has its peak. The rest follows in the background, in pieces of chunkFrames.
constexpr double attackSeconds = 0.25;
constexpr int chunkFrames = 32768;

// Besides the thread that decodes what is played, this many decode the rest: enough to finish the
// bank soon, few enough to leave the computer to the host and the instance being built. They keep
// the normal priority: a take struck later may wait for the piece one of them holds.
constexpr size_t backgroundThreads = 2;

std::atomic<SampleBank::Decoding> decodingOfNewBanks { SampleBank::Decoding::everything };

int padForNote (int note)
{
    const auto found = std::find (originalNotes.begin(), originalNotes.end(), note);
    return found == originalNotes.end() ? -1 : (int) std::distance (originalNotes.begin(), found);
}

/** The manifest's "technique" key: absent means the plain tone; "gu" is the bottom port. */
enum class Listing
{
    field,
    gu,
    unknown
};

Listing listingOf (const juce::var& element, Technique& technique)
{
    technique = Technique::tone;
    if (!element.hasProperty ("technique"))
        return Listing::field;
    const auto name = element.getProperty ("technique", {}).toString();
    if (name == "gu")
        return Listing::gu;
    for (int t = 0; t < techniqueCount; ++t)
        if (name == techniqueKeys[(size_t) t])
        {
            technique = static_cast<Technique> (t);
            return Listing::field;
        }
    return Listing::unknown;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int length)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, length));
    return peak;
}

int onsetOf (const juce::AudioBuffer<float>& buffer, int length, double sampleRate, float peak)
{
    const auto searchEnd = std::min (length, (int) (onsetSearchSeconds * sampleRate));
    const auto threshold = onsetThreshold * peak;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);

    for (int i = 0; i < searchEnd; ++i)
        if (std::max (std::abs (left[i]), std::abs (right[i])) > threshold)
            return i;
    return 0;
}

/** Frames [0, count) of a one- or two-channel buffer into 16-bit frames at first, in steps of
    scale, rounded to the nearest step and limited to the 16-bit range. */
void store (const juce::AudioBuffer<float>& audio, int count, float scale, std::int16_t* first)
{
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    const float toSteps = 1.0f / scale;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    // Four frames at a time: the conversion rounds to nearest and the packing saturates; values
    // are limited first (a huge one would convert to the most negative integer) and NaN becomes 0.
    const __m128 steps = _mm_set1_ps (toSteps);
    const auto inSteps = [steps] (const float* x)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (x), steps);
        const __m128 limited = _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (-32768.0f)), _mm_set1_ps (32767.0f));
        return _mm_cvtps_epi32 (_mm_and_ps (limited, _mm_cmpord_ps (v, v)));
    };
    for (; i + 4 <= count; i += 4)
    {
        const __m128i l = inSteps (left + i);
        const __m128i r = inSteps (right + i);
        const __m128i frames = _mm_packs_epi32 (_mm_unpacklo_epi32 (l, r), _mm_unpackhi_epi32 (l, r));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (first + 2 * i), frames);
    }
#endif
    const auto quantise = [toSteps] (float x)
    {
        const float steps = std::round (x * toSteps);
        return (std::int16_t) std::clamp (steps == steps ? steps : 0.0f, -32768.0f, 32767.0f);
    };
    for (; i < count; ++i)
    {
        first[2 * i] = quantise (left[i]);
        first[2 * i + 1] = quantise (right[i]);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------

void Recording::allocate (int frameCount)
{
    allocateTiers (frameCount, { Tier { 0, 0, frameCount, nullptr } });
}

int Recording::storedFrames (const Tier& tier) noexcept
{
    const int step = 1 << tier.shift;
    return (tier.until + step - 1) / step - tier.from / step + framesBefore + framesAfter;
}

int Recording::storedFramesFor (int k, int takeFrames) const noexcept
{
    const auto& t = tierList[(size_t) k];
    if (takeFrames <= 0 || (k > 0 && takeFrames <= t.from))
        return 0;
    if (takeFrames >= t.until)
        return storedFrames (t);
    const int step = 1 << t.shift;
    return std::min (storedFrames (t), framesBefore + (takeFrames - t.from + step - 1) / step + framesAfter);
}

void Recording::allocateTiers (int frameCount, const std::vector<Tier>& layout)
{
    length = frameCount;
    tiers = (int) std::min (layout.size(), (size_t) maxTiers);
    tierList = {};
    size_t total = 0;
    for (int k = 0; k < tiers; ++k)
    {
        tierList[(size_t) k] = layout[(size_t) k];
        total += (size_t) storedFrames (tierList[(size_t) k]);
    }
    storage = zeroedFrames (total * 2);
    size_t offset = 0;
    for (int k = 0; k < tiers; ++k)
    {
        tierList[(size_t) k].frames = storage.get() + 2 * (offset + framesBefore);
        offset += (size_t) storedFrames (tierList[(size_t) k]);
    }
    decoded.store (0, std::memory_order_relaxed);
}

std::unique_ptr<std::int16_t, FrameRelease> Recording::zeroedFrames (std::size_t count)
{
    const auto bytes = std::max<std::size_t> (count, 1) * sizeof (std::int16_t);
#if JUCE_LINUX
    // Straight from the system, never from recycled heap memory that would have to be cleared.
    void* pages = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
#else
    void* pages = std::calloc (bytes, 1);
    if (pages == nullptr)
        throw std::bad_alloc();
#endif
    return { static_cast<std::int16_t*> (pages), FrameRelease { bytes } };
}

void FrameRelease::operator() (std::int16_t* frames) const noexcept
{
#if JUCE_LINUX
    munmap (frames, bytes);
#else
    std::free (frames);
#endif
}

float Recording::sample (int channel, int frame) const noexcept
{
    const int c = channel > 0 ? 1 : 0;
    if (tiers <= 1)
        return scale * (float) frames()[2 * frame + c];
    if (frame < 0 || frame >= length)
        return 0.0f;
    int k = 0;
    while (k + 1 < tiers && frame >= tierList[(size_t) k].until)
        ++k;
    const auto& t = tierList[(size_t) k];
    const int offset = frame - t.from;
    if (t.shift == 0)
        return scale * (float) t.frames[2 * offset + c];
    const int step = 1 << t.shift;
    const auto value =
        TakeReader::read (t.frames, offset >> t.shift, (float) (offset & (step - 1)) / (float) step, scale);
    return c == 0 ? value.left : value.right;
}

Recording Recording::fromAudio (const juce::AudioBuffer<float>& audio, double rate)
{
    Recording take;
    const int length = audio.getNumChannels() > 0 ? audio.getNumSamples() : 0;
    take.sampleRate = rate;
    take.allocate (length);
    take.peak = length > 0 ? peakOf (audio, length) : 0.0f;
    take.onset = length > 0 ? onsetOf (audio, length, rate, take.peak) : 0;
    take.scale = take.peak > 0.0f ? take.peak / 32767.0f : 1.0f / 32767.0f;
    if (length > 0)
        store (audio, length, take.scale, take.writableFrames());
    take.publish (length);
    return take;
}

void Recording::describeAs (const Recording& other) noexcept
{
    sampleRate = other.sampleRate;
    peak = other.peak;
    onset = other.onset;
    strength = other.strength;
    technique = other.technique;
    scale = other.scale;
}

Recording::Recording (const Recording& other)
{
    *this = other;
}

Recording& Recording::operator= (const Recording& other)
{
    if (this == &other)
        return *this;
    describeAs (other);
    source = -1; // a copy is not the bank's: only what is decoded now is copied, the rest is silent
    const int readable = other.storage != nullptr ? other.readableFrames() : 0;
    std::vector<Tier> layout (other.tierList.begin(), other.tierList.begin() + other.tiers);
    allocateTiers (other.length, layout);
    for (int k = 0; k < tiers && other.storage != nullptr; ++k)
    {
        // A take decoded from one file has only its own frames below readableFrames().
        const int count =
            tiers == 1 && readable < length ? framesBefore + readable : other.storedFramesFor (k, readable);
        const auto* first = other.tierList[(size_t) k].frames - 2 * framesBefore;
        std::copy (first, first + 2 * count, writableTier (k));
    }
    publish (length);
    return *this;
}

Recording::Recording (Recording&& other) noexcept
{
    *this = std::move (other);
}

Recording& Recording::operator= (Recording&& other) noexcept
{
    describeAs (other);
    length = other.length;
    source = other.source;
    storage = std::move (other.storage);
    tiers = other.tiers;
    tierList = other.tierList;
    decoded.store (other.decoded.load (std::memory_order_acquire), std::memory_order_release);
    return *this;
}

// ---------------------------------------------------------------------------------------------

/** The readers of one take's files: the take's one file, or one per tier. */
using TierReaders = std::array<std::unique_ptr<juce::AudioFormatReader>, Recording::maxTiers>;

/** One take's way from the archive: its readers, and whether it is asked for and taken by a
    decoder thread. */
struct SampleBank::Source
{
    Recording* take = nullptr;
    TierReaders readers;
    bool tiered = false; ///< 16-bit tiers copied as they are, rather than one file re-quantised
    int attackFrames = 0;
    std::atomic<bool> wanted { false };
    std::atomic<bool> claimed { false };
    int decodedFrames = 0;                              ///< written by the thread that claimed the source
    std::array<int, Recording::maxTiers> tierFrames {}; ///< of each tier's file, likewise
    bool failed = false;
};

/** A decoder's buffers, reused from piece to piece. */
struct SampleBank::Scratch
{
    juce::AudioBuffer<float> audio;
    std::vector<int> left, right;
};

namespace
{
/** The archive's bytes as a source of independent streams: a zip directory read from it hands
    every entry a stream of its own, so threads can read entries side by side. */
class ArchiveBytes : public juce::InputSource
{
public:
    ArchiveBytes (const void* dataIn, size_t sizeIn) : data (dataIn), size (sizeIn) {}

    juce::InputStream* createInputStream() override
    {
        return new juce::MemoryInputStream (data, size, false);
    }
    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    juce::int64 hashCode() const override { return (juce::int64) (juce::pointer_sized_int) data; }

private:
    const void* data;
    size_t size;
};

/** One take to open: its pad and entries, and once opened, the take or the problem met. */
struct PendingTake
{
    int pad = -1;
    int entryIndex = -1;
    bool gu = false; ///< a take of the bottom port, kept in the Gu's own list
    float strength = -1.0f;
    std::vector<Recording::Tier> tiers; ///< as listed; empty for a take in one file
    std::array<int, Recording::maxTiers> tierEntries {};
    int length = 0;
    float scale = 0.0f;
    Recording take;
    TierReaders readers;
    std::array<int, Recording::maxTiers> tierFrames {};
    int attackFrames = 0;
    const char* error = nullptr;
};

bool isWholeNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

/** The manifest's "tiers" of a take, with its "length" and "scale"; nullptr when they are sound,
    else the bank's message. */
/** The archive's entries by name, looked up once for every file of every take. */
using EntryIndex = std::unordered_map<juce::String, int>;

EntryIndex entriesOf (const juce::ZipFile& zip)
{
    EntryIndex entries;
    for (int i = zip.getNumEntries(); --i >= 0;)
        entries[zip.getEntry (i)->filename] = i; // the first of equal names wins, as in the zip's own lookup
    return entries;
}

int entryOf (const EntryIndex& entries, const juce::String& name)
{
    const auto found = entries.find (name);
    return found == entries.end() ? -1 : found->second;
}

const char* readTiers (const EntryIndex& entries, const juce::var& element, PendingTake& take)
{
    constexpr auto invalid = "Invalid recording tiers in embedded bank";
    const auto* list = element.getProperty ("tiers", {}).getArray();
    const auto length = element.getProperty ("length", {});
    const auto scale = element.getProperty ("scale", {});
    if (list == nullptr || list->isEmpty() || list->size() > Recording::maxTiers || !isWholeNumber (length) ||
        (juce::int64) length <= 1 || (juce::int64) length > std::numeric_limits<int>::max() / 4 ||
        !(scale.isDouble() || scale.isInt()) || !((double) scale > 0.0 && (double) scale <= 1.0))
        return invalid;
    take.length = (int) (juce::int64) length;
    take.scale = (float) (double) scale;

    int from = 0;
    for (int k = 0; k < list->size(); ++k)
    {
        const auto& tier = list->getReference (k);
        const auto shift = tier.getProperty ("shift", {}), start = tier.getProperty ("from", {}),
                   end = tier.getProperty ("until", {});
        if (!isWholeNumber (shift) || !isWholeNumber (start) || !isWholeNumber (end))
            return invalid;
        const auto s = (juce::int64) shift, f = (juce::int64) start, u = (juce::int64) end;
        const bool last = k + 1 == list->size();
        if ((k == 0 ? s != 0 : (s < 1 || s > 2)) || f != from || u <= f || u > take.length ||
            (last && u != take.length) || f % (1 << s) != 0)
            return invalid;
        const auto file = tier.getProperty ("file", {}).toString();
        if (k == 0 && file != element.getProperty ("file", {}).toString())
            return invalid;
        take.tierEntries[(size_t) k] = entryOf (entries, file);
        if (take.tierEntries[(size_t) k] < 0)
            return "Missing embedded recording";
        take.tiers.push_back ({ (int) s, (int) f, (int) u, nullptr });
        from = (int) u;
    }
    return nullptr;
}

/** Decodes frames [from, from + count) of a take through its reader into its 16-bit frames;
    false when the reader fails. */
bool decodeFrames (juce::AudioFormatReader& reader, Recording& take, int from, int count,
                   juce::AudioBuffer<float>& scratch)
{
    scratch.setSize (2, count, false, false, true);
    if (!reader.read (&scratch, 0, count, from, true, true))
        return false;
    store (scratch, count, take.scale, take.writableFrames() + 2 * from);
    return true;
}

/** The attack: decoded, measured (peak, onset) and published. */
bool decodeAttack (juce::AudioFormatReader& reader, Recording& take, int attackFrames,
                   juce::AudioBuffer<float>& scratch)
{
    scratch.setSize (2, attackFrames, false, false, true);
    if (!reader.read (&scratch, 0, attackFrames, 0, true, true))
        return false;
    take.peak = peakOf (scratch, attackFrames);
    take.onset = onsetOf (scratch, attackFrames, take.sampleRate, take.peak);
    store (scratch, attackFrames, take.scale, take.writableFrames());
    take.publish (attackFrames);
    return true;
}

/** Copies every tier's 16-bit frames that the take frames below `until` need, as they are;
    false when a reader fails. */
bool decodeTiers (TierReaders& readers, std::array<int, Recording::maxTiers>& done, Recording& take,
                  int until, SampleBank::Scratch& scratch)
{
    for (int k = 0; k < take.tierCount(); ++k)
    {
        const int needed = take.storedFramesFor (k, until);
        while (done[(size_t) k] < needed)
        {
            const int count = std::min (needed - done[(size_t) k], chunkFrames);
            scratch.left.resize ((size_t) count);
            scratch.right.resize ((size_t) count);
            int* const channels[] = { scratch.left.data(), scratch.right.data() };
            if (!readers[(size_t) k]->read (channels, 2, done[(size_t) k], count, true))
                return false;
            // A 16-bit file's values come left-justified in 32 bits.
            auto* out = take.writableTier (k) + 2 * done[(size_t) k];
            for (int i = 0; i < count; ++i)
            {
                out[2 * i] = (std::int16_t) (scratch.left[(size_t) i] >> 16);
                out[2 * i + 1] = (std::int16_t) (scratch.right[(size_t) i] >> 16);
            }
            done[(size_t) k] += count;
        }
    }
    return true;
}

/** The attack of a tiered take: copied, measured (peak, onset) and published. */
bool decodeTieredAttack (TierReaders& readers, std::array<int, Recording::maxTiers>& done, Recording& take,
                         int attackFrames, SampleBank::Scratch& scratch)
{
    if (!decodeTiers (readers, done, take, attackFrames, scratch))
        return false;
    const auto level = [&take] (int i)
    { return std::max (std::abs (take.sample (0, i)), std::abs (take.sample (1, i))); };
    // The peak from the frames themselves, in every tier the attack reaches.
    int largest = 0;
    for (int k = 0; k < take.tierCount() && take.tier (k).from < attackFrames; ++k)
    {
        const auto& tier = take.tier (k);
        const int frames =
            (std::min (attackFrames, tier.until) - tier.from + (1 << tier.shift) - 1) >> tier.shift;
        for (int i = 0; i < 2 * frames; ++i)
            largest = std::max (largest, std::abs ((int) tier.frames[i]));
    }
    take.peak = take.scale * (float) largest;
    take.onset = 0;
    const auto searchEnd = std::min (attackFrames, (int) (onsetSearchSeconds * take.sampleRate));
    for (int i = 0; i < searchEnd; ++i)
        if (level (i) > onsetThreshold * take.peak)
        {
            take.onset = i;
            break;
        }
    take.publish (attackFrames);
    return true;
}

/** Opens the files of a take kept in tiers and checks each against its listing. */
const char* openTiers (juce::ZipFile& zip, juce::AudioFormatManager& formats, PendingTake& pending)
{
    double rate = 0.0;
    for (size_t k = 0; k < pending.tiers.size(); ++k)
    {
        if (std::unique_ptr<juce::InputStream> entryStream {
                zip.createStreamForEntry (pending.tierEntries[k]) })
            pending.readers[k].reset (formats.createReaderFor (std::move (entryStream)));
        const auto* reader = pending.readers[k].get();
        if (reader == nullptr)
            return "Cannot decode embedded recording";
        if (k == 0)
            rate = reader->sampleRate;
        const auto& tier = pending.tiers[k];
        if (!(rate > 0.0) || reader->sampleRate != rate / (1 << tier.shift) ||
            reader->lengthInSamples != Recording::storedFrames (tier) || reader->bitsPerSample != 16 ||
            reader->usesFloatingPointData || reader->numChannels < 1 || reader->numChannels > 2)
            return "Embedded recording tier has the wrong rate, length or depth";
    }
    pending.take.sampleRate = rate;
    pending.take.scale = pending.scale;
    return nullptr;
}

/** Opens one take's archive entries and, unless only the played takes are decoded, decodes its
    attack; errors are the bank's messages. */
void open (juce::ZipFile& zip, juce::AudioFormatManager& formats, PendingTake& pending, bool decodeAttackNow)
{
    auto& take = pending.take;
    take.strength = pending.strength;
    SampleBank::Scratch scratch;

    if (!pending.tiers.empty())
    {
        pending.error = openTiers (zip, formats, pending);
        if (pending.error != nullptr)
            return;
        pending.attackFrames = std::min (take.length, (int) std::ceil (attackSeconds * take.sampleRate));
        if (decodeAttackNow &&
            !decodeTieredAttack (pending.readers, pending.tierFrames, take, pending.attackFrames, scratch))
            pending.error = "Recording decode failed";
        return;
    }

    if (std::unique_ptr<juce::InputStream> entryStream { zip.createStreamForEntry (pending.entryIndex) })
        pending.readers[0].reset (formats.createReaderFor (std::move (entryStream)));

    // A length that does not fit an int frame count, or a rate of zero, cannot be a real take
    // and would otherwise overflow the storage or make the duration infinite.
    auto* reader = pending.readers[0].get();
    if (reader == nullptr || reader->lengthInSamples <= 1 ||
        reader->lengthInSamples > std::numeric_limits<int>::max() / 4 || !(reader->sampleRate > 0.0))
    {
        pending.error = "Cannot decode embedded recording";
        return;
    }

    take.sampleRate = reader->sampleRate;
    take.allocate ((int) reader->lengthInSamples);
    pending.attackFrames = std::min (take.length, (int) std::ceil (attackSeconds * take.sampleRate));

    if (decodeAttackNow && !decodeAttack (*reader, take, pending.attackFrames, scratch.audio))
        pending.error = "Recording decode failed";
}

/** Opens every pending take, on as many threads as the computer offers (at most eight, at most
    one per take). The zip directory is read once; each thread has its own format manager and
    entry streams. */
void openAll (juce::ZipFile& zip, std::vector<PendingTake>& pending, bool decodeAttacks)
{
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (auto index = next++; index < pending.size(); index = next++)
            open (zip, formats, pending[index], decodeAttacks);
    };

    const auto threads = std::min<size_t> ({ SampleBank::decodeThreads(), pending.size(), 8 });
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back (work);
    work();
    for (auto& helper : helpers)
        helper.join();
}
} // namespace

// ---------------------------------------------------------------------------------------------

SampleBank::SampleBank()
{
#if HANDPAN_HAS_SAMPLE_DATA
    archiveEmbedded = true;
    load (SampleData::handpan_zip, (size_t) SampleData::handpan_zipSize);
#else
    error = "Embedded sample manifest is missing";
#endif
}

SampleBank::SampleBank (const void* archiveData, size_t byteCount) : ownedArchive (archiveData, byteCount)
{
    // A copy: the background decoders read it after the caller's bytes may be gone.
    load (ownedArchive.getData(), ownedArchive.getSize());
}

SampleBank::SampleBank (Empty) {}

SampleBank::~SampleBank()
{
    quitting.store (true);
    for (auto& decoder : decoders)
        decoder.join();
}

void SampleBank::setDecoding (Decoding mode)
{
    decodingOfNewBanks.store (mode);
}

size_t SampleBank::decodeThreads()
{
    return std::max (1u, std::thread::hardware_concurrency());
}

void SampleBank::load (const void* archiveData, size_t archiveBytes)
{
    onlyWhatPlays = decodingOfNewBanks.load() == Decoding::onlyWhatPlays;
    heldBack.store (decodingOfNewBanks.load() == Decoding::held);
    archive = archiveData;
    archiveSize = archiveBytes;
    zip = std::make_unique<juce::ZipFile> (new ArchiveBytes (archiveData, archiveBytes));

    const auto manifestIndex = zip->getIndexOfFileName ("manifest.json");
    if (manifestIndex < 0)
    {
        error = "Embedded sample manifest is missing";
        return;
    }

    juce::var manifest;
    if (std::unique_ptr<juce::InputStream> manifestStream { zip->createStreamForEntry (manifestIndex) })
        manifest = juce::JSON::parse (manifestStream->readEntireStreamAsString());

    if (!manifest.isArray())
    {
        error = "Invalid embedded sample manifest";
        return;
    }

    // The takes up to the first element with a bad note or a missing file are loaded; a problem
    // found there ends loading after them, as a decoding problem ends it at its own take.
    std::vector<PendingTake> pending;
    juce::String listingError;
    const auto entries = entriesOf (*zip);
    for (const auto& element : *manifest.getArray())
    {
        PendingTake take;
        take.pad = padForNote ((int) element.getProperty ("note", -1));
        if (take.pad < 0)
        {
            listingError = "Invalid note in embedded bank";
            break;
        }
        const auto listing = listingOf (element, take.take.technique);
        if (listing == Listing::unknown)
        {
            listingError = "Unknown playing technique in embedded bank";
            break;
        }
        take.gu = listing == Listing::gu;

        take.entryIndex = entryOf (entries, element.getProperty ("file", {}).toString());
        if (take.entryIndex < 0)
        {
            listingError = "Missing embedded recording";
            break;
        }

        if (element.hasProperty ("tiers"))
        {
            if (const auto* problem = readTiers (entries, element, take))
            {
                listingError = problem;
                break;
            }
            // Here rather than on the threads that open the takes: a new mapping waits for every
            // page fault of the process, and those threads fault in the attacks.
            take.take.allocateTiers (take.length, take.tiers);
        }

        // The strength a take was struck with, when the manifest says: a number in (0, 1].
        const auto strength = element.getProperty ("strength", {});
        if ((strength.isDouble() || strength.isInt() || strength.isInt64()) && (double) strength > 0.0 &&
            (double) strength <= 1.0)
            take.strength = (float) (double) strength;
        pending.push_back (std::move (take));
    }

    openAll (*zip, pending, !onlyWhatPlays);

    std::vector<PendingTake*> kept;
    for (auto& take : pending)
    {
        if (take.error != nullptr)
        {
            error = take.error;
            break;
        }
        longestSeconds = std::max (longestSeconds, take.take.length / take.take.sampleRate);
        (take.gu ? gu : recordings[(size_t) take.pad]).push_back (std::move (take.take));
        kept.push_back (&take);
    }

    // The takes have their final places now: the decoders may hold on to them.
    std::array<size_t, 9> nextOfPad {};
    size_t nextGu = 0;
    for (auto* take : kept)
    {
        auto source = std::make_unique<Source>();
        source->take =
            take->gu ? &gu[nextGu++] : &recordings[(size_t) take->pad][nextOfPad[(size_t) take->pad]++];
        source->readers = std::move (take->readers);
        source->tiered = !take->tiers.empty();
        source->tierFrames = take->tierFrames;
        source->attackFrames = take->attackFrames;
        source->decodedFrames = onlyWhatPlays ? 0 : take->attackFrames;
        source->take->source = (int) sources.size();
        sources.push_back (std::move (source));
    }
    startDecoders();

    if (error.isNotEmpty())
        return;
    if (listingError.isNotEmpty())
    {
        error = listingError;
        return;
    }
    for (const auto& takes : recordings)
    {
        if (takes.empty())
        {
            error = "A tone field has no recordings";
            return;
        }
    }
}

void SampleBank::startDecoders()
{
    // What only decodes what is played is decoded by the thread that plays it.
    if (sources.empty() || onlyWhatPlays)
        return;
    // One thread for what is played, a few for the rest.
    decoders.emplace_back ([this] { decodeInBackground (Role::played); });
    const auto others = std::min<size_t> ({ decodeThreads(), sources.size(), backgroundThreads });
    for (size_t t = 0; t < others; ++t)
        decoders.emplace_back ([this] { decodeInBackground (Role::rest); });
}

SampleBank::Source* SampleBank::nextSource (Role role)
{
    // What is played first, then (for the threads that decode the rest) every take in order.
    // A thread holds a take for one piece only, so that a take struck later is soon taken up
    // by the thread that decodes what is played.
    for (int pass = 0; pass < (role == Role::played ? 1 : 2); ++pass)
        for (auto& source : sources)
            if ((pass == 1 || source->wanted.load (std::memory_order_relaxed)) && !source->take->complete() &&
                !source->claimed.load (std::memory_order_relaxed) &&
                !source->claimed.exchange (true, std::memory_order_acquire))
                return source.get();
    return nullptr;
}

bool SampleBank::everyTakeDecoded() const
{
    for (const auto& source : sources)
        if (!source->take->complete())
            return false;
    return true;
}

void SampleBank::decodeInBackground (Role role)
{
    Scratch scratch;
    while (heldBack.load() && !quitting.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    while (!quitting.load())
    {
        auto* source = nextSource (role);
        if (source == nullptr)
        {
            if (everyTakeDecoded())
            {
                releaseArchivePages();
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            continue;
        }
        decodePiece (*source, scratch);
        source->claimed.store (false, std::memory_order_release);
    }
}

void SampleBank::decodePiece (Source& source, Scratch& scratch) const
{
    auto& take = *source.take;
    if (source.tiered)
    {
        if (source.decodedFrames == 0)
        {
            if (decodeTieredAttack (source.readers, source.tierFrames, take, source.attackFrames, scratch))
                source.decodedFrames = source.attackFrames;
            else
                source.failed = true;
        }
        else
        {
            // A piece of about chunkFrames frames of the tier it starts in.
            int shift = 0;
            for (int k = 0; k < take.tierCount(); ++k)
                if (take.tier (k).from <= source.decodedFrames)
                    shift = take.tier (k).shift;
            const int until = (int) std::min<std::int64_t> (
                take.length, source.decodedFrames + ((std::int64_t) chunkFrames << shift));
            if (decodeTiers (source.readers, source.tierFrames, take, until, scratch))
            {
                decodedInBackground.fetch_add (until - source.decodedFrames, std::memory_order_relaxed);
                source.decodedFrames = until;
                take.publish (until);
            }
            else
            {
                source.failed = true;
            }
        }
        // Frames not read are still the allocation's zeros: a take whose rest cannot be read ends
        // in silence where the reading stopped.
        if (source.failed)
        {
            source.decodedFrames = take.length;
            take.publish (take.length);
        }
    }
    else
    {
        decodeOneFile (source, scratch.audio);
    }
    if (take.complete())
        for (auto& reader : source.readers)
            reader.reset(); // their decoders' memory is no longer needed
}

void SampleBank::decodeOneFile (Source& source, juce::AudioBuffer<float>& scratch) const
{
    auto& take = *source.take;
    auto& reader = *source.readers[0];
    if (source.decodedFrames == 0)
    {
        if (decodeAttack (reader, take, source.attackFrames, scratch))
            source.decodedFrames = source.attackFrames;
        else
            source.failed = true;
    }
    else
    {
        const int count = std::min (chunkFrames, take.length - source.decodedFrames);
        if (decodeFrames (reader, take, source.decodedFrames, count, scratch))
        {
            source.decodedFrames += count;
            decodedInBackground.fetch_add (count, std::memory_order_relaxed);
            take.publish (source.decodedFrames);
        }
        else
        {
            source.failed = true;
        }
    }
    if (source.failed)
    {
        // A take whose rest cannot be read ends in silence where the reading stopped.
        std::fill (take.writableFrames() + 2 * source.decodedFrames, take.writableFrames() + 2 * take.length,
                   (std::int16_t) 0);
        source.decodedFrames = take.length;
        take.publish (take.length);
    }
}

bool SampleBank::decodeHere (const Recording& take) const
{
    if (take.source < 0 || (size_t) take.source >= sources.size() || take.complete() || heldBack.load())
        return false;
    auto& source = *sources[(size_t) take.source];
    if (source.claimed.load (std::memory_order_relaxed) ||
        source.claimed.exchange (true, std::memory_order_acquire))
        return false;
    // One scratch per rendering thread, kept for its next pieces.
    thread_local Scratch scratch;
    decodePiece (source, scratch);
    source.claimed.store (false, std::memory_order_release);
    return true;
}

void SampleBank::want (const Recording& take) const noexcept
{
    if (take.source >= 0 && (size_t) take.source < sources.size())
        sources[(size_t) take.source]->wanted.store (true, std::memory_order_relaxed);
}

std::size_t SampleBank::decodedBytes() const noexcept
{
    std::size_t bytes = 0;
    const auto add = [&bytes] (const Recording& take)
    {
        // The frames of the audio, not the margins around each tier.
        const int readable = take.readableFrames();
        for (int k = 0; k < take.tierCount(); ++k)
        {
            const auto& tier = take.tier (k);
            const int step = 1 << tier.shift;
            if (readable > tier.from)
                bytes += (std::size_t) ((std::min (readable, tier.until) - tier.from + step - 1) / step) * 2 *
                         sizeof (std::int16_t);
        }
    };
    for (const auto& takes : recordings)
        for (const auto& take : takes)
            add (take);
    for (const auto& take : gu)
        add (take);
    return bytes;
}

std::size_t SampleBank::residentArchiveBytes() const noexcept
{
#if JUCE_LINUX
    // The process's page map tells which pages are in its memory (bit 63 of each entry); the
    // page cache may hold a file's pages long after the process has let them go.
    const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    const auto first = (std::uintptr_t) archive / page;
    const auto end = ((std::uintptr_t) archive + archiveSize + page - 1) / page;
    if (archive == nullptr || end <= first)
        return 0;
    std::vector<std::uint64_t> entries (end - first);
    const int map = ::open ("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0)
        return archiveSize;
    const auto wanted = (ssize_t) (entries.size() * sizeof (std::uint64_t));
    const auto got = ::pread (map, entries.data(), (size_t) wanted, (off_t) (first * sizeof (std::uint64_t)));
    ::close (map);
    if (got != wanted)
        return archiveSize;
    std::size_t pages = 0;
    for (const auto entry : entries)
        pages += (entry >> 63) & 1u;
    return std::min ((std::size_t) (pages * page), archiveSize);
#else
    return archiveSize;
#endif
}

void SampleBank::releaseArchivePages() noexcept
{
    // Only the program's own read-only copy: its pages come back from the file if ever read again.
    // A copy on the heap would lose its bytes.
#if JUCE_LINUX
    if (!archiveEmbedded || archiveReleased.exchange (true))
        return;
    const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    const auto first = ((std::uintptr_t) archive + page - 1) / page * page;
    const auto end = ((std::uintptr_t) archive + archiveSize) / page * page;
    if (end > first)
        madvise (reinterpret_cast<void*> (first), end - first, MADV_DONTNEED);
#endif
}

void SampleBank::waitUntilDecoded() const
{
    for (const auto& source : sources)
        while (!source->take->complete() &&
               (!onlyWhatPlays || source->wanted.load (std::memory_order_relaxed)))
            if (!decodeHere (*source->take))
                std::this_thread::sleep_for (std::chrono::microseconds (200));
}
} // namespace handpan
