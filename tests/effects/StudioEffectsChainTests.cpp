/*
 * Runs the studio effects chain from end to end and compares its output with values worked out
 * here or with a second render. A test fills a settings record, hands it to prepare as the
 * starting state, may pass a changed record to setSettings, and then processes a buffer in place.
 * Changes made after prepare ramp or crossfade, so several tests check where those ramps begin and
 * how they blend. Others cover delay timing, tail length, stereo width and balance, the full-scale
 * bound, and processing without allocations or locks.
 */
#include "effects/EffectsTestSupport.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;

// Every stage on and audibly wet, so nothing is hidden behind a zero mix.
FxSettings everyStageWet()
{
    FxSettings settings;
    settings.values[fx::compress] = 60.0f;
    settings.values[fx::driveMix] = 70.0f;
    settings.values[fx::chorus] = 50.0f;
    settings.values[fx::delay] = 40.0f;
    settings.values[fx::reverb] = 40.0f;
    settings.driveType = 1;
    settings.modType = 2;
    settings.reverbType = 1;
    return settings;
}

// A record in which every control, switch and character differs from everyStageWet().
FxSettings everythingMoved()
{
    auto settings = everyStageWet();
    // Overwrites the mixes that everyStageWet() set, so this loop has to come after that call.
    // Values land 30 percent up their range: a row running from 0 to 100 becomes 30.
    for (const auto& row : fxParameters())
        settings.values[(size_t) row.index] = row.minimum + (row.maximum - row.minimum) * 0.3f;
    settings.enabled[(size_t) FxPage::tone] = false;
    settings.enabled[(size_t) FxPage::output] = false;
    settings.driveType = 2;
    settings.modType = 0;
    settings.reverbType = 2;
    // Sync 3 is three quarters of a beat, so at tempo 133 the delay is 0.75 * 60 / 133 = 0.338 s
    // and the delay time moves along with the other controls.
    settings.delaySync = 3;
    settings.tempo = 133.0;
    return settings;
}
} // namespace

TEST (StudioEffectsChain, AllStagesOffGiveTheDcBlockedInputDelayedByTheLatency)
{
    auto input = noise (0.4f, 4000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, input.getSample (ch, i) + 0.3f); // a DC offset to remove

    StudioEffects effects;
    effects.prepare (rate, 512, allStagesOff());
    const auto latency = effects.latencySamples();
    EXPECT_GT (latency, 0);

    auto output = input;
    // Start 0 with count -1 covers the whole buffer, here 4000 samples against a prepared maximum
    // of 512.
    effects.process (output, 0, -1);

    // The 5 Hz blocker in the chain's own float arithmetic.
    const auto a = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Both channels start from zero state, like a freshly prepared chain; carrying the left
        // channel's state into the right would shift its first samples.
        float x1 = 0.0f, y1 = 0.0f;
        std::vector<float> blocked;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto x = input.getSample (ch, i);
            // A constant input cancels in x - x1, so only the old output remains and shrinks by a
            // per sample. With a about 0.99935, the 0.3 offset is down to about 0.02 after 4000
            // samples. x1 may only be updated after this line.
            y1 = a * y1 + x - x1;
            x1 = x;
            blocked.push_back (y1);
        }
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The first latency samples hold no input yet and must be zero; from then on, output
            // sample i corresponds to blocked sample i - latency.
            const auto expected = i < latency ? 0.0f : blocked[(size_t) (i - latency)];
            ASSERT_NEAR (output.getSample (ch, i), expected, 1.0e-6f) << "channel " << ch << " sample " << i;
        }
    }
}

TEST (StudioEffectsChain, SilenceAfterResetStaysExactlyZeroAndIdle)
{
    StudioEffects effects;
    effects.prepare (rate, 256, everyStageWet());

    auto loud = noise (0.5f, 4096);
    effects.process (loud);
    EXPECT_FALSE (effects.isIdle());

    // The reset has to drop whatever the loud block left in the delay and reverb, otherwise the
    // second of silence below would carry a tail.
    effects.reset();
    EXPECT_TRUE (effects.isIdle());
    auto quiet = silence (48000);
    effects.process (quiet);
    EXPECT_TRUE (effects.isIdle());
    EXPECT_EQ (peak (quiet, 0, 0, quiet.getNumSamples()), 0.0);
    EXPECT_EQ (peak (quiet, 1, 0, quiet.getNumSamples()), 0.0);

    // One sample of 1e-30 on the right channel alone must end the idle state. It is still a normal
    // float, far above the limit of about 1.2e-38, so flushing denormals does not turn it into
    // zero.
    auto tiny = silence (256);
    tiny.setSample (1, 100, 1.0e-30f);
    effects.process (tiny);
    EXPECT_FALSE (effects.isIdle());
    EXPECT_TRUE (allFinite (tiny));
}

TEST (StudioEffectsChain, HostBlockLongerThanThePreparedMaximumMatchesOneChunk)
{
    // The length is no multiple of 256: it makes 11 full chunks and a remainder of 184 samples,
    // while 4096 holds it in one go.
    const auto input = noise (0.5f, 3000);

    StudioEffects oneChunk, manyChunks;
    oneChunk.prepare (rate, 4096, everyStageWet());
    manyChunks.prepare (rate, 256, everyStageWet());

    // Ramping controls make the chunk boundaries matter.
    oneChunk.setSettings (everythingMoved());
    // Both chains get the new record before their first sample, so their ramps start at the same
    // position and differences can come only from the chunking.
    manyChunks.setSettings (everythingMoved());

    auto a = input, b = input;
    oneChunk.process (a, 0, -1);
    manyChunks.process (b, 0, -1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-6f)
                << "channel " << ch << " sample " << i;
    EXPECT_TRUE (allFinite (a));
}

TEST (StudioEffectsChain, ProcessesOnlyTheRequestedRangeAndNothingBeforePrepare)
{
    StudioEffects unprepared;
    auto input = noise (0.5f, 512);
    auto untouched = input;
    // With no prepare call there are no settings to apply, and the input has to pass through
    // unchanged.
    unprepared.process (untouched);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (untouched.getSample (0, i), input.getSample (0, i));

    // Samples 400 to 511 are processed, 112 in all; the check below proves that the samples before
    // the start keep their exact input values.
    StudioEffects effects;
    effects.prepare (rate, 128, everyStageWet());
    auto partial = input;
    effects.process (partial, 400, 1000); // asks past the end: clipped to the buffer
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (partial.getSample (1, i), input.getSample (1, i));
    EXPECT_TRUE (allFinite (partial));
}

TEST (StudioEffectsChain, TailAddsReverbAndDelayParts)
{
    struct Case
    {
        const char* name;
        std::function<void (FxSettings&)> change;
        double seconds;
    };
    // The reverb part is 2.712 s with default settings. A delay with default feedback adds eight
    // times its delay time, so the second case gives 2.712 + 2.8 = 5.512 s.
    const Case cases[] = {
        { "defaults: reverb only", [] (FxSettings&) {}, 1.8 * 1.5 + 0.012 },
        { "delay example", [] (FxSettings& s) { s.values[fx::delay] = 30.0f; }, 2.712 + 0.35 * 8 },
        { "single echo without feedback",
          [] (FxSettings& s)
          {
              s.values[fx::delay] = 30.0f;
              // Without feedback there is a single repeat, so the delay time counts once instead
              // of eight times: 2.712 + 0.35 = 3.062 s.
              s.values[fx::feedback] = 0.0f;
          },
          2.712 + 0.35 },
        { "reverb switched off", [] (FxSettings& s) { s.enabled[(size_t) FxPage::reverb] = false; }, 0.0 },
        { "synced delay, reverb dry",
          [] (FxSettings& s)
          {
              // A reverb mix of zero drops the reverb part although its page stays on. Sync 4 at
              // tempo 120 gives 0.5 s, hence a tail of 4 s from the delay alone.
              s.values[fx::reverb] = 0.0f;
              s.values[fx::delay] = 50.0f;
              s.delaySync = 4;
              s.tempo = 120.0;
          },
          0.5 * 8 },
    };

    for (const auto& c : cases)
    {
        FxSettings settings;
        c.change (settings);
        StudioEffects effects;
        effects.prepare (rate, 512, settings);
        EXPECT_NEAR (effects.tail(), c.seconds, 1.0e-6) << c.name;
        // The static function and the prepared instance must agree exactly, so a tail can be
        // worked out from a record without building a chain.
        EXPECT_EQ (StudioEffects::tailSeconds (settings), effects.tail()) << c.name;
    }
}

TEST (StudioEffectsChain, SyncedDelayTimesFollowTheTempoWithinItsLimits)
{
    struct Case
    {
        int sync;
        double tempo, seconds;
    };
    // Sync 4 is one beat, 60 / tempo. Tempo is held within 30 to 300: at 10 the beat is 60 / 30 =
    // 2 s, at 1000 it is 60 / 300 = 0.2 s. Sync 1, 3 and 6 are 0.25, 0.75 and 2 beats, and sync 0
    // ignores the tempo and uses the free time of 0.35 s.
    const Case cases[] = { { 4, 120.0, 0.5 }, { 4, 10.0, 2.0 },   { 4, 1000.0, 0.2 }, { 3, 120.0, 0.375 },
                           { 6, 30.0, 4.0 },  { 1, 300.0, 0.05 }, { 0, 120.0, 0.35 } };

    for (const auto& c : cases)
    {
        FxSettings settings;
        settings.delaySync = c.sync;
        settings.tempo = c.tempo;
        EXPECT_NEAR (delayTimeSeconds (settings), c.seconds, 1.0e-9) << c.sync << " at " << c.tempo;

        StudioEffects effects;
        effects.prepare (rate, 512, settings);
        EXPECT_NEAR (effects.delayTimeSamples(), c.seconds * rate, 0.05);
    }
}

TEST (StudioEffectsChain, ATempoChangeReachesTheDelayOnlyWhileSynced)
{
    FxSettings settings;
    settings.delaySync = 4;
    settings.tempo = 120.0;
    StudioEffects effects;
    effects.prepare (rate, 512, settings);

    settings.tempo = 60.0;
    effects.setSettings (settings);
    // No block runs between setSettings and this read, so the getter has to give the new target at
    // once: one beat at tempo 60 is 1 s, or 48000 samples.
    EXPECT_NEAR (effects.delayTimeSamples(), rate, 0.05);

    // Sync is turned off first and the tempo changed in a separate call, so the second call
    // differs by the tempo alone. Were it still synced, tempo 90 would give 32000 samples instead
    // of 16800.
    settings.delaySync = 0;
    effects.setSettings (settings);
    settings.tempo = 90.0;
    effects.setSettings (settings);
    EXPECT_NEAR (effects.delayTimeSamples(), 0.35 * rate, 0.05);
}

TEST (StudioEffectsChain, SyncedEchoArrivesOneBeatLaterAtTempo120)
{
    auto settings = onlyStage (FxPage::delay);
    settings.values[fx::feedback] = 0.0f;
    settings.values[fx::crossfeed] = 0.0f;
    // Moves the filters in the echo path to 20 Hz and 20 kHz so that they hardly smear the impulse
    // and its peak stays easy to locate.
    settings.values[fx::delayLow] = 20.0f;
    settings.values[fx::delayHigh] = 20000.0f;
    settings.delaySync = 4;
    settings.tempo = 120.0;

    // The impulse comes after the 50 ms glide from the free time to the synced one.
    auto input = silence (36000);
    input.setSample (0, 4800, 1.0f);
    input.setSample (1, 4800, 1.0f);

    auto dryReference = render (allStagesOff(), input);
    auto echoed = render (settings, input);
    // Measuring against the dry render cancels the chain's latency, leaving 0.5 * 48000 = 24000
    // samples. The echo must also be the largest peak, or the difference would be near zero.
    EXPECT_NEAR (indexOfPeak (echoed, 0) - indexOfPeak (dryReference, 0), 24000, 1);
    EXPECT_TRUE (allFinite (echoed));
}

TEST (StudioEffectsOutput, WidthZeroGivesIdenticalChannels)
{
    auto settings = everyStageWet();
    settings.values[fx::width] = 0.0f;
    // The comparison below is exact, so a result that is merely close to mono fails.
    const auto output = render (settings, noise (0.5f, 8000));
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;
}

TEST (StudioEffectsOutput, FullBalanceSilencesTheOtherSide)
{
    // Each pair holds a balance and the channel it must silence: -100 mutes the right (1), 100
    // mutes the left (0). The other channel, 1 - silent, must stay audible, so a chain that mutes
    // everything fails.
    for (const auto& [balance, silent] : { std::pair { -100.0f, 1 }, std::pair { 100.0f, 0 } })
    {
        auto settings = everyStageWet();
        settings.values[fx::pan] = balance;
        const auto output = render (settings, noise (0.5f, 8000));
        EXPECT_EQ (peak (output, silent, 0, output.getNumSamples()), 0.0) << balance;
        EXPECT_GT (peak (output, 1 - silent, 0, output.getNumSamples()), 0.05) << balance;
    }
}

TEST (StudioEffectsOutput, OutputStaysInsideFullScaleWithTheLimiterOff)
{
    for (const bool limiterOn : { false, true })
    {
        auto settings = everyStageWet();
        // Runs the same loud input with the page off and on; the bound must hold even when no
        // limiter gain is pulling the level down.
        settings.enabled[(size_t) FxPage::output] = limiterOn;
        settings.values[fx::output] = 6.0f;
        const auto output = render (settings, noise (8.0f, 24000));
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto loudest = peak (output, ch, 0, output.getNumSamples());
            EXPECT_LE (loudest, 0.999999) << limiterOn;
            EXPECT_LT (loudest, 1.0) << limiterOn;
        }
    }
}

TEST (StudioEffectsChain, SwitchesAndCharactersCrossfadeLinearly)
{
    // A change only moves the blend between two signals: out = before + (after - before) * (k + 1) /
    // rampLength. A stage switched on starts from its cleared state, so for that case the input is
    // silent up to the switch and the always-on reference has nothing stored either.
    struct Case
    {
        const char* name;
        FxSettings before, after;
        int rampSamples;
        bool silentBeforeSwitch;
    };

    auto driveOff = onlyStage (FxPage::drive);
    driveOff.enabled[(size_t) FxPage::drive] = false;
    auto chorus = onlyStage (FxPage::mod);
    // Feedback would feed the blended signal back into the delay line, and the result would no
    // longer be a plain mix of two separate renders.
    chorus.values[fx::modFeedback] = 0.0f;
    chorus.values[fx::modDepth] = 60.0f;
    auto flanger = chorus;
    flanger.modType = 1;

    // The ramps are 0.02 * 48000 = 960 samples for a switch and 0.05 * 48000 = 2400 for a
    // character change.
    const Case cases[] = {
        { "Drive switched on", driveOff, onlyStage (FxPage::drive), (int) (0.02 * rate), true },
        { "Chorus to Flanger", chorus, flanger, (int) (0.05 * rate), false },
    };

    constexpr int switchAt = 4800;
    // The blends happen before the limiter, whose look-ahead delays them like everything else.
    detail::TruePeakLimiter limiter;
    // This limiter processes no audio; it is prepared only to read its latency.
    limiter.prepare (rate);
    const auto lookAhead = limiter.latencySamples();

    for (const auto& c : cases)
    {
        auto input = noise (0.5f, 12000);
        if (c.silentBeforeSwitch)
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::clear (input.getWritePointer (ch), switchAt);

        const auto before = render (c.before, input, switchAt);
        const auto after = render (c.after, input, switchAt);

        StudioEffects effects;
        effects.prepare (rate, switchAt, c.before);
        auto switched = input;
        // Processing stops exactly at the switch, so the new settings take effect from sample 4800
        // on.
        effects.process (switched, 0, switchAt);
        effects.setSettings (c.after);
        effects.process (switched, switchAt, -1);

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto k = i - switchAt - lookAhead;
            // Before the change reaches the output k is negative and the amount is zero. The first
            // changed sample already moves by one step: with 960 samples, k = 0 gives 1/960 and k
            // = 959 gives exactly 1, where it stays.
            const auto amount = k < 0 ? 0.0f : std::min (1.0f, (float) (k + 1) / (float) c.rampSamples);
            const auto expected =
                before.getSample (0, i) + (after.getSample (0, i) - before.getSample (0, i)) * amount;
            ASSERT_NEAR (switched.getSample (0, i), expected, 5.0e-5f) << c.name << " sample " << i;
        }
    }
}

TEST (StudioEffectsChain, ExtremeSettingsStayFinite)
{
    for (const bool maxima : { false, true })
    {
        FxSettings settings;
        for (const auto& row : fxParameters())
            settings.values[(size_t) row.index] = maxima ? row.maximum : row.minimum;
        settings.driveType = maxima ? 2 : 0;
        settings.modType = maxima ? 2 : 1;
        settings.reverbType = maxima ? 1 : 0;
        settings.delaySync = maxima ? 6 : 1;
        // Both tempos lie outside the 30 to 300 range and are held at its ends: sync 6 at 300
        // gives 0.4 s, sync 1 at 30 gives 0.5 s.
        settings.tempo = maxima ? 1000.0 : 1.0;

        const auto output = render (settings, noise (4.0f, 96000));
        EXPECT_TRUE (allFinite (output)) << maxima;
    }
}

TEST (StudioEffectsRealtime, ProcessNeverAllocatesOrLocksWhileEveryControlRamps)
{
    StudioEffects effects;
    effects.prepare (rate, 512, everyStageWet());
    auto buffer = noise (0.5f, 512);

    // The records, the buffer and the prepared chain exist before the check starts, so their own
    // allocations are not counted.
    const FxSettings records[] = { everythingMoved(), everyStageWet() };
    RealtimeCheck check;
    for (int block = 0; block < 40; ++block)
    {
        // The record flips every four blocks. That is 2048 samples, less than the 2400 of a
        // character crossfade, so new changes arrive while older ones are still running.
        effects.setSettings (records[(block / 4) % 2]);
        effects.process (buffer, 0, -1);
    }
    // Reset is held to the same rule as process, so it runs while the check is still counting.
    effects.reset();
    effects.process (buffer, 0, -1);

    EXPECT_EQ (check.allocations(), 0);
    if (lockCountingAvailable())
    {
        EXPECT_EQ (check.locks(), 0);
    }
    EXPECT_TRUE (allFinite (buffer));
}
} // namespace handpan::test
