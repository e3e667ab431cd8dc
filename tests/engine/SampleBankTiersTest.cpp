// Takes kept in tiers at lower rates: the bank reads them as the tool wrote them, refuses tiers
// that do not fit together, publishes them safely while it decodes, and the shipped ones sound
// as the full-rate takes do.

#include "SoundArchive.h"
#include "SoundModel.h"
#include "TakeTiers.h"
#include "core/Pads.h"
#include "engine/ArchiveTestSupport.h"
#include "engine/SampleBank.h"
#include "engine/TakeReader.h"
#include "engine/TieredArchiveSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace
{
using handpan::Recording;
using handpan::SampleBank;
using namespace handpan::test;
namespace soundset = handpan::soundset;

/** The bank's frames of a tier, margins included, against the tool's. */
bool sameFrames (const Recording& take, int k, const soundset::Tier& tier, int count)
{
    // tier().frames points at the tier's frame 0, with the margin before it, while the tool's
    // vector begins at the margin. Stepping back framesBefore frames of two values each lines them
    // up. The count is in stored frames, margins included, and each frame is 4 bytes: left and
    // right at 16 bits.
    const auto* first = take.tier (k).frames - 2 * Recording::framesBefore;
    return std::memcmp (first, tier.frames.data(), (size_t) count * 2 * sizeof (std::int16_t)) == 0;
}

// Built on first use and then shared by the tests, so a test that wants to damage it must work on
// a copy.
const TieredFixture& threeSeconds()
{
    static const auto fixture = tieredFixture (3.0);
    return fixture;
}

// Sets the decoding mode of the whole class for a scope. The destructor goes back to decoding
// everything, not to the mode found before, so two of these must not be nested.
struct DecodingMode
{
    explicit DecodingMode (SampleBank::Decoding mode) { SampleBank::setDecoding (mode); }
    ~DecodingMode() { SampleBank::setDecoding (SampleBank::Decoding::everything); }
};

TEST (SampleBankTiers, TieredTakesHoldTheToolsFramesAndSoundAsTheTake)
{
    const auto& fixture = threeSeconds();
    // The loops below index the fixture's tiers by the take's, and the later checks expect exactly
    // three.
    ASSERT_EQ (fixture.tiered.tiers.size(), 3u);
    const auto archive = archiveOf (fixture);
    SampleBank bank (archive.getData(), archive.getSize());
    ASSERT_EQ (bank.error, juce::String());
    bank.waitUntilDecoded();

    const auto& take = bank.recordings[0][0];
    ASSERT_TRUE (take.complete());
    EXPECT_EQ (take.length, fixture.tiered.length);
    EXPECT_EQ (take.scale, fixture.tiered.scale);
    EXPECT_EQ (take.sampleRate, takeRate);
    ASSERT_EQ (take.tierCount(), 3);
    std::size_t audioFrames = 0;
    for (int k = 0; k < take.tierCount(); ++k)
    {
        const auto& tier = fixture.tiered.tiers[(size_t) k];
        EXPECT_EQ (take.tier (k).shift, tier.shift);
        EXPECT_EQ (take.tier (k).from, tier.from);
        EXPECT_EQ (take.tier (k).until, tier.until);
        EXPECT_TRUE (sameFrames (take, k, tier, tier.storedFrames()))
            << "tier " << k << " is copied as it is";
        // The tier's span in full-rate frames, divided by its rate step and rounded up: 1001
        // frames at shift 2 give (1001 + 3) >> 2 = 251. The margins are not part of it.
        audioFrames += (size_t) ((tier.until - tier.from + (1 << tier.shift) - 1) >> tier.shift);
    }
    // The fixture is listed once for each of the nine fields, and a stereo frame of 16-bit samples
    // takes 4 bytes.
    EXPECT_EQ (bank.decodedBytes(), 9 * audioFrames * 4) << "every tier of every take, and nothing more";

    // Read sample by sample (between a slower tier's frames as a voice reads), the tiers give
    // the take back within 16-bit rounding.
    const float peak =
        std::max (fixture.audio.getMagnitude (0, 0, 11025), fixture.audio.getMagnitude (1, 0, 11025));
    // The reference peak covers the first 11025 frames only, because the bank measures its peak in
    // the attack. Storing the samples as 16-bit integers may move it, hence the tolerance of two
    // steps of the take's scale.
    EXPECT_NEAR (take.peak, peak, 2.0f * take.scale);
    EXPECT_LT (take.onset, 10);
    double worst = 0.0;
    for (int i = 0; i < take.length; ++i)
        for (int c = 0; c < 2; ++c)
            worst = std::max (worst, (double) std::abs (take.sample (c, i) - fixture.audio.getSample (c, i)));
    // -90 dB is about 0.00003 of the peak, and the single worst sample of both channels has to
    // stay under it, including those next to a change of tier.
    EXPECT_LT (20.0 * std::log10 (worst / peak), -90.0);
    EXPECT_EQ (take.sample (0, -1), 0.0f);
    EXPECT_EQ (take.sample (1, take.length), 0.0f);

    // A copy keeps the tiers and their frames.
    const Recording copy = take;
    ASSERT_EQ (copy.tierCount(), 3);
    EXPECT_TRUE (copy.complete());
    for (int k = 0; k < copy.tierCount(); ++k)
    {
        EXPECT_EQ (copy.tier (k).from, take.tier (k).from);
        // The copy must have storage of its own. With the original's address in it, its tiers
        // would dangle as soon as the original went away.
        EXPECT_NE (copy.tier (k).frames, take.tier (k).frames);
        EXPECT_TRUE (sameFrames (copy, k, fixture.tiered.tiers[(size_t) k],
                                 fixture.tiered.tiers[(size_t) k].storedFrames()));
    }
}

struct MalformedCase
{
    const char* what;
    // Edits a listing that was valid until then, in place, and may add files for the archive to
    // carry.
    std::function<void (juce::var& element, Entries& files)> spoil;
    const char* error;
};

// The var that getProperty() returns shares its array with the element by reference count, so
// edits reach the element and the reference outlives the temporary. Adding a tier may move the
// array's items, so no such reference may be kept across an add.
juce::var& tierOf (juce::var& element, int k)
{
    return element.getProperty ("tiers", {}).getArray()->getReference (k);
}

/** A tier file as the tool writes it, but with other frames or another rate or depth. */
juce::MemoryBlock flacOf (const std::vector<std::int16_t>& frames, double rate, int bits)
{
    // The frames are interleaved, so the vector holds two values for each frame. Dividing by 32768
    // maps -32768 to -1 and 32767 to just under 1.
    juce::AudioBuffer<float> audio (2, (int) frames.size() / 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, frames[(size_t) (2 * i + c)] / 32768.0f);
    juce::MemoryBlock data;
    juce::FlacAudioFormat flac;
    {
        // The writer owns the stream and completes the file when it is destroyed. The inner scope
        // makes that happen before the block is returned; without it the data could be incomplete.
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (
            new juce::MemoryOutputStream (data, false), rate, 2, (unsigned int) bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return data;
}

TEST (SampleBankTiers, TiersThatDoNotFitTogetherEndLoadingWithAMessage)
{
    const auto& fixture = threeSeconds();
    const auto& tiers = fixture.tiered.tiers;
    constexpr auto invalid = "Invalid recording tiers in embedded bank";
    constexpr auto mismatch = "Embedded recording tier has the wrong rate, length or depth";
    const auto set = [] (juce::var& object, const char* key, juce::var value)
    { object.getDynamicObject()->setProperty (key, value); };
    // Gives one tier another file under a name of its own, so the nine good takes, which use the
    // fixture's files, stay intact.
    const auto replaceFile = [] (juce::var& element, Entries& files, int k, juce::MemoryBlock bytes)
    {
        tierOf (element, k).getDynamicObject()->setProperty ("file", "samples/spoilt.flac");
        // The first tier has to name the same file as the take. Changing only one of the two would
        // end in the message about invalid tiers before the new file was ever judged.
        if (k == 0)
            element.getDynamicObject()->setProperty ("file", "samples/spoilt.flac");
        files.push_back ({ "samples/spoilt.flac", std::move (bytes) });
    };

    // Each row breaks one rule and leaves the others alone, so that the message can be put down to
    // it. Boundaries are moved by 4 full-rate frames because that keeps their place on both the
    // half-rate and the quarter-rate grid: the gap or the overlap is then the only thing wrong.
    const std::vector<MalformedCase> cases {
        { "a shift of 3", [&] (juce::var& e, Entries&) { set (tierOf (e, 2), "shift", 3); }, invalid },
        { "a slower tier first", [&] (juce::var& e, Entries&) { set (tierOf (e, 0), "shift", 1); }, invalid },
        { "a second tier at the full rate", [&] (juce::var& e, Entries&) { set (tierOf (e, 1), "shift", 0); },
          invalid },
        { "a gap between tiers",
          [&] (juce::var& e, Entries&) { set (tierOf (e, 1), "from", tiers[1].from + 4); }, invalid },
        { "tiers out of order",
          [&] (juce::var& e, Entries&) { set (tierOf (e, 1), "until", tiers[1].from - 4); }, invalid },
        { "the last tier ends early",
          [&] (juce::var& e, Entries&) { set (tierOf (e, 2), "until", tiers[2].until - 4); }, invalid },
        { "a tier past the take's end",
          [&] (juce::var& e, Entries&) { set (e, "length", tiers[2].until - 4); }, invalid },
        { "a quarter-rate tier off its grid",
          [&] (juce::var& e, Entries&)
          {
              // Both sides of the boundary move together, so the tiers still meet without a gap.
              // Only the grid is broken: a quarter-rate tier starts on a multiple of 4, and moving
              // it from 1000 to 1002, say, leaves it between two of its frames.
              set (tierOf (e, 1), "until", tiers[2].from + 2);
              set (tierOf (e, 2), "from", tiers[2].from + 2);
          },
          invalid },
        { "a fourth tier",
          [&] (juce::var& e, Entries&)
          { e.getProperty ("tiers", {}).getArray()->add (tierOf (e, 2).clone()); },
          invalid },
        { "no tiers", [&] (juce::var& e, Entries&) { set (e, "tiers", juce::Array<juce::var>()); }, invalid },
        { "no scale", [&] (juce::var& e, Entries&) { e.getDynamicObject()->removeProperty ("scale"); },
          invalid },
        { "a scale of zero", [&] (juce::var& e, Entries&) { set (e, "scale", 0.0); }, invalid },
        { "a fractional length", [&] (juce::var& e, Entries&) { set (e, "length", 1000.5); }, invalid },
        { "a first tier that is not the take's file",
          [&] (juce::var& e, Entries&) { set (tierOf (e, 0), "file", fixture.files[1].first); }, invalid },
        { "a missing tier file",
          [&] (juce::var& e, Entries&) { set (tierOf (e, 1), "file", "samples/none.flac"); },
          "Missing embedded recording" },
        { "a half-rate tier at the full rate",
          [&] (juce::var& e, Entries& f)
          { replaceFile (e, f, 1, soundset::encodeFlac16 (tiers[1].frames, takeRate)); },
          mismatch },
        { "a tier a frame short",
          [&] (juce::var& e, Entries& f)
          {
              // The fixture is shared and const, so the frames are copied first. Removing two
              // values takes away one stereo frame, and the rate stays right, which leaves the
              // length as the only mismatch.
              auto frames = tiers[2].frames;
              frames.resize (frames.size() - 2);
              replaceFile (e, f, 2, soundset::encodeFlac16 (frames, takeRate / 4));
          },
          mismatch },
        { "a 24-bit tier",
          [&] (juce::var& e, Entries& f) { replaceFile (e, f, 0, flacOf (tiers[0].frames, takeRate, 24)); },
          mismatch },
        { "a file that is no audio",
          [&] (juce::var& e, Entries& f) { replaceFile (e, f, 1, textBytes ("not a recording")); },
          "Cannot decode embedded recording" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh listing for each row, since spoil() changes it in place and one row's damage
        // must not reach the next.
        auto bad = listing (62, fixture);
        Entries files;
        c.spoil (bad, files);
        // The spoilt element is listed after the nine good ones. It has to end the loading with
        // its message, and the nine must still be there.
        const auto archive = archiveOf (fixture, { bad }, files);
        SampleBank bank (archive.getData(), archive.getSize());
        EXPECT_EQ (bank.error, juce::String (c.error));
        std::size_t kept = 0;
        for (const auto& takes : bank.recordings)
            kept += takes.size();
        EXPECT_EQ (kept, 9u) << "the takes before the bad one stay";
    }
}

TEST (SampleBankTiers, TakeThatFailsToDecodeEndsInSilenceWhereReadingStopped)
{
    // A quarter-rate file whose frames after its header are damaged: its reader fails or gives
    // nothing, and the take is complete with silence rather than left waiting.
    const auto& fixture = threeSeconds();
    // The copy has its own bytes, so the damage does not reach the fixture other tests use.
    auto damaged = fixture;
    auto& bytes = damaged.files.back().second;
    // The first 200 bytes stay as they are, so the file still passes the checks made while
    // loading. The bank reports no error, and the damage shows up only in the background. The file
    // must be longer than 200 bytes, or the subtraction would wrap around.
    std::memset (static_cast<char*> (bytes.getData()) + 200, 0xff, bytes.getSize() - 200);
    const auto archive = archiveOf (damaged);
    SampleBank bank (archive.getData(), archive.getSize());
    ASSERT_EQ (bank.error, juce::String());
    bank.waitUntilDecoded();
    for (const auto& take : bank.recordings[0])
    {
        EXPECT_TRUE (take.complete());
        // The damaged file holds the last tier, so the first one has to match the tool's frames to
        // the end.
        EXPECT_TRUE (sameFrames (take, 0, fixture.tiered.tiers[0], fixture.tiered.tiers[0].storedFrames()))
            << "the tiers before the damage are whole";
        for (int i = take.length - 100; i < take.length; ++i)
            ASSERT_TRUE (std::isfinite (take.sample (0, i)));
    }
}

TEST (SampleBankTiers, ShippedBankKeepsAtMost48MiBOfFrames)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_EQ (bank->error, juce::String());
    bank->waitUntilDecoded();
    EXPECT_LE (bank->decodedBytes(), (std::size_t) 48 << 20);
    // The lower bound keeps the limit honest: a bank that had lost most of its takes would pass
    // the upper one easily.
    EXPECT_GT (bank->decodedBytes(), (std::size_t) 20 << 20) << "every take is in it";
    for (const auto& takes : bank->recordings)
        for (const auto& take : takes)
            EXPECT_GE (take.tierCount(), 1);
}

/** A take read at a position of the full rate as a voice reads it: from the tier that covers it,
    at the tier's own position. */
float readTiers (const Recording& take, int channel, double position)
{
    const int frame = (int) position;
    int k = 0;
    // until is exclusive, so a frame equal to it belongs to the next tier. The last tier takes
    // whatever is left, and k never runs past the list.
    while (k + 1 < take.tierCount() && frame >= take.tier (k).until)
        ++k;
    const auto& tier = take.tier (k);
    // Turns the full-rate position into one of the tier's own frames. In a tier from 1000 with
    // shift 2, position 1010 becomes 2.5: index 2 and a fraction of 0.5.
    const double at = (position - tier.from) / (1 << tier.shift);
    const auto index = (std::int64_t) std::floor (at);
    const auto value =
        handpan::TakeReader::read (tier.frames, index, (float) (at - (double) index), take.scale);
    return channel == 0 ? value.left : value.right;
}

/** The unquantised take read with the same kernel at the full rate. */
float readFloat (const juce::AudioBuffer<float>& audio, int channel, double position)
{
    const auto index = (int) std::floor (position);
    const auto frac = (float) (position - index);
    double sum = 0.0;
    for (int k = 0; k < handpan::TakeReader::taps; ++k)
    {
        // The kernel starts TakeReader::before frames ahead of the position. Frames beyond either
        // end add nothing, which equals the silent margins that a stored take has there.
        const int i = index - handpan::TakeReader::before + k;
        if (i >= 0 && i < audio.getNumSamples())
            sum += handpan::TakeReader::weight (k, frac) * audio.getSample (channel, i);
    }
    return (float) sum;
}

TEST (SoundCheckTiers, ShippedTiersSoundAsTheFullRateTakesAtEveryTransposition)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_EQ (bank->error, juce::String());
    bank->waitUntilDecoded();

    // The generator's takes before they were split, field by field side by side.
    std::vector<std::future<std::vector<std::pair<double, int>>>> fields;
    // One task for each pad, kept in pad order. They use the bank by reference; a future made by
    // std::async waits for its task when destroyed, and the bank is declared earlier, so it
    // outlives them even if the test ends early.
    for (int pad = 0; pad < handpan::padCount; ++pad)
        fields.push_back (std::async (
            std::launch::async,
            [pad, &bank]
            {
                std::vector<std::pair<double, int>> worst; // per take: residual in dB, tier count
                // Takes are paired by position alone, so the generator must render them in the
                // order in which the bank lists them. The Gu counter starts at 0 in every task,
                // which is right only while a single pad renders the Gu.
                size_t field = 0, gu = 0;
                for (const auto& rendered : soundset::renderField (pad))
                {
                    const auto& take = rendered.technique == soundset::Technique::gu
                                           ? bank->gu.at (gu++)
                                           : bank->recordings[(size_t) pad].at (field++);
                    double residual = 0.0;
                    // Ratio 1 reads whole frames only: 0, 3, 6. The other two step by 2.247 and
                    // 4.005 frames and so fall between frames, where the tiers' interpolation is
                    // put to the test as well. Reading stops 8 frames short of the end.
                    for (const double ratio : { 1.0, 0.749, 1.335 })
                        for (double p = 0.0; p < take.length - 8; p += 3.0 * ratio)
                            for (int c = 0; c < 2; ++c)
                                residual =
                                    std::max (residual, (double) std::abs (readTiers (take, c, p) -
                                                                           readFloat (rendered.audio, c, p)));
                    // The largest difference found in the take, relative to its own peak, so quiet
                    // and loud takes are held to the same limit.
                    worst.push_back ({ 20.0 * std::log10 (residual / take.peak), take.tierCount() });
                }
                return worst;
            }));

    // get() waits for a pad's task and passes on an exception thrown in it, such as the one from
    // at() when the bank has fewer takes than the generator.
    int tiered = 0, takes = 0;
    for (int pad = 0; pad < handpan::padCount; ++pad)
        for (const auto& [db, tierCount] : fields[(size_t) pad].get())
        {
            EXPECT_LT (db, -90.0) << "pad " << pad << ", take " << takes;
            tiered += tierCount > 1 ? 1 : 0;
            ++takes;
        }
    // Gu takes are counted here too, since they come out of renderField() with the others.
    EXPECT_EQ (takes, 256);
    EXPECT_GT (tiered, 200) << "most takes are kept at lower rates after their attack";
}
} // namespace

// Decoding in the background publishes a tiered take's frames only once every tier holds them.
TEST (Concurrency, TieredTakeIsReadableAtEveryStepOfItsDecoding)
{
    const auto fixture = tieredFixture (8.0);
    ASSERT_EQ (fixture.tiered.tiers.size(), 3u);
    const auto archive = archiveOf (fixture);

    // The watcher must see the take at a few of its steps; on a busy computer the decoders may
    // finish before it has looked, and the run is made again.
    bool torn = false;
    int steps = 0;
    // steps is replaced on each attempt, but torn is kept from all of them: a bad frame seen once
    // fails the test, even if that run showed too few steps.
    for (int attempt = 0; attempt < 20 && steps <= 2; ++attempt)
    {
        std::unique_ptr<SampleBank> bank;
        {
            // The mode matters while the bank is constructed. This one is built with its
            // background decoding held back and stays so until resume(), although the class is
            // back to decoding everything at the end of the scope.
            DecodingMode held (SampleBank::Decoding::held);
            bank = std::make_unique<SampleBank> (archive.getData(), archive.getSize());
        }
        ASSERT_EQ (bank->error, juce::String());
        // Checked before resume(), so these frames can only come from the constructor.
        for (const auto& takes : bank->recordings)
            ASSERT_GE (takes.front().readableFrames(), (int) (0.25 * takeRate))
                << "the attack is there at once";

        std::atomic<bool> tornHere { false };
        std::atomic<int> stepsHere { 0 };
        std::thread reader (
            [&]
            {
                int last = -1;
                // Looks at the takes over and over without sleeping, and ends after a pass in
                // which all of them were readable to their end.
                for (bool complete = false; !complete;)
                {
                    complete = true;
                    for (const auto& takes : bank->recordings)
                    {
                        const auto& take = takes.front();
                        // Read once and used for everything below. The number may grow meanwhile,
                        // but what was published at this moment must already be final in each
                        // tier.
                        const int readable = take.readableFrames();
                        complete = complete && readable >= take.length;
                        // Only the first field's take is counted. last begins at -1, so the first
                        // look is a step too; more than two steps therefore mean that at least one
                        // value between the first and the last was seen.
                        if (&takes == &bank->recordings[0] && readable != last)
                        {
                            last = readable;
                            ++stepsHere;
                        }
                        // The last frames that a read below `readable` reaches, in every tier.
                        for (int k = 0; k < take.tierCount(); ++k)
                        {
                            // Tiers have different rates and margins, so one readable length
                            // reaches a different number of stored frames in each.
                            const int count = take.storedFramesFor (k, readable);
                            const auto& tier = fixture.tiered.tiers[(size_t) k];
                            // Only the newest 32 frames are compared, which keeps a look short; if
                            // fewer are stored, it starts at the first.
                            const int first = std::max (0, count - 32);
                            // Both pointers are set to the same stored frame, counted from the
                            // start of the margin. For first = 10 that is ten frames after the
                            // margin begins, two values each.
                            if (std::memcmp (take.tier (k).frames - 2 * (Recording::framesBefore - first),
                                             tier.frames.data() + 2 * first,
                                             (size_t) (count - first) * 2 * sizeof (std::int16_t)) != 0)
                                tornHere = true;
                        }
                    }
                }
            });
        // Resumed only after the watcher has been created, so that it has a chance to see the
        // earliest steps.
        bank->resume();
        // The watcher returns only when every take is complete, so joining it also waits for the
        // decoding.
        reader.join();
        torn = torn || tornHere.load();
        steps = stepsHere.load();
        // The watcher compared only the tails, so the finished tiers are now compared whole,
        // margins included.
        for (const auto& takes : bank->recordings)
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE (sameFrames (takes.front(), k, fixture.tiered.tiers[(size_t) k],
                                         fixture.tiered.tiers[(size_t) k].storedFrames()));
    }
    EXPECT_FALSE (torn) << "a published frame was not yet the tool's";
    EXPECT_GT (steps, 2) << "the take was watched while it was decoded";
}

// An offline render decodes the pieces it waits for on its own thread. Two rendering threads take
// pieces of the same takes side by side: each piece is decoded once and every frame comes out as
// the tool wrote it.
TEST (Concurrency, PiecesDecodedOnRenderingThreadsAreTheToolsFrames)
{
    // Declared before the bank, so the mode stays in force for the bank's whole life and is reset
    // after the bank has gone.
    const DecodingMode lazy (SampleBank::Decoding::onlyWhatPlays);
    const auto fixture = tieredFixture (4.0);
    const auto archive = archiveOf (fixture);
    const auto bank = std::make_unique<SampleBank> (archive.getData(), archive.getSize());
    ASSERT_EQ (bank->error, juce::String());

    // Goes round the takes until one pass finds all of them complete. Both threads run it on the
    // same bank: one also calls want() for each take on every round, the other just decodes what
    // it can get.
    const auto render = [&bank] (bool wants)
    {
        for (bool complete = false; !complete;)
        {
            complete = true;
            for (const auto& takes : bank->recordings)
            {
                const auto& take = takes.front();
                if (wants)
                    bank->want (take);
                // When decodeHere() returns false, the thread yields before it looks again, which
                // gives the other thread time to finish the piece it may be holding.
                if (!take.complete() && !bank->decodeHere (take))
                    std::this_thread::yield();
                complete = complete && take.complete();
            }
        }
    };
    std::thread first (render, true), second (render, false);
    first.join();
    second.join();

    EXPECT_GT (bank->backgroundFrames(), 0);
    // Compared after both threads have joined, so nothing is being written any more. A piece that
    // was skipped, or written to the wrong place, would show up here as different bytes.
    for (const auto& takes : bank->recordings)
        for (size_t k = 0; k < fixture.tiered.tiers.size(); ++k)
            EXPECT_TRUE (sameFrames (takes.front(), (int) k, fixture.tiered.tiers[k],
                                     fixture.tiered.tiers[k].storedFrames()))
                << "tier " << k;
}
