#pragma once

#include "SoundModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace handpan::soundset
{
/** Bump whenever the model or the archive layout changes: the archive must then be regenerated. */
constexpr int generatorVersion = 5;

/** Lower-case hex SHA-256 digest of the bytes. */
juce::String sha256Hex (const void* data, size_t size);

/** One tier's 16-bit frames (two channels interleaved) as a 16-bit stereo FLAC file at the
    given rate, every value kept exactly. */
juce::MemoryBlock encodeFlac16 (const std::vector<std::int16_t>& frames, double rate);

struct ArchiveEntry
{
    juce::String name;
    juce::MemoryBlock data;
};

/** A zip archive with every entry stored uncompressed and a fixed file time, so that the same
    entries always give the same bytes (the framework's builder writes local times). */
juce::MemoryBlock writeStoredZip (const std::vector<ArchiveEntry>& entries);

/** The archive entry name of a take, numbered from 0 within its field and technique:
    "samples/A3_01.flac" is the Ding's first tone take, "samples/D4_slap_02.flac" the second slap
    on D4, "samples/Gu_01.flac" the first Gu. A tier kept at a lower rate adds its rate:
    "samples/A3_01_22050.flac". */
juce::String takeFileName (int pad, Technique technique, int take, int shift = 0);

/** Synthesises every take and builds the complete sample archive: "manifest.json" (each take's
    note, technique, strike strength, length, scale and tiers, each tier's file with its size and
    digest), a short "README.txt" and the tiers' files. */
juce::MemoryBlock buildSoundSetArchive();
} // namespace handpan::soundset
