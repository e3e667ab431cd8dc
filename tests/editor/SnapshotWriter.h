#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan::test
{
/** Paints a component into a PNG named after the state it shows, in the folder named by the
    environment variable HANDPAN_SNAPSHOTS; does nothing when the variable is not set, so that
    ordinary test runs write no files. */
inline void writeSnapshotIfAsked (juce::Component& component, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("HANDPAN_SNAPSHOTS", {});
    if (folder.isEmpty())
        return;

    const juce::File directory (folder);
    directory.createDirectory();
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 2.0f);
    auto file = directory.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}
} // namespace handpan::test
