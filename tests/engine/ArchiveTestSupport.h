#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Sample archives built in memory, for tests of the bank and of voices that play from it.
namespace handpan::test
{
/** A small WAV file: channel 0 from the generator, channel 1 (when stereo) at half its value. */
inline juce::MemoryBlock wavFile (int channels, int length, const std::function<float (int)>& sample,
                                  double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, c == 0 ? sample (i) : 0.5f * sample (i));

    juce::MemoryBlock data;
    juce::WavAudioFormat wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::MemoryOutputStream (data, false), sampleRate, (unsigned int) channels, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }
    return data;
}

/** Builds a zip archive in memory from (name, bytes) entries, in the given order. */
inline juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries,
                                int compressionLevel = 0)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), compressionLevel, name, juce::Time (0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock textBytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

inline juce::String manifestEntry (int note, const juce::String& file)
{
    return "{ \"note\": " + juce::String (note) + ", \"file\": \"" + file +
           "\", \"bytes\": 0, \"sha256\": \"\" }";
}

} // namespace handpan::test
