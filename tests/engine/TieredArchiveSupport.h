#pragma once

#include "SoundArchive.h"
#include "TakeTiers.h"
#include "core/Pads.h"
#include "engine/ArchiveTestSupport.h"
#include "tools/SyntheticTake.h"

#include <utility>
#include <vector>

// Archives of takes kept in tiers as the sound-set tool keeps them, for tests of the bank and of
// the voices that read them.
namespace handpan::test
{
using Entries = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

/** A take split by the tool, with its tiers' files as the tool writes them. */
struct TieredFixture
{
    juce::AudioBuffer<float> audio;
    handpan::soundset::TieredTake tiered;
    Entries files;
};

inline TieredFixture tieredFixture (double seconds, const juce::String& stem = "samples/take")
{
    TieredFixture fixture { syntheticTake (seconds, 0.2, 0.1), {}, {} };
    fixture.tiered = handpan::soundset::splitIntoTiers (fixture.audio);
    for (const auto& tier : fixture.tiered.tiers)
        fixture.files.push_back (
            { stem + "_" + juce::String (tier.shift) + ".flac",
              handpan::soundset::encodeFlac16 (tier.frames, takeRate / (1 << tier.shift)) });
    return fixture;
}

/** The manifest element of a tiered take, as the tool lists it. */
inline juce::var listing (int note, const TieredFixture& fixture)
{
    auto* element = new juce::DynamicObject();
    element->setProperty ("note", note);
    element->setProperty ("file", fixture.files.front().first);
    element->setProperty ("length", fixture.tiered.length);
    element->setProperty ("scale", (double) fixture.tiered.scale);
    juce::Array<juce::var> tiers;
    for (size_t k = 0; k < fixture.tiered.tiers.size(); ++k)
    {
        auto* tier = new juce::DynamicObject();
        tier->setProperty ("shift", fixture.tiered.tiers[k].shift);
        tier->setProperty ("from", fixture.tiered.tiers[k].from);
        tier->setProperty ("until", fixture.tiered.tiers[k].until);
        tier->setProperty ("file", fixture.files[k].first);
        tiers.add (juce::var (tier));
    }
    element->setProperty ("tiers", tiers);
    return juce::var (element);
}

/** Every field gets the fixture's take; `extra` elements follow, with their own files. */
inline juce::MemoryBlock archiveOf (const TieredFixture& fixture, const juce::Array<juce::var>& extra = {},
                                    const Entries& extraFiles = {})
{
    juce::Array<juce::var> manifest;
    for (auto note : handpan::originalNotes)
        manifest.add (listing (note, fixture));
    manifest.addArray (extra);
    Entries entries { { "manifest.json", textBytes (juce::JSON::toString (juce::var (manifest))) } };
    entries.insert (entries.end(), fixture.files.begin(), fixture.files.end());
    entries.insert (entries.end(), extraFiles.begin(), extraFiles.end());
    return zipOf (entries);
}
} // namespace handpan::test
