#pragma once

#include "AudioFileOutput.h"
#include "MidiScore.h"
#include "RenderOptions.h"

#include "plugin/Processor.h"

#include <functional>
#include <memory>

namespace handpan::render
{
/** Reports the render's time line to the instrument as a host's transport would. */
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    void moveTo (std::int64_t sample, double sampleRate, double bpm, double quarters, bool playing)
    {
        info.setTimeInSamples (sample);
        info.setTimeInSeconds ((double) sample / sampleRate);
        info.setBpm (bpm);
        info.setPpqPosition (quarters);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        info.setIsPlaying (playing);
    }

    juce::Optional<PositionInfo> getPosition() const override { return info; }

private:
    PositionInfo info;
};

/** What a finished render measured. */
struct RenderStats
{
    std::int64_t frames = 0; ///< written to the file
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::size_t sampleBankBytes = 0;
};

/** The instrument, set up as the options ask, rendering a score block by block. */
class Renderer
{
public:
    /** Output that stays below this level ends an automatic tail (-90 dBFS). */
    static constexpr float silenceLevel = 3.1622777e-5f;
    /** How long the output must stay below it. */
    static constexpr double silenceSeconds = 1.0;

    /** Creates the processor on the options' user-data folder (empty = the user's own). */
    explicit Renderer (const RenderOptions& options);

    /** Applies the sound or user preset, the tuning and the --set values, in that order. False
        with a user-facing sentence in error. */
    bool configure (juce::String& error);

    /** Tempo the instrument plays the score at: --tempo, else the "tempo" parameter. */
    double standaloneTempo() const;

    /** How long the render of the score would be: the music and the tail as set (for an
        automatic tail, its upper bound). [after configure] */
    double plannedSeconds (const MidiScore& score) const;

    /** Renders the score and its tail into the output (not committed). Progress is called with
        the fraction done. False with a user-facing sentence in error. */
    bool render (const MidiScore& score, AudioFileOutput& output,
                 const std::function<void (double)>& progress, juce::String& error);

    HandpanProcessor& processor() { return *instrument; }
    const RenderStats& stats() const noexcept { return measured; }

    /** Bytes of decoded audio held by the sample bank. */
    static std::size_t sampleBankBytes (const SampleBank& bank);

private:
    bool applySound (juce::String& error);
    bool applyTuning (juce::String& error);
    bool applyTuningFile (juce::String& error);
    bool applySettings (juce::String& error);

    RenderOptions options;
    std::unique_ptr<HandpanProcessor> instrument;
    RenderPlayHead playHead;
    RenderStats measured;
};
} // namespace handpan::render
