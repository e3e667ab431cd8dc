/*
 * Drives the snapshot tool at two levels. The local paint() helper goes through parseOptions and
 * paintSnapshot and compares pictures in memory, while the command line test calls runCommandLine
 * and judges its exit code, its streams and the file it writes. Components are picked by id, and
 * without --component the whole editor is painted.
 */
#include "Snapshot.h"
#include "SnapshotCommandLine.h"

#include "editor/PanSurface.h"
#include "support/ImageDiff.h"

#include <gtest/gtest.h>

#include <sstream>

namespace handpan::snapshot
{
namespace
{
using test::changedArea;

juce::Image paint (const juce::StringArray& arguments)
{
    // The expectations here don't stop the test, so a failed parse still goes on to paint and may
    // return an invalid image. The caller's size checks then fail as well.
    SnapshotOptions options;
    juce::String error;
    EXPECT_TRUE (parseOptions (arguments, options, error)) << error;
    auto image = paintSnapshot (options, error);
    EXPECT_TRUE (image.isValid()) << error;
    return image;
}

} // namespace

TEST (Snapshot, PaintsAComponentInTheRequestedStateAndScale)
{
    const auto silent = paint ({ "--out", "x.png", "--component", "handpan-surface" });
    ASSERT_EQ (silent.getBounds(), juce::Rectangle<int> (0, 0, 626, 584));
    const auto struck = paint ({ "--out", "x.png", "--component", "handpan-surface", "--strike", "6" });
    const auto hovered = paint ({ "--out", "x.png", "--component", "handpan-surface", "--hover", "2" });
    // Containment shows that nothing outside the field was repainted, but not that anything was
    // painted at all. The isEmpty check beside it covers that.
    EXPECT_TRUE (PanSurface::fieldArea (6).contains (changedArea (silent, struck)));
    EXPECT_FALSE (changedArea (silent, struck).isEmpty());
    EXPECT_TRUE (PanSurface::fieldArea (2).contains (changedArea (silent, hovered)));
    EXPECT_FALSE (changedArea (silent, hovered).isEmpty());

    const auto doubled = paint ({ "--out", "x.png", "--component", "midi-keyboard", "--scale", "2" });
    EXPECT_EQ (doubled.getBounds(), juce::Rectangle<int> (0, 0, 2264, 108));
    // Half scale gives 590 by 480, so the editor measures 1180 by 960 at scale 1, the size the
    // command line test expects.
    const auto editor = paint ({ "--out", "x.png", "--scale", "0.5" });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 590, 480));
}

TEST (Snapshot, CommandLineWritesThePictureOrSaysWhatIsWrong)
{
    const juce::TemporaryFile file (".png");
    std::ostringstream out, err;
    ASSERT_EQ (runCommandLine ({ "--out", file.getFile().getFullPathName(), "--component", "instrument-about",
                                 "--click", "open-about", "--set", "transpose=2" },
                               out, err),
               0)
        << err.str();
    // Read back while the TemporaryFile is in scope, because its destructor deletes the picture.
    const auto written = juce::ImageFileFormat::loadFrom (file.getFile());
    EXPECT_EQ (written.getBounds(), juce::Rectangle<int> (0, 0, 1180, 960));

    struct Case
    {
        juce::StringArray arguments;
        int code;
        const char* message;
    };
    // Code 2 marks arguments refused as such, code 1 well-formed ones naming something that
    // doesn't exist. Each message is matched as a substring of the error stream.
    const Case cases[] = {
        { { "--component", "midi-keyboard" }, 2, "--out FILE.png is required" },
        { { "--out", "x.png", "--strike", "9" },
          2,
          "--strike expects a tone field from 0 (Ding) to 8, not \"9\"" },
        { { "--out", "x.png", "--scale" }, 2, "--scale needs a value" },
        { { "--out", "x.png", "--scale", "nan" }, 2, "--scale expects a scale" },
        { { "--out", "x.png", "--bogus", "1" }, 2, "Unknown option --bogus" },
        { { "--out", "x.png", "--set", "noSuchThing=1" }, 1, "There is no parameter \"noSuchThing\"" },
        { { "--out", "x.png", "--component", "nowhere" }, 1, "The editor has no component \"nowhere\"" },
        { { "--out", "x.png", "--tuning", "9999" }, 1, "There is no tuning 9999" },
    };
    for (const auto& c : cases)
    {
        std::ostringstream caseOut, caseErr;
        EXPECT_EQ (runCommandLine (c.arguments, caseOut, caseErr), c.code) << c.message;
        EXPECT_NE (caseErr.str().find (c.message), std::string::npos) << caseErr.str();
    }
    // A relative x.png would land in the working directory, so a leftover from elsewhere fails
    // this too.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x.png").exists());

    std::ostringstream listed, listErr;
    EXPECT_EQ (runCommandLine ({ "--list" }, listed, listErr), 0);
    for (const auto* id :
         { "handpan-surface", "midi-keyboard", "instrument-about", "open-about", "close-about" })
        EXPECT_NE (listed.str().find (id), std::string::npos) << id;
}
} // namespace handpan::snapshot
