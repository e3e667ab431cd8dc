#include "PhraseLoudness.h"

#include "plugin/BuiltInPresets.h"

#include <cmath>

namespace handpan::loudness
{
namespace
{
/** A transport that runs from the first block: its start restarts the instrument's variation, so
    that every render of a phrase strikes alike. The tempo stays the "tempo" parameter's. */
struct RunningTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        return info;
    }
};
} // namespace

juce::AudioBuffer<float> renderPhrase (HandpanProcessor& processor, double sampleRate)
{
    constexpr int blockSize = 512;
    RunningTransport transport;
    processor.setPlayHead (&transport);
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // A preset load asks the next block for a reset, which would drop the phrase's start command:
    // one discarded block takes it first.
    processor.processBlock (block, midi);
    Command start;
    start.type = Command::phraseStart;
    processor.enqueue (start);

    const auto tempo = juce::jlimit (20.0, 400.0, (double) processor.value ("tempo"));
    const auto length = (int) (15 * std::llround (sampleRate * 30.0 / tempo) + 1 +
                               std::llround (phraseTailSeconds * sampleRate));
    const auto latency = processor.getLatencySamples();

    juce::AudioBuffer<float> phrase (2, length);
    phrase.clear();
    for (int processed = 0; processed < latency + length; processed += blockSize)
    {
        block.clear();
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = processed + i - latency;
            if (at >= 0 && at < length)
                for (int ch = 0; ch < 2; ++ch)
                    phrase.setSample (ch, at, block.getSample (ch, i));
        }
    }
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return phrase;
}

SoundLevel measureSound (HandpanProcessor& processor, int index, float output, double sampleRate)
{
    processor.loadPreset (index);
    processor.setParameter ("output", output);
    SoundLevel level;
    level.name = HandpanProcessor::presetNames()[index];
    level.output = processor.value ("output");
    level.figures = measure (renderPhrase (processor, sampleRate), sampleRate);
    return level;
}

std::vector<SoundLevel> calibrate (HandpanProcessor& processor, double targetLufs, double sampleRate,
                                   std::function<void (const SoundLevel&)> log)
{
    std::vector<SoundLevel> levels;
    const auto count = HandpanProcessor::presetNames().size();
    for (int index = 0; index < count; ++index)
    {
        // The output gain comes before the limiter, so the loudness follows it decibel for
        // decibel until the limiter works; a few steps settle what it takes from the loudest.
        auto level = measureSound (processor, index, 0.0f, sampleRate);
        for (int step = 0; step < 6; ++step)
        {
            const auto miss = targetLufs - level.figures.integratedLufs;
            if (std::abs (miss) < 0.05)
                break;
            const auto next =
                juce::jlimit (-36.0f, 6.0f, std::round ((level.output + (float) miss) * 10.0f) / 10.0f);
            if (next == level.output)
                break;
            level = measureSound (processor, index, next, sampleRate);
        }
        if (log)
            log (level);
        levels.push_back (level);
    }
    return levels;
}

juce::String levelSource (const std::vector<SoundLevel>& levels)
{
    juce::String text;
    text << "#include \"plugin/BuiltInPresets.h\"\n\n"
         << "// Written by handpan-loudness (tools/loudness); do not edit by hand. After changing a factory\n"
         << "// sound, its effects or the recordings, run `cmake --build build --target calibrate-loudness`\n"
         << "// and commit this file: each level brings the sound's audition phrase to "
            "factorySoundLoudness.\n\n"
         << "namespace handpan\n{\n"
         << "const std::vector<SoundLevel>& factorySoundLevels()\n{\n"
         << "    // One sound a line, as the tool writes it.\n    // clang-format off\n"
         << "    static const std::vector<SoundLevel> levels {\n";
    for (const auto& level : levels)
        text << "        { \"" << level.name << "\", " << juce::String (level.output, 1) << "f },\n";
    text << "    };\n    // clang-format on\n    return levels;\n}\n} // namespace handpan\n";
    return text;
}
} // namespace handpan::loudness
