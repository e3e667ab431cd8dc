#include "engine/ArchiveTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using handpan::Engine;
using handpan::Recording;
using handpan::SampleBank;
using handpan::test::RealtimeCheck;

namespace
{
constexpr double rate = 44100.0;

/** Nine pads of one stereo take each: a 220 Hz tone of `seconds`, long past the attack that the
    bank decodes before anything plays. */
juce::MemoryBlock longTakes (double seconds)
{
    using namespace handpan::test;
    juce::StringArray elements;
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    const auto tone =
        wavFile (2, (int) (seconds * rate),
                 [] (int i) { return 0.5f * (float) std::sin (6.283185307179586 * 220.0 * i / rate); });
    for (const auto note : handpan::originalNotes)
    {
        const auto name = "samples/" + juce::String (note) + ".wav";
        elements.add (manifestEntry (note, name));
        entries.push_back ({ name, tone });
    }
    entries.insert (entries.begin(),
                    { "manifest.json", textBytes ("[" + elements.joinIntoString (",") + "]") });
    return zipOf (entries);
}

/** A bank made with a decoding mode, which is put back to the default afterwards. */
std::unique_ptr<SampleBank> bankDecoding (const juce::MemoryBlock& archive, SampleBank::Decoding mode)
{
    SampleBank::setDecoding (mode);
    auto bank = std::make_unique<SampleBank> (archive.getData(), archive.getSize());
    SampleBank::setDecoding (SampleBank::Decoding::everything);
    return bank;
}

/** Largest change between neighbouring samples. */
float largestStep (const std::vector<float>& samples, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, samples.size()); ++i)
        step = std::max (step, std::abs (samples[i] - samples[i - 1]));
    return step;
}

std::unique_ptr<Engine> preparedEngine (const SampleBank& bank)
{
    auto engine = std::make_unique<Engine> (bank);
    engine->setSettings (handpan::test::steadySettings());
    engine->prepare (rate);
    return engine;
}
} // namespace

// A voice that reaches frames the decoder has not written yet fades out, holds still, and fades
// back in once they come: no click, never a wait on the audio thread, and the stall is counted.
TEST (BackgroundDecoding, VoiceAheadOfTheDecoderFadesOutAndBackWithoutAClick)
{
    const auto archive = longTakes (2.0);
    const auto bank = bankDecoding (archive, SampleBank::Decoding::held);
    ASSERT_TRUE (bank->error.isEmpty()) << bank->error;
    const auto& take = bank->recordings[0][0];
    ASSERT_LT (take.readableFrames(), take.length) << "a held bank decodes only the attack";

    Engine engine (*bank);
    handpan::test::voicesOnly (engine); // the body rings on by itself while the voice holds
    engine.setSettings (handpan::test::steadySettings());
    engine.prepare (rate);
    engine.strikePad (0, 1.0f, 1, -1, -1, -1);

    std::vector<float> out ((size_t) (0.5 * rate));
    {
        RealtimeCheck check;
        for (auto& sample : out)
        {
            float right = 0.0f;
            engine.tick (sample, right);
        }
        EXPECT_EQ (check.allocations(), 0);
        if (handpan::test::lockCountingAvailable())
        {
            EXPECT_EQ (check.locks(), 0);
        }
    }
    const auto attack = (size_t) take.readableFrames();
    EXPECT_EQ (engine.stalls(), 1);
    EXPECT_GT (largestStep (out, 0, attack / 2), 0.005f) << "the tone sounds";
    // A 220 Hz tone at this level moves by at most about 0.02 a sample; a click jumps far more.
    const float normal = largestStep (out, 2000, attack / 2);
    EXPECT_LE (largestStep (out, attack / 2, out.size()), 1.2f * normal) << "the fade-out clicks";
    for (size_t i = attack; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "the voice holds still until its frames come, at " << i;

    bank->resume();
    bank->waitUntilDecoded();
    const auto after = handpan::test::render (engine, (int) (0.2 * rate));
    EXPECT_EQ (engine.stalls(), 1);
    EXPECT_LE (largestStep (after, 0, after.size()), 1.2f * normal) << "the fade-in clicks";
    EXPECT_GT (largestStep (after, after.size() / 2, after.size()), 0.5f * normal) << "the tone goes on";
}

// Struck while the bank is still decoding in the background and played at the pace of a live
// host, a voice sounds exactly as it does from a bank decoded whole: no gap, no stall.
TEST (BackgroundDecoding, StrikeDuringDecodingPlaysAsFromAWholeBank)
{
    const auto archive = longTakes (6.0);
    const auto whole = bankDecoding (archive, SampleBank::Decoding::everything);
    whole->waitUntilDecoded();
    const auto reference = preparedEngine (*whole);
    reference->strikePad (3, 0.9f, 1, -1, -1, -1);
    const auto expected = handpan::test::render (*reference, (int) (0.8 * rate));

    const auto fresh = bankDecoding (archive, SampleBank::Decoding::everything);
    const auto engine = preparedEngine (*fresh);
    engine->strikePad (3, 0.9f, 1, -1, -1, -1);
    std::vector<float> out;
    constexpr int block = 441; // 10 ms
    for (int b = 0; b < (int) expected.size() / block; ++b)
    {
        const auto part = handpan::test::render (*engine, block);
        out.insert (out.end(), part.begin(), part.end());
        std::this_thread::sleep_for (std::chrono::milliseconds (10)); // a live host's pace
    }
    EXPECT_EQ (engine->stalls(), 0);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], expected[i]) << "sample " << i;
}

// An offline render waits for what it plays instead of fading, and a bank that decodes only
// what plays decodes nothing else.
TEST (BackgroundDecoding, OfflineRenderWaitsAndDecodesOnlyWhatItPlays)
{
    const auto archive = longTakes (3.0);
    const auto whole = bankDecoding (archive, SampleBank::Decoding::everything);
    whole->waitUntilDecoded();
    const auto reference = preparedEngine (*whole);
    reference->strikePad (5, 0.8f, 1, -1, -1, -1);
    const auto expected = handpan::test::render (*reference, (int) (1.5 * rate));

    const auto lazy = bankDecoding (archive, SampleBank::Decoding::onlyWhatPlays);
    EXPECT_EQ (lazy->decodedBytes(), 0u);
    const auto engine = preparedEngine (*lazy);
    engine->setOffline (true);
    engine->strikePad (5, 0.8f, 1, -1, -1, -1);
    const auto out = handpan::test::render (*engine, (int) expected.size());
    EXPECT_EQ (engine->stalls(), 0);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], expected[i]) << "sample " << i;

    lazy->waitUntilDecoded();
    const auto& played = lazy->recordings[5][0];
    EXPECT_EQ (lazy->decodedBytes(), (size_t) played.length * 4) << "only the struck take is decoded";
}

// The wide and the baseline reads give the same voice, to rounding.
TEST (BackgroundDecoding, WideAndBaselineReadsAgree)
{
    const auto take = handpan::test::makeTake (3100.0, 0.5, rate, 0.7f);
    const auto bank = handpan::test::makeBank (take);
    std::vector<float> results[2];
    for (const bool wide : { false, true })
    {
        const auto engine = preparedEngine (*bank);
        engine->setWideReads (wide);
        engine->strikePad (2, 1.0f, 1, -1, 71, -1); // transposed, so that every phase is read
        results[wide ? 1 : 0] = handpan::test::render (*engine, 10000);
    }
    for (size_t i = 0; i < results[0].size(); ++i)
        ASSERT_NEAR (results[0][i], results[1][i], 2e-6f) << i;
}

// The manifest's "strength" of a take, when it is a number in (0, 1]; -1 otherwise.
TEST (BackgroundDecoding, ManifestStrengthIsReadWhenValid)
{
    using namespace handpan::test;
    const std::vector<std::pair<juce::String, float>> cases {
        { ", \"strength\": 0.35", 0.35f },
        { ", \"strength\": 1", 1.0f },
        { "", -1.0f },
        { ", \"strength\": 0", -1.0f },
        { ", \"strength\": 1.5", -1.0f },
        { ", \"strength\": \"loud\"", -1.0f },
    };
    juce::StringArray elements;
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    const auto tone = wavFile (2, 3000, [] (int i) { return 0.3f * std::sin ((float) i * 0.05f); });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto name = "t" + juce::String ((int) i) + ".wav";
        elements.add ("{ \"note\": 57, \"file\": \"" + name + "\"" + cases[i].first + " }");
        entries.push_back ({ name, tone });
    }
    entries.insert (entries.begin(),
                    { "manifest.json", textBytes ("[" + elements.joinIntoString (",") + "]") });
    const auto archive = zipOf (entries);
    SampleBank bank (archive.getData(), archive.getSize());
    ASSERT_EQ (bank.recordings[0].size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (bank.recordings[0][i].strength, cases[i].second) << cases[i].first;
}
