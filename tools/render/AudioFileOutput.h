#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace handpan::render
{
/** A stereo WAV or FLAC file written beside its target and moved into place only by commit(), so
    that a failed or abandoned render never leaves a partial file nor damages an existing one. A
    target that is a symbolic link is written through: the file it points to is replaced and the
    link stays. A target that is a device or a pipe (such as /dev/null) is written directly. */
class AudioFileOutput
{
public:
    AudioFileOutput() = default;
    ~AudioFileOutput(); ///< discards the temporary file unless committed

    /** Checks the extension (.wav or .flac), the bit depth against the format, and that the file
        may be written: not a folder, not read-only, not a link to nothing. [any thread] */
    static bool checkTarget (const juce::File& target, int bits, juce::String& error);

    /** Creates the temporary file and its writer. False with a user-facing sentence in error. */
    bool open (const juce::File& target, double sampleRate, int bits, juce::String& error);

    bool write (const float* const* channels, int numFrames, juce::String& error);

    /** Finishes the file and moves it over the target. */
    bool commit (juce::String& error);

    std::int64_t framesWritten() const noexcept { return frames; }

    AudioFileOutput (const AudioFileOutput&) = delete;
    AudioFileOutput& operator= (const AudioFileOutput&) = delete;

private:
    bool writeFailed (juce::String& error);

    juce::File target;                              ///< as the user named it
    juce::File linkEnd;                             ///< what it is, or what it points to when it is a link
    std::unique_ptr<juce::TemporaryFile> temporary; ///< none when writing straight into a device
    std::unique_ptr<juce::AudioFormat> format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<bool> streamFailed;
    std::int64_t frames = 0;
};
} // namespace handpan::render
