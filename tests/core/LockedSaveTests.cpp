/*
 * Derives lock names from paths and compares them: letter case makes no difference, another folder
 * gives another name, and the kind of file sets the prefix.
 */
#include "core/LockedSave.h"

#include <gtest/gtest.h>

using handpan::SharedFile;

TEST (LockedSave, OneLockPerFileWhateverTheSpellingAndKind)
{
    const juce::File folder ("/home/player/Kelvo Audio/Kelvo Handpan/Presets");
    const juce::File sameFolderOtherCase ("/home/player/kelvo audio/KELVO HANDPAN/presets");
    // Shares its whole beginning with the first folder, so a name built from a shortened path
    // would fail here.
    const juce::File otherFolder ("/home/player/Kelvo Audio/Kelvo Handpan/Presets 2");

    const auto name = handpan::saveLockName (SharedFile::presetFolder, folder);
    EXPECT_TRUE (name.startsWith ("KelvoHandpanPresets-"));
    EXPECT_EQ (handpan::saveLockName (SharedFile::presetFolder, sameFolderOtherCase), name);
    EXPECT_NE (handpan::saveLockName (SharedFile::presetFolder, otherFolder), name);
    EXPECT_TRUE (
        handpan::saveLockName (SharedFile::customTunings, folder).startsWith ("KelvoHandpanTunings-"));
}
