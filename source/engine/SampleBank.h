#pragma once

#include "engine/Technique.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace handpan
{
/** Frees a take's frames the way Recording took them. */
struct FrameRelease
{
    std::size_t bytes = 0;
    void operator() (std::int16_t* frames) const noexcept;
};

/** One take: 16-bit frames of two interleaved channels, with a scale back to sample values, kept
    in one to three tiers (see Tier). The frames are decoded from the start onwards, perhaps while
    the take already plays: readableFrames() says how far, and a voice never reads past it. Zero
    frames lie before and after the audio, so that the reader's window may reach beyond both ends. */
struct Recording
{
    static constexpr int framesBefore = 8; ///< zero frames ahead of the audio
    static constexpr int framesAfter = 16; ///< zero frames after it

    double sampleRate = 44100.0;
    float peak = 0.0f;      ///< largest absolute sample of the attack (the first quarter second)
    int onset = 0;          ///< first frame of the first 0.2 s louder than 0.02 × peak, else 0
    float strength = -1.0f; ///< strike strength (0 to 1) the take was recorded at; -1 = not known
    Technique technique = Technique::tone;
    int length = 0;                ///< frames of audio
    float scale = 1.0f / 32767.0f; ///< sample value of one step of the 16-bit frames

    /** The first frame of the audio in the first tier (frame i is at frames() + 2 i, for i up to
        framesAfter past tier (0).until). [any thread] */
    const std::int16_t* frames() const noexcept { return storage.get() + 2 * framesBefore; }

    /** A stretch of the take and the rate it is kept at. A struck take soon loses the content
        that needs its full rate, so the bank may keep what follows at a half or a quarter of it:
        a tier holds every 2^shift-th frame of the take, band-limited to a quarter of its own rate.
        The tiers follow each other: the first starts at frame 0, the last ends at length. */
    struct Tier
    {
        int shift = 0; ///< the tier's frames lie 2^shift frames of the take apart
        int from = 0;  ///< the first frame of the take read from this tier, a multiple of 2^shift
        int until = 0; ///< the frame of the take where the next tier takes over; length for the last
        /** The tier's frame at the take's frame `from`; tier frame i lies at frames + 2 i, two
            channels interleaved. framesBefore frames before it and framesAfter frames past
            the one at `until` may be read: audio of the take, or zeros beyond its ends. */
        const std::int16_t* frames = nullptr;
    };
    static constexpr int maxTiers = 3;
    int tierCount() const noexcept { return tiers; }
    const Tier& tier (int k) const noexcept { return tierList[(size_t) k]; }

    /** Take frames from the start that are decoded and may be read, in every tier that covers
        them (a tier's frames past its `until` come with the frames before it). [any thread] */
    int readableFrames() const noexcept { return decoded.load (std::memory_order_acquire); }
    bool complete() const noexcept { return readableFrames() >= length; }

    /** Sample value of a channel at a frame of the take, from the tier that covers it (read
        between a slower tier's frames as a voice reads them; zero outside a tiered take), for
        tests and tools. [any thread] */
    float sample (int channel, int frame) const noexcept;

    /** A complete take from audio (one or two channels), with its peak, onset and a scale that
        uses the whole 16-bit range. [message thread] */
    static Recording fromAudio (const juce::AudioBuffer<float>& audio, double sampleRate);

    Recording() = default;
    Recording (const Recording& other);
    Recording& operator= (const Recording& other);
    Recording (Recording&& other) noexcept;
    Recording& operator= (Recording&& other) noexcept;

    // What the bank's decoder fills. [message thread, decoder thread]
    void allocate (int frameCount);
    /** Room for tiers that follow each other from frame 0 to frameCount (their frames pointers
        are set here), in one allocation, every frame zero until it is written. */
    void allocateTiers (int frameCount, const std::vector<Tier>& layout);
    std::int16_t* writableFrames() noexcept { return storage.get() + 2 * framesBefore; }
    /** Tier k's first kept frame (framesBefore before the one at its `from`). */
    std::int16_t* writableTier (int k) noexcept
    {
        return const_cast<std::int16_t*> (tierList[(size_t) k].frames) - 2 * framesBefore;
    }
    /** Frames a tier keeps, its margins included. */
    static int storedFrames (const Tier& tier) noexcept;
    /** Frames of tier k, from its first kept one, that a read anywhere below the take frame
        `takeFrames` may reach: up to framesAfter past the one there, or the whole tier once it
        reaches `until`. A tiered take publishes a frame count only once these are written. */
    int storedFramesFor (int k, int takeFrames) const noexcept;
    void publish (int frameCount) noexcept { decoded.store (frameCount, std::memory_order_release); }
    int source = -1; ///< the bank's decoding source of the take; -1 = none (complete)

private:
    /** Takes the other's rate, peak, onset, strength, technique and scale. */
    void describeAs (const Recording& other) noexcept;
    /** Zeroed frames whose pages cost no memory until they are written. */
    static std::unique_ptr<std::int16_t, FrameRelease> zeroedFrames (std::size_t count);
    std::unique_ptr<std::int16_t, FrameRelease> storage;
    std::atomic<int> decoded { 0 };
    int tiers = 1;
    std::array<Tier, maxTiers> tierList {};
};

/** Every recorded strike of the pan, shared by all processors through
    juce::SharedResourcePointer. The takes stay in memory as 16-bit frames; the compressed
    archive is read where it lies.

    Construction decodes the attack of every take (what the first notes need), and background
    threads decode the rest while the instrument already plays; the audio thread reads what is
    decoded without locks. After construction only the decoded frames change. */
struct SampleBank
{
    /** Decodes the embedded archive. [message thread] */
    SampleBank();

    /** Decodes the zip archive in the given bytes (copied, since the rest is decoded after the
        call). Problems end loading and are recorded in error; nothing throws. [message thread] */
    SampleBank (const void* archiveData, size_t byteCount);

    /** Empty bank with no takes and no error, for tests that fill recordings themselves. */
    struct Empty
    {
    };
    explicit SampleBank (Empty);

    ~SampleBank();
    SampleBank (const SampleBank&) = delete;
    SampleBank& operator= (const SampleBank&) = delete;

    /** How banks made from now on decode: every take in the background (the default, for an
        instrument that may play anything), or only what is played, piece by piece as the
        playing reaches it, by the thread that plays it (for a render of a score, which waits for
        it: see decodeHere()). [message thread] */
    enum class Decoding
    {
        everything,
        onlyWhatPlays,
        held ///< the attacks only until resume(): for tests of a voice that outruns the decoder
    };
    static void setDecoding (Decoding mode);

    /** Lets a held bank decode the rest. [any thread] */
    void resume() noexcept { heldBack.store (false); }

    /** Threads the first decode uses: the computer's hardware threads (at most eight and at most
        one per take are started). [any thread] */
    static size_t decodeThreads();

    /** Asks for a take to be decoded whole soon; lock-free. [audio thread] */
    void want (const Recording& take) const noexcept;

    /** Decodes the take's next piece on the calling thread, unless a decoder thread holds it or
        the bank is held back: for an offline render, which would otherwise wait for a decoder.
        True when it decoded something. [an offline render] */
    bool decodeHere (const Recording& take) const;

    /** Waits until every take is decoded, or with onlyWhatPlays until every take asked for is
        (decoding them on the calling thread). [message thread, or an offline render] */
    void waitUntilDecoded() const;

    /** Bytes of 16-bit frames decoded so far, over every take, the Gu's and every tier. [any thread] */
    std::size_t decodedBytes() const noexcept;

    /** Bytes of the archive the bank decodes from that are in the process's memory now (on
        Linux, its pages mapped in; elsewhere its whole size). [any thread, not the audio thread] */
    std::size_t residentArchiveBytes() const noexcept;

    /** Frames decoded in the background so far, summed over every take. [any thread] */
    std::int64_t backgroundFrames() const noexcept
    {
        return decodedInBackground.load (std::memory_order_relaxed);
    }

    std::array<std::vector<Recording>, 9> recordings;
    std::vector<Recording> gu; ///< the bottom port's palm strikes
    double longestSeconds = 0.0;
    juce::String error;

    struct Source;
    struct Scratch;

private:
    void load (const void* archiveData, size_t archiveBytes);
    enum class Role
    {
        played, ///< decodes the takes that are struck
        rest    ///< decodes every take, what is played first
    };
    void startDecoders();
    void decodeInBackground (Role role);
    Source* nextSource (Role role);
    bool everyTakeDecoded() const;
    void decodePiece (Source& source, Scratch& scratch) const;
    void decodeOneFile (Source& source, juce::AudioBuffer<float>& scratch) const;
    void releaseArchivePages() noexcept;

    juce::MemoryBlock ownedArchive; ///< the bytes of an archive not embedded in the program
    std::unique_ptr<juce::ZipFile> zip;
    const void* archive = nullptr;
    size_t archiveSize = 0;
    bool archiveEmbedded = false; ///< in the program's read-only pages, which may be given back
    std::atomic<bool> archiveReleased { false };
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::thread> decoders;
    std::atomic<bool> quitting { false };
    std::atomic<bool> heldBack { false };
    bool onlyWhatPlays = false;
    mutable std::atomic<std::int64_t> decodedInBackground { 0 };
};
} // namespace handpan
