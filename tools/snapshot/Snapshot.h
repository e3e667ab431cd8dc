#pragma once

#include "SnapshotOptions.h"

#include <juce_graphics/juce_graphics.h>

namespace handpan::snapshot
{
/** Builds a processor on temporary user-data locations, brings it into the options' state, opens
    its editor and paints the chosen component into an image. On failure the image is invalid and
    error holds one sentence. The component IDs found in the editor are added to ids when given.
    Needs the framework initialised on the calling thread (the message thread). */
juce::Image paintSnapshot (const SnapshotOptions& options, juce::String& error,
                           juce::StringArray* ids = nullptr);
} // namespace handpan::snapshot
