/*
 * Streams rendered stereo audio into a WAV or FLAC file and reports failures as sentences for the
 * user. open() validates the target through checkTarget(), picks a temporary or direct destination
 * and builds the chain of format writer, checked stream and file; write() feeds that chain and
 * commit() closes it before replacing the target. A failure flag shared with the stream carries
 * errors past the writer, which owns and destroys the stream. The calls must come in the order
 * open, write, commit.
 */
#include "AudioFileOutput.h"
#include "InterruptCleanup.h"

#include "core/FileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>

namespace handpan::render
{
namespace
{
/** Forwards to a file stream and remembers any failure, because the format writers own their
    stream and drop the results of the writes they make while finishing the file. */
class CheckedFileStream : public juce::OutputStream
{
public:
    // The flag is shared, not owned alone, because the caller still has to read it after the
    // writer has destroyed this stream.
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> fileStream, std::shared_ptr<bool> failedFlag)
        : file (std::move (fileStream)), failed (std::move (failedFlag))
    {
    }

    ~CheckedFileStream() override
    {
        // The last buffered bytes may reach the disk only here, so a full disk can first show up
        // at this flush.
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
        // The flag is set and never cleared, so one failed operation marks the whole file as
        // failed even if later ones succeed.
        if (!ok)
            *failed = true;
        return ok;
    }

    std::unique_ptr<juce::FileOutputStream> file;
    std::shared_ptr<bool> failed;
};

bool isRegularFile (const juce::File& file)
{
    // stat follows symbolic links, so a link to a regular file counts as regular; a path that does
    // not exist gives false.
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** Read-only by its permissions, whoever runs the program: renaming a new file over it would get
    past them, and even the administrator's renders should respect them. */
bool isReadOnly (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    // Mode 0444 is caught by the first test even for root, whom access would let through. Mode
    // 0644 on another user's file passes the first test and is caught by access.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
}

std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& target)
{
    if (target.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (target.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    // An empty pointer marks an unsupported extension; checkTarget turns it into a message, so
    // open never gets that far with one.
    return {};
}
} // namespace

AudioFileOutput::~AudioFileOutput()
{
    // Destroying the writer still writes to the file, so it has to go before the temporary file is
    // deleted. After a successful commit both pointers are already empty and nothing is removed.
    writer.reset();
    if (temporary != nullptr)
        temporary->deleteTemporaryFile();
    removeOnInterrupt ({});
}

bool AudioFileOutput::checkTarget (const juce::File& file, int bits, juce::String& error)
{
    // The format follows the name the user gave, not the name at the end of a link.
    const auto chosen = formatFor (file);
    if (chosen == nullptr)
    {
        error = "The output file " + file.getFileName() + " must end in .wav or .flac.";
        return false;
    }
    if (!chosen->getPossibleBitDepths().contains (bits))
    {
        error = (file.hasFileExtension ("flac") ? juce::String ("FLAC files hold 16 or 24 bits")
                                                : juce::String ("WAV files hold 16, 24 or 32 bits")) +
                "; --bits " + juce::String (bits) + " is not possible for " + file.getFullPathName() + ".";
        return false;
    }
    // The remaining checks look at the end of the link, since that is the file commit replaces.
    const auto link = detail::followLinks (file);
    if (link.dangling)
    {
        error = "The output file " + file.getFullPathName() + " is a symbolic link to " +
                link.file.getFullPathName() + ", which does not exist.";
        return false;
    }
    if (link.file.isDirectory())
    {
        error = "The output " + file.getFullPathName() + " is a folder.";
        return false;
    }
    if (!link.file.getParentDirectory().isDirectory())
    {
        error = "The output folder " + link.file.getParentDirectory().getFullPathName() + " does not exist.";
        return false;
    }
    // A file that does not exist yet is fine here; its folder was checked just above.
    if (link.file.exists() && isReadOnly (link.file))
    {
        error = "The output file " + link.file.getFullPathName() + " is read-only; it was left unchanged.";
        return false;
    }
    return true;
}

bool AudioFileOutput::open (const juce::File& targetFile, double sampleRate, int bits, juce::String& error)
{
    if (!checkTarget (targetFile, bits, error))
        return false;

    target = targetFile;
    linkEnd = detail::followLinks (target).file;
    format = formatFor (target);

    // A device or a pipe cannot be replaced by renaming; it takes the audio as it comes.
    auto destination = linkEnd;
    if (!linkEnd.exists() || isRegularFile (linkEnd))
    {
        // The temporary file lies in the folder of the link's end, so the final move stays within
        // one folder and the link itself is untouched.
        temporary = std::make_unique<juce::TemporaryFile> (linkEnd);
        destination = temporary->getFile();
        // Registered before the stream below creates the file, so there is no moment when it
        // exists unregistered.
        removeOnInterrupt (destination);
    }

    auto fileStream = std::make_unique<juce::FileOutputStream> (destination);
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
        // No writer took the stream, so it is still ours to delete; this also closes the file. The
        // temporary file is left to the destructor.
        delete stream;
        error = "The " + format->getFormatName() + " writer cannot write " + juce::String (bits) +
                "-bit audio at " + juce::String (sampleRate) + " Hz.";
        return false;
    }
    return true;
}

bool AudioFileOutput::writeFailed (juce::String& error)
{
    // No temporary file although a destination is set means direct writing, where some audio may
    // already have gone out, so the message cannot promise that nothing was written.
    if (temporary == nullptr && linkEnd != juce::File())
        error = "Writing " + target.getFullPathName() + " failed: " + linkEnd.getFullPathName() +
                " is a device or a pipe that did not take the whole file.";
    else
        error = "Writing " + target.getFullPathName() + " failed (is the disk full?); nothing was written.";
    return false;
}

bool AudioFileOutput::write (const float* const* channels, int numFrames, juce::String& error)
{
    if (writer == nullptr)
        return writeFailed (error);
    if (numFrames <= 0)
        return true;
    // The flag is tested as well as the result, because a write can fail inside the stream without
    // the writer reporting it.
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
    // This test is only meaningful after the writer is gone, since the final header writes and the
    // last flush happen during its destruction. On failure the target has not been touched.
    if (*streamFailed)
        return writeFailed (error);

    if (temporary != nullptr && !temporary->overwriteTargetFileWithTemporary())
    {
        error = "The output file " + linkEnd.getFullPathName() + " could not be replaced.";
        return false;
    }
    temporary.reset();
    removeOnInterrupt ({});
    return true;
}
} // namespace handpan::render
