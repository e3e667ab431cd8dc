/*
 * Runs a snapshot command from its arguments to the saved PNG: parse, paint, then list or write.
 * The exit code tells a wrong command line from a picture that failed.
 */
#include "SnapshotCommandLine.h"

#include "Snapshot.h"

namespace handpan::snapshot
{
int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.contains ("--help") || arguments.isEmpty())
    {
        out << usage();
        // Help that was asked for is a success; an empty command line shows the same text but
        // counts as an error.
        return arguments.isEmpty() ? 2 : 0;
    }

    SnapshotOptions options;
    juce::String error;
    if (!parseOptions (arguments, options, error))
    {
        err << "handpan-snapshot: " << error << "\n";
        return 2;
    }

    juce::StringArray ids;
    const auto image = paintSnapshot (options, error, &ids);
    if (options.list && !ids.isEmpty())
    {
        ids.sort (true);
        out << ids.joinIntoString ("\n") << "\n";
        return 0;
    }
    if (!image.isValid())
    {
        err << "handpan-snapshot: " << error << "\n";
        return 1;
    }

    options.output.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    options.output.deleteFile();
    juce::FileOutputStream stream (options.output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        err << "handpan-snapshot: " << options.output.getFullPathName() << " could not be written.\n";
        return 1;
    }
    out << options.output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
        << ")\n";
    return 0;
}
} // namespace handpan::snapshot
