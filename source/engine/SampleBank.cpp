#include "engine/SampleBank.h"

#include "core/Pads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>
#include <memory>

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

void SampleBank::load (const void* archiveData, size_t archiveSize)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::ZipFile zip (new juce::MemoryInputStream (archiveData, archiveSize, false), true);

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

    for (const auto& element : *manifest.getArray())
    {
        const auto pad = padForNote ((int) element.getProperty ("note", -1));

        if (pad < 0)
        {
            error = "Invalid note in embedded bank";
            return;
        }

        const auto entryIndex = zip.getIndexOfFileName (element.getProperty ("file", {}).toString());

        if (entryIndex < 0)
        {
            error = "Missing embedded recording";
            return;
        }

        std::unique_ptr<juce::AudioFormatReader> reader;

        if (std::unique_ptr<juce::InputStream> entryStream { zip.createStreamForEntry (entryIndex) })
            reader.reset (formats.createReaderFor (std::move (entryStream)));

        // A length that does not fit the buffer's int count, or a rate of zero, cannot be a real
        // take and would otherwise overflow the allocation or make the duration infinite.
        if (reader == nullptr || reader->lengthInSamples <= 1 ||
            reader->lengthInSamples > std::numeric_limits<int>::max() - zeroTailSamples ||
            !(reader->sampleRate > 0.0))
        {
            error = "Cannot decode embedded recording";
            return;
        }

        const auto length = (int) reader->lengthInSamples;

        Recording take;
        take.sampleRate = reader->sampleRate;
        take.buffer.setSize (2, length + zeroTailSamples);
        take.buffer.clear();

        if (!reader->read (&take.buffer, 0, length, 0, true, true))
        {
            error = "Recording decode failed";
            return;
        }

        take.peak = peakOf (take.buffer, length);
        take.onset = onsetOf (take.buffer, length, take.sampleRate, take.peak);
        longestSeconds = std::max (longestSeconds, length / take.sampleRate);

        recordings[(size_t) pad].push_back (std::move (take));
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
