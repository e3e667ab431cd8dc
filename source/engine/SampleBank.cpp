#include "engine/SampleBank.h"

#include "core/Pads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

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
// Interpolating readers look a few samples past the decoded audio; these stay zero.
constexpr int zeroTailSamples = 4;

// The onset is searched for only near the start, where the finger meets the field.
constexpr double onsetSearchSeconds = 0.2;
constexpr float onsetThreshold = 0.02f;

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
    const auto* right = buffer.getReadPointer (1);

    for (int i = 0; i < searchEnd; ++i)
        if (std::max (std::abs (left[i]), std::abs (right[i])) > threshold)
            return i;

    return 0;
}
} // namespace

SampleBank::SampleBank()
{
#if HANDPAN_HAS_SAMPLE_DATA
    load (SampleData::handpan_zip, (size_t) SampleData::handpan_zipSize);
#else
    error = "Embedded sample manifest is missing";
#endif
}

SampleBank::SampleBank (const void* archiveData, size_t archiveSize)
{
    load (archiveData, archiveSize);
}

namespace
{
/** One take to decode: its pad and entry, and once decoded, the take or the problem met. */
struct PendingTake
{
    int pad = -1;
    int entryIndex = -1;
    bool gu = false;
    Recording take;
    const char* error = nullptr;
};

/** Decodes one archive entry into its take; errors are the bank's messages. */
void decode (juce::ZipFile& zip, juce::AudioFormatManager& formats, PendingTake& pending)
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (std::unique_ptr<juce::InputStream> entryStream { zip.createStreamForEntry (pending.entryIndex) })
        reader.reset (formats.createReaderFor (std::move (entryStream)));

    // A length that does not fit the buffer's int count, or a rate of zero, cannot be a real
    // take and would otherwise overflow the allocation or make the duration infinite.
    if (reader == nullptr || reader->lengthInSamples <= 1 ||
        reader->lengthInSamples > std::numeric_limits<int>::max() - zeroTailSamples ||
        !(reader->sampleRate > 0.0))
    {
        pending.error = "Cannot decode embedded recording";
        return;
    }

    const auto length = (int) reader->lengthInSamples;
    auto& take = pending.take;
    take.sampleRate = reader->sampleRate;
    take.buffer.setSize (2, length + zeroTailSamples);
    take.buffer.clear();

    if (!reader->read (&take.buffer, 0, length, 0, true, true))
    {
        pending.error = "Recording decode failed";
        return;
    }

    take.peak = peakOf (take.buffer, length);
    take.onset = onsetOf (take.buffer, length, take.sampleRate, take.peak);
}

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

/** Decodes every pending take, on as many threads as the computer offers (at most eight, at most
    one per take): the takes are independent. The zip directory is read once, here; each thread
    has its own format manager and entry streams, so nothing is shared but the next take's number
    and the read-only directory. */
void decodeAll (juce::ZipFile& zip, std::vector<PendingTake>& pending)
{
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (auto index = next++; index < pending.size(); index = next++)
            decode (zip, formats, pending[index]);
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

size_t SampleBank::decodeThreads()
{
    return std::max (1u, std::thread::hardware_concurrency());
}

void SampleBank::load (const void* archiveData, size_t archiveSize)
{
    juce::ZipFile zip (new ArchiveBytes (archiveData, archiveSize));

    const auto manifestIndex = zip.getIndexOfFileName ("manifest.json");

    if (manifestIndex < 0)
    {
        error = "Embedded sample manifest is missing";
        return;
    }

    juce::var manifest;

    if (std::unique_ptr<juce::InputStream> manifestStream { zip.createStreamForEntry (manifestIndex) })
        manifest = juce::JSON::parse (manifestStream->readEntireStreamAsString());

    if (!manifest.isArray())
    {
        error = "Invalid embedded sample manifest";
        return;
    }

    // The takes up to the first element with a bad note or a missing file are decoded; a problem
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

        take.entryIndex = zip.getIndexOfFileName (element.getProperty ("file", {}).toString());
        if (take.entryIndex < 0)
        {
            listingError = "Missing embedded recording";
            break;
        }
        pending.push_back (std::move (take));
    }

    decodeAll (zip, pending);

    for (auto& take : pending)
    {
        if (take.error != nullptr)
        {
            error = take.error;
            return;
        }
        longestSeconds = std::max (longestSeconds, (take.take.buffer.getNumSamples() - zeroTailSamples) /
                                                       take.take.sampleRate);
        (take.gu ? gu : recordings[(size_t) take.pad]).push_back (std::move (take.take));
    }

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
} // namespace handpan
