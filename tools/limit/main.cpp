// handpan-limit: the instrument's true-peak limiter alone, over a stereo or mono WAV file, or, for
// comparison, any LV2 effect hosted by the framework (as a host would run it, atom ports too).
//
//   handpan-limit [--ceiling DB] [--release MS] IN.wav OUT.wav
//   handpan-limit --lv2 URI [--param NAME=VALUE]... IN.wav OUT.wav
//
// Writes 32-bit float WAV at the input's rate, the latency left in (the output is delayed by what
// it prints), so that it can be measured like any plug-in's output.

#include "effects/TruePeakLimiter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <vector>

// Reads the whole input into a two-channel float buffer, processes it there and writes that same
// buffer out. Without --lv2 the limiter gets the file in one call; with it, the hosted plug-in
// gets it in blocks of up to 512 samples. Returns 2 for bad arguments, 1 when reading, loading or
// writing fails, otherwise 0.
int main (int argc, char** argv)
{
    // Hosting needs JUCE's message manager. Declared first, so that it shuts down after everything
    // below has been destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    float ceiling = -0.7f, release = 90.0f;
    juce::String lv2;
    juce::StringPairArray parameters;
    juce::StringArray files;
    // An option counts only when a value follows; otherwise its word lands among the files, and
    // the count check below rejects it: IN.wav OUT.wav --release makes three files.
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--ceiling" && i + 1 < arguments.size())
            ceiling = arguments[++i].getFloatValue();
        else if (arguments[i] == "--release" && i + 1 < arguments.size())
            release = arguments[++i].getFloatValue();
        else if (arguments[i] == "--lv2" && i + 1 < arguments.size())
            lv2 = arguments[++i];
        else if (arguments[i] == "--param" && i + 1 < arguments.size() && arguments[i + 1].contains ("="))
        {
            ++i;
            // Split at the first "=" alone, so a value may hold another: Mode=a=b sets Mode to
            // a=b.
            parameters.set (arguments[i].upToFirstOccurrenceOf ("=", false, false),
                            arguments[i].fromFirstOccurrenceOf ("=", false, false));
        }
        else
            files.add (arguments[i]);
    }
    if (files.size() != 2 || ceiling < -12.0f || ceiling > 0.0f || release < 5.0f || release > 500.0f)
    {
        std::cerr
            << "Usage: handpan-limit [--ceiling DB (-12 to 0)] [--release MS (5 to 500)] IN.wav OUT.wav\n"
               "       handpan-limit --lv2 URI [--param NAME=VALUE]... IN.wav OUT.wav\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::WavAudioFormat wav;
    auto stream = cwd.getChildFile (files[0]).createInputStream();
    // createReaderFor owns the stream from here on and deletes it if the data is no WAV, hence the
    // release().
    std::unique_ptr<juce::AudioFormatReader> reader (
        stream != nullptr ? wav.createReaderFor (stream.release(), true) : nullptr);
    if (reader == nullptr || reader->numChannels < 1)
    {
        std::cerr << "Cannot read " << files[0] << " as WAV\n";
        return 1;
    }

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, length);
    // Of a file with more than two channels only the first two are read; a mono one fills both
    // sides, as every later step works on two.
    reader->read (&audio, 0, length, 0, true, reader->numChannels > 1);
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, length);

    int latency = 0;
    if (lv2.isEmpty())
    {
        handpan::detail::TruePeakLimiter limiter;
        limiter.prepare (reader->sampleRate);
        juce::AudioBuffer<float> delayed (2, length);
        // process() takes ceiling and release as one value per sample, so the constant settings
        // are spread over the file's length.
        const std::vector<float> ceilingLane ((size_t) length, ceiling),
            releaseLane ((size_t) length, release);
        limiter.process (audio.getArrayOfWritePointers(), delayed.getArrayOfWritePointers(), length,
                         ceilingLane.data(), releaseLane.data());
        latency = limiter.latencySamples();
    }
    else
    {
        constexpr int block = 512;
        juce::LV2PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, lv2);
        juce::String error;
        auto plugin = found.size() == 1
                          ? format.createInstanceFromDescription (*found[0], reader->sampleRate, block, error)
                          : nullptr;
        if (plugin == nullptr)
        {
            std::cerr << "Cannot load " << lv2 << ": " << error << "\n";
            return 1;
        }
        plugin->setPlayConfigDetails (2, 2, reader->sampleRate, block);
        plugin->prepareToPlay (reader->sampleRate, block);
        // Set once prepared, and given one silent block to reach the plug-in (and settle in it,
        // should it glide its controls) before the file starts.
        for (const auto& name : parameters.getAllKeys())
            for (auto* parameter : plugin->getParameters())
                if (parameter->getName (128) == name)
                {
                    // The parameter turns the text into the normalised 0 to 1 value that the
                    // setter expects; the printed text shows what it took.
                    parameter->setValueNotifyingHost (parameter->getValueForText (parameters[name]));
                    std::cout << name << " = " << parameter->getCurrentValueAsText() << std::endl;
                }
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> piece (2, block);
        // About a second of silence in whole blocks: at 48000 Hz, 48000 / 512 gives 93 blocks, or
        // 47616 samples.
        for (int settle = 0; settle < (int) reader->sampleRate / block; ++settle)
        {
            piece.clear();
            plugin->processBlock (piece, midi);
        }
        for (int start = 0; start < length; start += block)
        {
            const auto count = std::min (block, length - start);
            // The last block may be short: 1300 samples go as 512, 512 and 276. The final true
            // keeps the allocated memory when the size shrinks.
            piece.setSize (2, count, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                piece.copyFrom (ch, 0, audio, ch, start, count);
            plugin->processBlock (piece, midi);
            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, start, piece, ch, 0, count);
        }
        latency = plugin->getLatencySamples();
        plugin->releaseResources();
    }

    const auto target = cwd.getChildFile (files[1]);
    // An output stream on an existing file would append to it, so the old one goes first.
    target.deleteFile();
    auto out = target.createOutputStream();
    // The writer owns the stream only once it has been created, so get() lends it here and
    // release() gives it up after the check; on failure, out still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        out != nullptr ? wav.createWriterFor (out.get(), reader->sampleRate, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "Cannot write " << files[1] << "\n";
        return 1;
    }
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    std::cout << "latency " << latency << " samples" << std::endl;
    return 0;
}
