/*
 * Builds small zip archives in memory, loads a SampleBank from each and checks which takes it
 * kept, in what order, and which error it reports; other tests check the shipped archive through
 * the shared bank. Loading follows the manifest from the top and stops at the first problem, so a
 * failed load keeps just the takes listed before it. Errors, lengths and attacks are settled when
 * the constructor returns, while later frames are decoded in the background. Tests that read those
 * frames therefore call waitUntilDecoded() first.
 */
#include "engine/SampleBank.h"
#include "core/Pads.h"
#include "engine/ArchiveTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using handpan::Recording;
using handpan::SampleBank;
using namespace handpan::test;

// A stereo sine of 2000 frames at half of full scale. It advances 0.05 radians a frame, so one
// period is about 126 frames and the file holds nearly sixteen.
juce::MemoryBlock shortTone()
{
    return wavFile (2, 2000, [] (int i) { return 0.5f * std::sin ((float) i * 0.05f); });
}

/** A manifest with one tone for each of the first noteCount recorded notes, plus any extra
    elements appended. */
std::vector<std::pair<juce::String, juce::MemoryBlock>> completeArchive (juce::StringArray extraElements = {},
                                                                         size_t noteCount = handpan::padCount)
{
    juce::StringArray elements;
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

    for (size_t i = 0; i < noteCount; ++i)
    {
        const auto note = handpan::originalNotes[i];
        // Note 57 gives samples/57.wav. Tests below list these files again by that name, so
        // changing the pattern breaks their extra elements.
        const auto name = "samples/" + juce::String (note) + ".wav";
        elements.add (manifestEntry (note, name));
        entries.push_back ({ name, shortTone() });
    }

    elements.addArray (extraElements);
    // The manifest can be written only once the loop has gathered its elements, yet it goes in
    // front, because the strength test rewrites entries[0]. Extra elements stand last in it, so
    // their takes follow the plain tone of the same pad.
    entries.insert (entries.begin(),
                    { "manifest.json", textBytes ("[" + elements.joinIntoString (",") + "]") });
    return entries;
}

// Counts the takes of the tone fields only. Those in bank.gu are left out, so a Gu in the manifest
// does not raise the number.
size_t takeCount (const SampleBank& bank)
{
    size_t count = 0;

    for (const auto& takes : bank.recordings)
        count += takes.size();

    return count;
}

// Callers pass a temporary block that is gone at the end of their statement, while decoding may
// still be going on. The tests thus rely on the bank not reading the caller's bytes after its
// constructor returns.
SampleBank bankOf (const juce::MemoryBlock& zip)
{
    return SampleBank (zip.getData(), zip.getSize());
}

TEST (SampleBank, ShippedArchiveLoadsEveryTake)
{
    // SharedResourcePointer keeps one object per type for as long as any pointer to it lives, so
    // both pointers must lead to the same address.
    juce::SharedResourcePointer<SampleBank> bank;
    juce::SharedResourcePointer<SampleBank> second;
    EXPECT_EQ (&*bank, &*second) << "a second instance must reuse the decoded bank";

    EXPECT_EQ (bank->error, juce::String());
    for (size_t pad = 0; pad < bank->recordings.size(); ++pad)
        EXPECT_EQ (std::count_if (bank->recordings[pad].begin(), bank->recordings[pad].end(),
                                  [] (const Recording& take)
                                  { return take.technique == handpan::Technique::tone; }),
                   9)
            << "pad " << pad << ": three layers of three alternates";
    EXPECT_EQ (bank->gu.size(), 4u);

    // Read before waiting on purpose: the longest length has to be known without the background
    // decoding being finished.
    EXPECT_NEAR (bank->longestSeconds, 10.62, 0.05);
    bank->waitUntilDecoded();

    for (const auto& takes : bank->recordings)
    {
        for (const auto& take : takes)
        {
            EXPECT_TRUE (take.complete());
            EXPECT_EQ (take.sampleRate, 44100.0);
            // A take can be read a little outside its own range, from -framesBefore up to length +
            // framesAfter, because an interpolating read near either end needs neighbours there.
            // They must be silence.
            for (int i = -Recording::framesBefore; i < 0; ++i)
                EXPECT_EQ (take.sample (0, i) + take.sample (1, i), 0.0f);
            for (int i = take.length; i < take.length + Recording::framesAfter; ++i)
                EXPECT_EQ (take.sample (0, i) + take.sample (1, i), 0.0f);

            // At 44100 Hz the upper bound is 882 frames, so a shipped take has to speak within 20
            // ms, but not on its very first frame.
            EXPECT_GT (take.onset, 0);
            EXPECT_LT (take.onset, (int) (0.02 * take.sampleRate));
        }
    }
}

TEST (SampleBank, CompleteArchiveLoadsInManifestOrderWhateverTheCompression)
{
    // Level 0 stores the files as they are and 9 compresses them hardest. The extra element lists
    // note 62 with the file of note 57, so two takes share one file: nine plain tones and this one
    // make ten.
    for (auto level : { 0, 9 })
    {
        const auto bank = bankOf (zipOf (completeArchive ({ manifestEntry (62, "samples/57.wav") }), level));
        EXPECT_EQ (bank.error, juce::String()) << "compression " << level;
        EXPECT_EQ (takeCount (bank), 10u);
        ASSERT_EQ (bank.recordings[1].size(), 2u);
        EXPECT_NEAR (bank.longestSeconds, 2000.0 / 44100.0, 1e-9);
    }
}

struct FailureCase
{
    const char* what;
    // A function rather than a finished archive, so that each one is built when its row is run.
    std::function<std::vector<std::pair<juce::String, juce::MemoryBlock>>()> archive;
    const char* error;
    // How many takes stand before the first problem in the manifest, not how many good ones the
    // archive holds.
    size_t takesKept;
};

TEST (SampleBank, BadArchivesKeepWhatLoadedAndNameTheFirstProblem)
{
    // Takes the manifest as raw text, so a row can pass something that is not an array or not JSON
    // at all.
    const auto withManifest =
        [] (juce::String manifest, std::vector<std::pair<juce::String, juce::MemoryBlock>> files = {})
    {
        files.insert (files.begin(), { "manifest.json", textBytes (manifest) });
        return files;
    };
    const auto one = [] (int note, const juce::String& file) { return manifestEntry (note, file); };

    // The rows capture the two helpers by reference, which holds because they are called before
    // the test ends. In the last row eight of nine fields have a take: nothing in the manifest is
    // bad, so all eight stay and the error comes from the empty field.
    const std::vector<FailureCase> cases {
        { "no manifest",
          [] {
              return std::vector<std::pair<juce::String, juce::MemoryBlock>> { { "samples/a.wav",
                                                                                 shortTone() } };
          },
          "Embedded sample manifest is missing", 0 },
        { "manifest in another case",
          [] {
              return std::vector<std::pair<juce::String, juce::MemoryBlock>> { { "Manifest.json",
                                                                                 textBytes ("[]") } };
          },
          "Embedded sample manifest is missing", 0 },
        { "manifest is an object", [&] { return withManifest ("{ \"note\": 57 }"); },
          "Invalid embedded sample manifest", 0 },
        { "manifest is not JSON", [&] { return withManifest ("samples/A3_01.flac"); },
          "Invalid embedded sample manifest", 0 },
        { "empty manifest", [&] { return withManifest ("[]"); }, "A tone field has no recordings", 0 },
        { "note 60 after a good take",
          [&]
          {
              // Note 57 is kept and note 60 belongs to no field, so loading ends there. The valid
              // note 62 behind it is never added, which makes the count 1 and not 2.
              return withManifest ("[" + one (57, "a.wav") + "," + one (60, "a.wav") + "," +
                                       one (62, "a.wav") + "]",
                                   { { "a.wav", shortTone() } });
          },
          "Invalid note in embedded bank", 1 },
        { "note missing",
          [&] {
              return withManifest ("[{ \"file\": \"a.wav\" }]", { { "a.wav", shortTone() } });
          },
          "Invalid note in embedded bank", 0 },
        { "element not an object",
          [&] {
              // The bare 57 would be a valid note number, but it is no object with a note in it,
              // so it gets the same message as a bad note.
              return withManifest ("[" + one (57, "a.wav") + ", 57]", { { "a.wav", shortTone() } });
          },
          "Invalid note in embedded bank", 1 },
        { "file not in the archive",
          [&]
          {
              return withManifest ("[" + one (57, "a.wav") + "," + one (62, "b.wav") + "]",
                                   { { "a.wav", shortTone() } });
          },
          "Missing embedded recording", 1 },
        { "file name differs in case",
          [&] {
              return withManifest ("[" + one (57, "A.wav") + "]", { { "a.wav", shortTone() } });
          },
          "Missing embedded recording", 0 },
        { "file is not audio",
          [&] {
              return withManifest ("[" + one (57, "a.wav") + "]",
                                   { { "a.wav", textBytes ("not audio at all") } });
          },
          "Cannot decode embedded recording", 0 },
        { "one-sample recording",
          [&]
          {
              // The second file is a proper WAV with a single frame. It is refused as undecodable,
              // while the take before it stays.
              return withManifest (
                  "[" + one (57, "a.wav") + "," + one (62, "b.wav") + "]",
                  { { "a.wav", shortTone() }, { "b.wav", wavFile (2, 1, [] (int) { return 0.5f; }) } });
          },
          "Cannot decode embedded recording", 1 },
        // Takes decode on several threads; what stays is still what came before the first problem.
        { "undecodable take between good ones",
          [&]
          {
              // Notes 64 and 65 have a good file and may be decoded before the bad one is found
              // out, yet they must be dropped: only note 57 precedes the problem.
              return withManifest ("[" + one (57, "a.wav") + "," + one (62, "bad.wav") + "," +
                                       one (64, "a.wav") + "," + one (65, "a.wav") + "]",
                                   { { "a.wav", shortTone() }, { "bad.wav", textBytes ("not audio") } });
          },
          "Cannot decode embedded recording", 1 },
        { "undecodable take before a bad note",
          [&]
          {
              // Two problems in one manifest. The bad note could be seen without decoding
              // anything, but the broken file is listed earlier and its message has to win.
              return withManifest ("[" + one (57, "a.wav") + "," + one (62, "bad.wav") + "," +
                                       one (60, "a.wav") + "]",
                                   { { "a.wav", shortTone() }, { "bad.wav", textBytes ("not audio") } });
          },
          "Cannot decode embedded recording", 1 },
        { "a field without takes", [] { return completeArchive ({}, 8); }, "A tone field has no recordings",
          8 },
    };

    for (const auto& c : cases)
    {
        const auto bank = bankOf (zipOf (c.archive()));
        EXPECT_EQ (bank.error, juce::String (c.error)) << c.what;
        EXPECT_EQ (takeCount (bank), c.takesKept) << c.what;
    }
}

TEST (SampleBank, BytesThatAreNotAnArchiveLoadNothing)
{
    // Starts with the four bytes that open a zip entry, but no archive directory follows. It ends
    // up with the same message as a zip without a manifest, as does the empty block.
    const juce::String garbage ("PK\x03\x04 this is not really a zip file");
    for (const auto& bytes : { juce::MemoryBlock(), textBytes (garbage) })
    {
        const auto bank = bankOf (bytes);
        EXPECT_EQ (bank.error, juce::String ("Embedded sample manifest is missing"));
        EXPECT_EQ (takeCount (bank), 0u);
        EXPECT_EQ (bank.longestSeconds, 0.0);
    }
}

TEST (SampleBank, TakeMeasuresPeakOnsetAndKeepsAZeroTail)
{
    // Mono, quiet lead-in below 2 % of the peak, first loud sample at 300, peak 0.8 at 900.
    const auto mono = wavFile (
        1, 5000, [] (int i) { return i == 900 ? -0.8f : (i < 300 ? 0.01f : (i % 2 ? 0.3f : -0.3f)); });
    // Stereo whose only loud sample lies after 0.2 seconds.
    const auto late = wavFile (
        2, 12000, [] (int i) { return i == 9000 ? 0.9f : 0.0f; }, 22050.0);

    const auto bank =
        bankOf (zipOf ({ { "manifest.json", textBytes ("[" + manifestEntry (57, "mono.wav") + "," +
                                                       manifestEntry (62, "late.wav") + "]") },
                         { "mono.wav", mono },
                         { "late.wav", late } }));
    ASSERT_EQ (bank.recordings[0].size(), 1u);
    ASSERT_EQ (bank.recordings[1].size(), 1u);

    // At 22050 Hz the late take's attack ends near frame 5512, so frame 9000, read at the end,
    // exists only after the background work.
    bank.waitUntilDecoded();
    const auto& monoTake = bank.recordings[0][0];
    ASSERT_EQ (monoTake.length, 5000);
    // The loudest sample is -0.8, so the peak is taken from magnitudes.
    EXPECT_NEAR (monoTake.peak, 0.8f, 1e-5f);
    // The threshold is 2 % of 0.8, which is 0.016. The lead-in at 0.01 stays below it, and frame
    // 300, the first at 0.3, is above.
    EXPECT_EQ (monoTake.onset, 300);

    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (monoTake.sample (0, i), monoTake.sample (1, i)) << "mono must fill both channels";

    const auto& lateTake = bank.recordings[1][0];
    EXPECT_EQ (lateTake.sampleRate, 22050.0);
    // The peak is the attack's (the first quarter second, decoded before anything plays): a
    // sample after it does not count.
    EXPECT_EQ (lateTake.peak, 0.0f);
    // With a silent attack there is no frame to find, and the onset falls back to 0.
    EXPECT_EQ (lateTake.onset, 0);
    EXPECT_NEAR (bank.longestSeconds, 12000.0 / 22050.0, 1e-9);

    for (const auto* take : { &monoTake, &lateTake })
        for (int i = take->length; i < take->length + Recording::framesAfter; ++i)
            EXPECT_EQ (std::abs (take->sample (0, i)) + std::abs (take->sample (1, i)), 0.0f);
    EXPECT_NEAR (lateTake.sample (0, 9000), 0.9f, 1e-4f) << "the rest is decoded in the background";
}
} // namespace

// The manifest's optional strike strength of a take: a number in (0, 1] is kept, anything else
// (missing, out of range, not a number) leaves the take without one, as in an older archive.
TEST (SampleBank, StrengthsComeFromTheManifestWhenValid)
{
    struct Case
    {
        const char* value; // the JSON value, or nullptr for no key
        float strength;
    };
    // Both ends of the range are covered: 1 is kept and 0 is not. A refused value reads as -1, and
    // none of them is an error for the bank.
    const Case cases[] = { { nullptr, -1.0f }, { "0.5", 0.5f },   { "1", 1.0f },     { "0.05", 0.05f },
                           { "0", -1.0f },     { "1.5", -1.0f },  { "-0.2", -1.0f }, { "\"loud\"", -1.0f },
                           { "null", -1.0f },  { "[0.5]", -1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "no key");
        auto entries = completeArchive();
        auto element = manifestEntry (57, "samples/57.wav");
        if (c.value != nullptr)
            element = element.replace ("\"file\"", "\"strength\": " + juce::String (c.value) + ", \"file\"");
        // Drops the old text up to and including its first bracket and puts the new element in
        // front of the rest, whose closing bracket is still there. Pad 0 then has two takes: the
        // one under test at index 0 and the plain one at index 1.
        entries[0].second = textBytes (
            "[" + element + "," + entries[0].second.toString().fromFirstOccurrenceOf ("[", false, false));
        const auto bank = bankOf (zipOf (entries));
        ASSERT_EQ (bank.error, juce::String());
        ASSERT_EQ (bank.recordings[0].size(), 2u);
        EXPECT_FLOAT_EQ (bank.recordings[0][0].strength, c.strength);
        EXPECT_FLOAT_EQ (bank.recordings[0][1].strength, -1.0f) << "the old manifest's element";
    }
}

TEST (SampleBank, ShippedTakesComeInThreeLayersOfThree)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_EQ (bank->error, juce::String());
    for (size_t pad = 0; pad < bank->recordings.size(); ++pad)
    {
        std::map<int, int> layers; // nearest tenth of the strength, takes
        for (const auto& take : bank->recordings[pad])
        {
            if (take.technique != handpan::Technique::tone)
                continue;
            EXPECT_GT (take.strength, 0.0f);
            EXPECT_LE (take.strength, 1.0f);
            // A strength of 0.23 counts under 2 and one of 0.5 under 5. Comparing whole maps also
            // fails on a take that lands in a fourth layer.
            ++layers[(int) std::lround (take.strength * 10.0f)];
        }
        EXPECT_EQ (layers, (std::map<int, int> { { 2, 3 }, { 5, 3 }, { 8, 3 } })) << "pad " << pad;
    }
}

TEST (SampleBank, TechniqueKeysSortTheTakesAndTheGuKeepsItsOwnList)
{
    // Points to the file completeArchive() already holds for that note, so only the technique
    // differs from the plain tone.
    const auto listed = [] (int note, const char* technique)
    {
        return "{ \"note\": " + juce::String (note) + ", \"file\": \"samples/" + juce::String (note) +
               ".wav\", \"technique\": \"" + technique + "\" }";
    };
    // The extras come after the nine plain tones, so pad 1 holds the plain tone, the slap and the
    // listed tone, in that order.
    const auto bank =
        bankOf (zipOf (completeArchive ({ listed (62, "slap"), listed (64, "muted"), listed (57, "gu"),
                                          listed (62, "tone"), listed (74, "knock") })));
    EXPECT_EQ (bank.error, juce::String());
    ASSERT_EQ (bank.recordings[1].size(), 3u);
    EXPECT_EQ (bank.recordings[1][0].technique, handpan::Technique::tone) << "no key: the plain tone";
    EXPECT_EQ (bank.recordings[1][1].technique, handpan::Technique::slap);
    EXPECT_EQ (bank.recordings[1][2].technique, handpan::Technique::tone);
    ASSERT_EQ (bank.recordings[2].size(), 2u);
    EXPECT_EQ (bank.recordings[2][1].technique, handpan::Technique::mute);
    EXPECT_EQ (bank.recordings[8][1].technique, handpan::Technique::knock);
    EXPECT_EQ (bank.recordings[0].size(), 1u) << "the Gu is no take of the Ding";
    ASSERT_EQ (bank.gu.size(), 1u);
    // The peak belongs to the attack, so it can be read without waiting for the rest.
    EXPECT_GT (bank.gu[0].peak, 0.0f);

    // An unknown technique ends loading there, as a bad note does, keeping what came before.
    const auto unknown =
        bankOf (zipOf (completeArchive ({ listed (62, "slap"), listed (62, "rim"), listed (57, "gu") })));
    // Nine plain tones and the slap make the ten takes kept. The Gu stands behind the unknown
    // technique, so its list stays empty.
    EXPECT_EQ (unknown.error, "Unknown playing technique in embedded bank");
    EXPECT_EQ (takeCount (unknown), 10u);
    EXPECT_TRUE (unknown.gu.empty());
}
