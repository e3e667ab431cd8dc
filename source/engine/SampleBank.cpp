#include "engine/SampleBank.h"

#include "core/Pads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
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
    length = frameCount;
    const auto total = (size_t) (framesBefore + frameCount + framesAfter) * 2;
    // Not cleared: the frames are written as they are decoded, and untouched memory costs no page.
    storage.reset (new std::int16_t[total]);
    std::fill (storage.get(), storage.get() + 2 * framesBefore, (std::int16_t) 0);
    std::fill (storage.get() + total - 2 * framesAfter, storage.get() + total, (std::int16_t) 0);
    decoded.store (0, std::memory_order_relaxed);
    tiers = 1;
    tierList = {};
    tierList[0] = { 0, 0, frameCount, storage.get() + 2 * framesBefore };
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

Recording::Recording (const Recording& other)
{
    *this = other;
}

Recording& Recording::operator= (const Recording& other)
{
    if (this == &other)
        return *this;
    sampleRate = other.sampleRate;
    peak = other.peak;
    onset = other.onset;
    strength = other.strength;
    technique = other.technique;
    scale = other.scale;
    source = -1; // a copy is not the bank's: only what is decoded now is copied
    const int readable = other.storage != nullptr ? other.readableFrames() : 0;
    allocate (other.length);
    if (other.storage != nullptr)
        std::copy (other.frames(), other.frames() + 2 * readable, writableFrames());
    if (readable < length)
        std::fill (writableFrames() + 2 * readable, writableFrames() + 2 * length, (std::int16_t) 0);
    publish (length);
    return *this;
}

Recording::Recording (Recording&& other) noexcept
{
    *this = std::move (other);
}

Recording& Recording::operator= (Recording&& other) noexcept
{
    sampleRate = other.sampleRate;
    peak = other.peak;
    onset = other.onset;
    strength = other.strength;
    technique = other.technique;
    length = other.length;
    scale = other.scale;
    source = other.source;
    storage = std::move (other.storage);
    tiers = other.tiers;
    tierList = other.tierList;
    decoded.store (other.decoded.load (std::memory_order_acquire), std::memory_order_release);
    return *this;
}

// ---------------------------------------------------------------------------------------------

/** One take's way from the archive: its reader, and whether it is asked for and taken by a
    decoder thread. */
struct SampleBank::Source
{
    Recording* take = nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader;
    int attackFrames = 0;
    std::atomic<bool> wanted { false };
    std::atomic<bool> claimed { false };
    int decodedFrames = 0; ///< written by the thread that claimed the source
    bool failed = false;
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

/** One take to open: its pad and entry, and once opened, the take or the problem met. */
struct PendingTake
{
    int pad = -1;
    int entryIndex = -1;
    bool gu = false; ///< a take of the bottom port, kept in the Gu's own list
    float strength = -1.0f;
    Recording take;
    std::unique_ptr<juce::AudioFormatReader> reader;
    int attackFrames = 0;
    const char* error = nullptr;
};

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

/** Opens one archive entry and, unless only the played takes are decoded, decodes its attack;
    errors are the bank's messages. */
void open (juce::ZipFile& zip, juce::AudioFormatManager& formats, PendingTake& pending, bool decodeAttackNow)
{
    if (std::unique_ptr<juce::InputStream> entryStream { zip.createStreamForEntry (pending.entryIndex) })
        pending.reader.reset (formats.createReaderFor (std::move (entryStream)));

    // A length that does not fit an int frame count, or a rate of zero, cannot be a real take
    // and would otherwise overflow the storage or make the duration infinite.
    auto* reader = pending.reader.get();
    if (reader == nullptr || reader->lengthInSamples <= 1 ||
        reader->lengthInSamples > std::numeric_limits<int>::max() / 4 || !(reader->sampleRate > 0.0))
    {
        pending.error = "Cannot decode embedded recording";
        return;
    }

    auto& take = pending.take;
    take.sampleRate = reader->sampleRate;
    take.strength = pending.strength;
    take.allocate ((int) reader->lengthInSamples);
    pending.attackFrames = std::min (take.length, (int) std::ceil (attackSeconds * take.sampleRate));

    juce::AudioBuffer<float> scratch;
    if (decodeAttackNow && !decodeAttack (*reader, take, pending.attackFrames, scratch))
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
    load (SampleData::handpan_zip, (size_t) SampleData::handpan_zipSize);
#else
    error = "Embedded sample manifest is missing";
#endif
}

SampleBank::SampleBank (const void* archiveData, size_t archiveSize) : ownedArchive (archiveData, archiveSize)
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

void SampleBank::load (const void* archiveData, size_t archiveSize)
{
    onlyWhatPlays = decodingOfNewBanks.load() == Decoding::onlyWhatPlays;
    heldBack.store (decodingOfNewBanks.load() == Decoding::held);
    zip = std::make_unique<juce::ZipFile> (new ArchiveBytes (archiveData, archiveSize));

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

        take.entryIndex = zip->getIndexOfFileName (element.getProperty ("file", {}).toString());
        if (take.entryIndex < 0)
        {
            listingError = "Missing embedded recording";
            break;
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
        source->reader = std::move (take->reader);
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
    if (sources.empty())
        return;
    // One thread for what is played, a few for the rest.
    decoders.emplace_back ([this] { decodeInBackground (Role::played); });
    const auto others =
        onlyWhatPlays ? 0 : std::min<size_t> ({ decodeThreads(), sources.size(), backgroundThreads });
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
    juce::AudioBuffer<float> scratch;
    while (heldBack.load() && !quitting.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    while (!quitting.load())
    {
        auto* source = nextSource (role);
        if (source == nullptr)
        {
            if (everyTakeDecoded())
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            continue;
        }
        decodePiece (*source, scratch);
        source->claimed.store (false, std::memory_order_release);
    }
}

void SampleBank::decodePiece (Source& source, juce::AudioBuffer<float>& scratch)
{
    auto& take = *source.take;
    auto& reader = *source.reader;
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
    if (take.complete())
        source.reader.reset(); // its decoder's memory is no longer needed
}

void SampleBank::want (const Recording& take) const noexcept
{
    if (take.source >= 0 && (size_t) take.source < sources.size())
        sources[(size_t) take.source]->wanted.store (true, std::memory_order_relaxed);
}

std::size_t SampleBank::decodedBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& takes : recordings)
        for (const auto& take : takes)
            bytes += (std::size_t) take.readableFrames() * 2 * sizeof (std::int16_t);
    return bytes;
}

void SampleBank::waitUntilDecoded() const
{
    for (const auto& source : sources)
        while (!source->take->complete() &&
               (!onlyWhatPlays || source->wanted.load (std::memory_order_relaxed)))
            std::this_thread::sleep_for (std::chrono::microseconds (200));
}
} // namespace handpan
