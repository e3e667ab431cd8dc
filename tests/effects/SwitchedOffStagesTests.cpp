#include "effects/EffectsTestSupport.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;

/** Runs the chain block by block; `settingsAt` gives the record of the block starting at a sample. */
template <typename SettingsAt>
juce::AudioBuffer<float> renderSwitching (const juce::AudioBuffer<float>& input, SettingsAt settingsAt)
{
    StudioEffects effects;
    effects.prepare (rate, hostBlock, settingsAt (0));
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += hostBlock)
    {
        effects.setSettings (settingsAt (start));
        effects.process (output, start, std::min (hostBlock, output.getNumSamples() - start));
    }
    return output;
}

juce::AudioBuffer<float> clicks (std::initializer_list<int> positions, int numSamples)
{
    auto buffer = silence (numSamples);
    for (const auto position : positions)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, position, 0.8f);
    return buffer;
}

double largestStep (const juce::AudioBuffer<float>& buffer)
{
    double largest = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            largest = std::max (largest,
                                (double) std::abs (buffer.getSample (ch, i) - buffer.getSample (ch, i - 1)));
    return largest;
}
} // namespace

TEST (SwitchedOffStages, EchoAndReverbComeBackWithoutTheirOldTail)
{
    auto echo = onlyStage (FxPage::delay);
    echo.values[fx::feedback] = 85.0f;
    auto room = onlyStage (FxPage::reverb);
    room.values[fx::reverbDecay] = 12.0f;
    room.values[fx::room] = 100.0f;

    constexpr int offAt = 20480, onAt = 40960, length = 96000;
    const auto secondClick = onAt + 4096;
    for (const auto& [name, stage] : { std::pair { "delay", echo }, std::pair { "reverb", room } })
    {
        // A click while on, switched off while the tail still rings, switched on again in silence,
        // then a second click: before it only silence may come out.
        auto switchedOff = stage;
        switchedOff.enabled.fill (false);
        const auto output =
            renderSwitching (clicks ({ 100, secondClick }, length), [&] (int start)
                             { return start >= offAt && start < onAt ? switchedOff : stage; });

        EXPECT_GT (peak (output, 0, 4000, offAt - 4000), 1.0e-3) << name << ": the tail rings while on";
        EXPECT_LT (peak (output, 0, offAt + 2048, secondClick - offAt - 2048), 1.0e-6) << name;
        EXPECT_LT (peak (output, 1, offAt + 2048, secondClick - offAt - 2048), 1.0e-6) << name;

        // Switched on again, the stage works from its cleared state like a freshly prepared one.
        const auto fresh = renderSwitching (clicks ({ secondClick }, length), [&] (int) { return stage; });
        for (int i = secondClick; i < length; ++i)
            ASSERT_NEAR (output.getSample (0, i), fresh.getSample (0, i), 1.0e-5f) << name << " sample " << i;
        EXPECT_TRUE (allFinite (output)) << name;
    }
}

TEST (SwitchedOffStages, SwitchingEachStageOnAndOffKeepsTheLatencyAndMakesNoClick)
{
    // Each stage switched on, off (cleared) and on again while a low sine plays: the blends ramp
    // and a restarted stage fades its input in, so no step between samples is much larger than
    // with the stage held on or held off. A stored step in a line would be a click many times as
    // large.
    const auto input = sine (110.0, 0.3f, 48000);
    for (int page = 0; page < fxPageCount; ++page)
    {
        auto on = onlyStage ((FxPage) page);
        on.values[fx::chorus] = on.values[fx::delay] = on.values[fx::reverb] = 50.0f;
        auto off = on;
        off.enabled[(size_t) page] = false;
        const auto toggled = [&] (int start)
        {
            const auto block = start / hostBlock;
            return (block >= 10 && block < 40) || block >= 60 ? on : off;
        };

        StudioEffects effects;
        effects.prepare (rate, hostBlock, off);
        const auto latency = effects.latencySamples();
        auto output = input;
        {
            RealtimeCheck check;
            for (int start = 0; start < output.getNumSamples(); start += hostBlock)
            {
                effects.setSettings (toggled (start));
                effects.process (output, start, hostBlock);
            }
            EXPECT_EQ (check.allocations(), 0) << page;
            if (lockCountingAvailable())
            {
                EXPECT_EQ (check.locks(), 0) << page;
            }
        }

        EXPECT_EQ (effects.latencySamples(), latency) << page;
        const auto held = std::max (largestStep (renderSwitching (input, [&] (int) { return on; })),
                                    largestStep (renderSwitching (input, [&] (int) { return off; })));
        EXPECT_LT (largestStep (output), 1.5 * held) << page;
        EXPECT_TRUE (allFinite (output)) << page;
    }
}

TEST (SwitchedOffStages, APageOnAtDryWetZeroGivesTheSameBitsAsThePageOff)
{
    // At Dry / Wet 0 a page is not computed (its oversampler, lines and filters rest), so its
    // output is bit for bit that of the page switched off, the drive's latency included.
    const auto input = noise (0.5f, 6000);
    const int mixRow[] = { fx::toneMix, fx::compress, fx::driveMix, fx::chorus, fx::delay, fx::reverb };
    for (int page = 0; page < 6; ++page)
    {
        auto dry = onlyStage ((FxPage) page);
        dry.values[(size_t) mixRow[page]] = 0.0f;
        auto off = dry;
        off.enabled[(size_t) page] = false;
        const auto running = render (dry, input);
        const auto skipped = render (off, input);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (running.getReadPointer (ch), skipped.getReadPointer (ch),
                                    sizeof (float) * (size_t) input.getNumSamples()),
                       0)
                << "page " << page << " channel " << ch;
    }
}

TEST (SwitchedOffStages, RaisingADryWetFromZeroStartsTheStageCleanAndWithoutAClick)
{
    // Each page's mix at 50, then 0 (the stage stops and is cleared), then 50 again while a low
    // sine plays: no step much larger than with the mix held, and nothing allocated.
    const auto input = sine (110.0, 0.3f, 48000);
    const int mixRow[] = { fx::toneMix, fx::compress, fx::driveMix, fx::chorus, fx::delay, fx::reverb };
    for (int page = 0; page < 6; ++page)
    {
        auto wet = onlyStage ((FxPage) page);
        wet.values[(size_t) mixRow[page]] = 50.0f;
        auto dry = wet;
        dry.values[(size_t) mixRow[page]] = 0.0f;
        const auto mixAt = [&] (int start)
        {
            const auto block = start / hostBlock;
            return block < 10 || block >= 40 ? wet : dry;
        };

        StudioEffects effects;
        effects.prepare (rate, hostBlock, wet);
        auto output = input;
        {
            RealtimeCheck check;
            for (int start = 0; start < output.getNumSamples(); start += hostBlock)
            {
                effects.setSettings (mixAt (start));
                effects.process (output, start, hostBlock);
            }
            EXPECT_EQ (check.allocations(), 0) << page;
        }
        const auto held = std::max (largestStep (renderSwitching (input, [&] (int) { return wet; })),
                                    largestStep (renderSwitching (input, [&] (int) { return dry; })));
        EXPECT_LT (largestStep (output), 1.5 * held) << page;
        EXPECT_TRUE (allFinite (output)) << page;
    }

    // An echo with a long feedback tail, mixed out while it rings and back in over silence: the
    // old tail does not return.
    auto echo = onlyStage (FxPage::delay);
    echo.values[fx::feedback] = 85.0f;
    echo.values[fx::delay] = 50.0f;
    auto silent = echo;
    silent.values[fx::delay] = 0.0f;
    constexpr int outAt = 20480, backAt = 40960, length = 96000;
    const auto output = renderSwitching (clicks ({ 100 }, length), [&] (int start)
                                         { return start >= outAt && start < backAt ? silent : echo; });
    EXPECT_GT (peak (output, 0, 4000, outAt - 4000), 1.0e-3) << "the tail rings while mixed in";
    EXPECT_LT (peak (output, 0, outAt + 4096, length - outAt - 4096), 1.0e-6);
    EXPECT_LT (peak (output, 1, outAt + 4096, length - outAt - 4096), 1.0e-6);
}

TEST (SwitchedOffStages, APhaserMorphedInSoundsLikeOneThatRanThroughout)
{
    // Below the phaser's character its allpass chain is not computed; morphed in, it restarts
    // from silence and soon matches a phaser that never stopped.
    auto chorus = onlyStage (FxPage::mod);
    chorus.values[fx::modFeedback] = 60.0f;
    auto phaser = chorus;
    phaser.modType = 2;
    const auto input = noise (0.4f, 48000);

    constexpr int switchAt = 4096;
    const auto morphed =
        renderSwitching (input, [&] (int start) { return start < switchAt ? chorus : phaser; });
    const auto throughout = renderSwitching (input, [&] (int) { return phaser; });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = switchAt + 4800; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (morphed.getSample (ch, i), throughout.getSample (ch, i), 1.0e-5f) << ch << " " << i;
}
} // namespace handpan::test
