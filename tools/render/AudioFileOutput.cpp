#include "AudioFileOutput.h"

namespace handpan::render
{
namespace
{
/** Forwards to a file stream and remembers any failure, because the format writers own their
    stream and drop the results of the writes they make while finishing the file. */
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> fileStream, std::shared_ptr<bool> failedFlag)
        : file (std::move (fileStream)), failed (std::move (failedFlag))
    {
    }

    ~CheckedFileStream() override
    {
        file->flush();
        note (file->getStatus().wasOk());
    }

    void flush() override
    {
        file->flush();
        note (file->getStatus().wasOk());
    }

    bool setPosition (juce::int64 position) override { return note (file->setPosition (position)); }
    juce::int64 getPosition() override { return file->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (file->write (data, numBytes)); }

private:
    bool note (bool ok)
    {
        if (!ok)
            *failed = true;
        return ok;
    }

    std::unique_ptr<juce::FileOutputStream> file;
    std::shared_ptr<bool> failed;
};

std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& target)
{
    if (target.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (target.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return {};
}
} // namespace

AudioFileOutput::~AudioFileOutput()
{
    writer.reset();
    if (temporary != nullptr)
        temporary->deleteTemporaryFile();
}

bool AudioFileOutput::checkTarget (const juce::File& file, int bits, juce::String& error)
{
    const auto chosen = formatFor (file);
    if (chosen == nullptr)
    {
        error = "The output file " + file.getFileName() + " must end in .wav or .flac.";
        return false;
    }
    if (!chosen->getPossibleBitDepths().contains (bits))
    {
        error = chosen->getFormatName() + " files hold " +
                (file.hasFileExtension ("flac") ? juce::String ("16 or 24 bits")
                                                : juce::String ("16, 24 or 32 bits")) +
                "; --bits " + juce::String (bits) + " is not possible.";
        return false;
    }
    if (file.isDirectory())
    {
        error = "The output " + file.getFullPathName() + " is a folder.";
        return false;
    }
    if (!file.getParentDirectory().isDirectory())
    {
        error = "The output folder " + file.getParentDirectory().getFullPathName() + " does not exist.";
        return false;
    }
    return true;
}

bool AudioFileOutput::open (const juce::File& targetFile, double sampleRate, int bits, juce::String& error)
{
    if (!checkTarget (targetFile, bits, error))
        return false;

    target = targetFile;
    format = formatFor (target);
    temporary = std::make_unique<juce::TemporaryFile> (target);

    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (fileStream->failedToOpen())
    {
        error = "The output file " + target.getFullPathName() +
                " cannot be written: " + fileStream->getStatus().getErrorMessage() + ".";
        return false;
    }

    streamFailed = std::make_shared<bool> (false);
    auto* stream = new CheckedFileStream (std::move (fileStream), streamFailed);
    // The writer takes ownership of the stream only when it succeeds.
    writer.reset (format->createWriterFor (stream, sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        error = "The " + format->getFormatName() + " writer cannot write " + juce::String (bits) +
                "-bit audio at " + juce::String (sampleRate) + " Hz.";
        return false;
    }
    return true;
}

bool AudioFileOutput::writeFailed (juce::String& error)
{
    error = "Writing " + target.getFullPathName() + " failed (is the disk full?); nothing was written.";
    return false;
}

bool AudioFileOutput::write (const float* const* channels, int numFrames, juce::String& error)
{
    if (writer == nullptr)
        return writeFailed (error);
    if (numFrames <= 0)
        return true;
    if (!writer->writeFromFloatArrays (channels, 2, numFrames) || *streamFailed)
        return writeFailed (error);
    frames += numFrames;
    return true;
}

bool AudioFileOutput::commit (juce::String& error)
{
    if (writer == nullptr)
        return writeFailed (error);

    writer.reset(); // completes the header and closes the stream
    if (*streamFailed)
        return writeFailed (error);

    if (!temporary->overwriteTargetFileWithTemporary())
    {
        error = "The output file " + target.getFullPathName() + " could not be replaced.";
        return false;
    }
    temporary.reset();
    return true;
}
} // namespace handpan::render
