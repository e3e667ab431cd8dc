/*
 * Runs a stereo buffer through a fixed chain of effects in place, in chunks no longer than the
 * prepared block size. For each chunk the control lanes are filled first, then it is decided which
 * stages run, and then the audio passes tone, compression, drive, modulation, delay, reverb,
 * output mix and limiter. Delayed copies taken before the tone stage and before the drive serve as
 * the dry sides of later blends. Skipped stages still have their smoothers moved on, so all
 * controls keep the same clock. After a reset the chain stays idle until the first chunk that is
 * not digital silence. prepare must come before process.
 */
#include "effects/StudioEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace handpan
{
namespace
{
// Final clamp level, just below full scale.
constexpr float outputLimit = 0.999999f;

// The tempo only matters to the chain while the delay is synced.
bool sameForChain (const FxSettings& a, const FxSettings& b) noexcept
{
    // Values are compared exactly. With the delay not synced, a tempo change from 120 to 121 still
    // counts as the same record.
    return a.values == b.values && a.enabled == b.enabled && a.driveType == b.driveType &&
           a.modType == b.modType && a.reverbType == b.reverbType && a.delaySync == b.delaySync &&
           (a.delaySync == 0 || a.tempo == b.tempo);
}

// Copies input to output delayed by a whole number of samples. The two must be separate buffers:
// output is written before input is stored, so sharing one would feed the line its own delayed
// signal. With no latency the samples pass straight through but are still recorded.
void alignLine (detail::FractionalDelayLine& line, int latency, const float* input, float* output,
                int numSamples) noexcept
{
    if (latency <= 0)
    {
        for (int i = 0; i < numSamples; ++i)
            line.write (output[i] = input[i]);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        output[i] = line.readWhole (latency);
        line.write (input[i]);
    }
}
} // namespace

// Two channels and two doubling stages, so four times the rate. The last flag asks for a
// whole-sample latency, which lets plain integer delays line up the dry signals.
StudioEffects::StudioEffects()
    : oversampling (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true)
{
}

void StudioEffects::prepare (double newSampleRate, int maximumBlockSize, const FxSettings& newSettings)
{
    // The new record is stored just below, so without this the setSettings call further down would
    // find it unchanged and return early.
    settingsApplied = false;
    sampleRate = newSampleRate;
    // At least 1, because process steps through the buffer by this amount.
    blockSize = std::max (1, maximumBlockSize);
    settings = newSettings;

    lanes.prepare (sampleRate, blockSize, settings);
    for (auto* buffer : { &dryBuffer, &preDriveBuffer, &preLimiterBuffer })
        buffer->setSize (2, blockSize, false, true, true);

    // Switches crossfade over 20 ms, 960 steps at 48 kHz, but start at their final value here.
    const auto switchSteps = (int) std::floor (0.02 * sampleRate);
    for (size_t page = 0; page < enableSmoothers.size(); ++page)
    {
        enableSmoothers[page].reset (switchSteps);
        enableSmoothers[page].setCurrentAndTargetValue (settings.enabled[page] ? 1.0f : 0.0f);
    }

    toneStage.prepare (sampleRate);
    driveStage.prepare (sampleRate, settings);
    modulationStage.prepare (sampleRate, settings);
    delayStage.prepare (sampleRate, settings);
    reverbStage.prepare (sampleRate, settings);

    oversampling.initProcessing ((size_t) blockSize);
    // Read after initProcessing, since the delay lines and the reported latency both depend on
    // this number.
    driveLatency = (int) std::lround (oversampling.getLatencyInSamples());
    limiter.prepare (sampleRate);
    latency = driveLatency + limiter.latencySamples();

    for (auto* line : { &dryAlign[0], &dryAlign[1], &preDriveAlign[0], &preDriveAlign[1] })
        line->prepare (std::max (4, driveLatency + 8));

    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) blockSize, 2 };
    compressor.prepare (processSpec);

    // About 0.99935 at 48 kHz.
    dcCoefficient = (float) std::exp (-2.0 * 3.141592653589793 * 5.0 / sampleRate);
    // Stages that are switched on count as already running, so the first chunk does not fade them
    // in as restarts.
    for (size_t page = 0; page < stageRunning.size(); ++page)
        stageRunning[page] = settings.enabled[page];

    // The order matters: setSettings gives the reverb its targets, jumpToTargets ends the glide
    // towards them, and reset then clears the sound without touching the smoothers.
    setSettings (newSettings);
    reverbStage.jumpToTargets();
    reset();
}

void StudioEffects::setSettings (const FxSettings& newSettings) noexcept
{
    if (settingsApplied && sameForChain (newSettings, settings))
        return;

    settingsApplied = true;
    settings = newSettings;

    lanes.setTargets (settings);
    // A ramp already heading for the same value is left alone instead of being started again.
    for (size_t page = 0; page < enableSmoothers.size(); ++page)
        detail::setSmootherTarget (enableSmoothers[page], settings.enabled[page] ? 1.0f : 0.0f);

    driveStage.setSettings (settings);
    modulationStage.setSettings (settings);

    // The compressor's settings are not smoothed; the framework's object glides internally. The
    // limiter reads its ceiling and release from their lanes.
    compressor.setThreshold (settings.values[fx::compThreshold]);
    compressor.setRatio (settings.values[fx::compRatio]);
    compressor.setAttack (settings.values[fx::compAttack]);
    compressor.setRelease (settings.values[fx::compRelease]);

    delayStage.setSettings (settings);
    reverbStage.setSettings (settings);
}

void StudioEffects::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // Before prepare the block size is 0, and a mono buffer has no second channel; either way the
    // buffer is left as it was.
    if (blockSize <= 0 || buffer.getNumChannels() < 2 || startSample < 0)
        return;

    // With 512 samples and a start of 500, a request for 64 is cut to 12. A start beyond the end
    // makes available negative, and the check below then returns.
    const auto available = buffer.getNumSamples() - startSample;
    if (numSamples < 0 || numSamples > available)
        numSamples = available;
    if (numSamples <= 0)
        return;

    // The reverb and delay tails decay into denormals; flushing them keeps the cost flat.
    juce::ScopedNoDenormals noDenormals;

    auto stereo = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2);
    // With a block size of 512, 1100 samples run as chunks of 512, 512 and 76.
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        auto piece = stereo.getSubBlock ((size_t) (startSample + offset),
                                         (size_t) std::min (blockSize, numSamples - offset));
        chunk (piece);
    }
}

void StudioEffects::chunk (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    // These pointers and block refer to the same samples, so a stage may use either one.
    float* const channels[2] = { block.getChannelPointer (0), block.getChannelPointer (1) };

    if (idle)
    {
        // Every sample exactly +0 or -0: no bit but the sign set. An OR over the bits vectorises
        // and, unlike a comparison with 0, counts a NaN as sound.
        const auto isSilent = [numSamples] (const float* samples)
        {
            std::uint32_t bits = 0;
            for (int i = 0; i < numSamples; ++i)
            {
                std::uint32_t word;
                std::memcpy (&word, samples + i, sizeof word);
                bits |= word & 0x7fffffffu;
            }
            return bits == 0;
        };

        // One sounding sample in either channel ends idling for the whole chunk, and only reset
        // brings it back.
        if (isSilent (channels[0]) && isSilent (channels[1]))
        {
            advanceEmpty (block);
            return;
        }
        idle = false;
    }

    // Must come before runningStages, which asks the lanes whether a mix rests at 0 over this very
    // chunk.
    lanes.fill (numSamples);
    const auto runs = runningStages (numSamples);

    // Also fills the dry and pre-drive buffers that the later steps blend with, so it cannot be
    // skipped.
    firstPass (channels, numSamples, runs);
    drive (block, channels, numSamples, runs[(size_t) FxPage::drive]);
    timeEffects (channels, numSamples, runs);
    outputStage (channels, numSamples);
    limit (channels, numSamples, runs[(size_t) FxPage::output]);
}

bool StudioEffects::mixRestsAtZero (FxPage page, int numSamples) const noexcept
{
    // The Output page's mix blends the effects with the dry input; its limiter always has work.
    static constexpr int mixRow[] = { fx::toneMix, fx::compress, fx::driveMix,
                                      fx::chorus,  fx::delay,    fx::reverb };
    // The table is indexed by page number and must follow the page order. The output page is
    // tested first because it has no entry.
    return page != FxPage::output && lanes.restsAtZero (mixRow[(size_t) page], numSamples);
}

// Decides which stages are computed in this chunk and updates the restart flags, so it must be
// called exactly once per chunk.
StudioEffects::StageSet StudioEffects::runningStages (int numSamples) noexcept
{
    StageSet runs {};
    for (size_t page = 0; page < runs.size(); ++page)
    {
        auto& enable = enableSmoothers[page];
        // At a wet amount of 0 a stage gives back its input: it need not run at all.
        runs[page] = (enable.isSmoothing() || enable.getCurrentValue() != 0.0f) &&
                     !mixRestsAtZero ((FxPage) page, numSamples);
        // Clearing happens once, in the first chunk in which the stage no longer runs.
        if (stageRunning[page] && !runs[page])
            clearStage ((FxPage) page);

        // A stage that was not running holds its cleared state; it fades its input in until its
        // switch has finished turning on. One started by its mix rising fades in the same way.
        if (runs[page] && !stageRunning[page])
        {
            restartingFromClear[page] = true;
            // With the switch fully on, the mix has just left 0 and there is no ramp to fade with,
            // so the switch is set to 0 and ramped up again. A switch that is already moving
            // supplies its own fade.
            if (!enable.isSmoothing())
            {
                enable.setCurrentAndTargetValue (0.0f);
                detail::setSmootherTarget (enable, 1.0f);
            }
        }
        else if (!enable.isSmoothing())
            restartingFromClear[page] = false;
        stageRunning[page] = runs[page];
    }
    return runs;
}

void StudioEffects::clearStage (FxPage page) noexcept
{
    switch (page)
    {
        case FxPage::tone:
            toneStage.reset();
            break;
        case FxPage::comp:
            compressor.reset();
            break;
        case FxPage::drive:
            driveStage.reset();
            // The oversampling filters carry the drive's signal, so they are cleared along with
            // it.
            oversampling.reset();
            break;
        case FxPage::mod:
            modulationStage.reset();
            break;
        case FxPage::delay:
            delayStage.reset();
            break;
        case FxPage::reverb:
            reverbStage.reset();
            break;
        case FxPage::output:
            break; // its look-ahead keeps delaying; switched off, the limiter clears its own gain
    }
}

// Removes DC, keeps the aligned dry copy, then applies tone and compression and keeps the aligned
// pre-drive copy.
void StudioEffects::firstPass (float* const* channels, int numSamples, const StageSet& runs) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* samples = channels[ch];
        auto x1 = dcInput[(size_t) ch], y1 = dcOutput[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            // A constant input of 1 gives 1, then 0.99935, and so on down towards 0.
            y1 = dcCoefficient * y1 + x - x1;
            x1 = x;
            samples[i] = y1;
        }
        dcInput[(size_t) ch] = x1;
        dcOutput[(size_t) ch] = y1;

        // Taken after the DC blocker and before the tone stage, so the dry signal is free of DC
        // but has no effects on it.
        alignLine (dryAlign[(size_t) ch], driveLatency, samples, dryBuffer.getWritePointer (ch), numSamples);
    }

    if (runs[(size_t) FxPage::tone])
        toneStage.process (channels, numSamples, lanes, enableSmoother (FxPage::tone));
    else
        enableSmoother (FxPage::tone).skip (numSamples);

    if (runs[(size_t) FxPage::comp])
    {
        // Parallel compression: the makeup gain applies to the compressed part only.
        const auto* mix = lanes[fx::compress];
        const auto* makeup = lanes[fx::compMakeup];
        auto& enable = enableSmoother (FxPage::comp);
        for (int i = 0; i < numSamples; ++i)
        {
            // Drawn once per sample, outside the channel loop, so both channels get the same blend
            // and the ramp runs at the right speed.
            const auto wet = mix[i] * 0.01f * enable.getNextValue();
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = channels[ch][i];
                const auto compressed = compressor.processSample (ch, x);
                // With x = 0.5, compressed = 0.25, a makeup gain of 1.5 and wet = 0.5, the result
                // is 0.5 + (0.375 - 0.5) * 0.5 = 0.4375.
                channels[ch][i] = x + (compressed * makeup[i] - x) * wet;
            }
        }
    }
    else
    {
        enableSmoother (FxPage::comp).skip (numSamples);
    }

    // Filled whether or not the drive runs: it is the dry side of the blend when it does and the
    // whole output when it does not.
    for (int ch = 0; ch < 2; ++ch)
        alignLine (preDriveAlign[(size_t) ch], driveLatency, channels[ch],
                   preDriveBuffer.getWritePointer (ch), numSamples);
}

void StudioEffects::drive (juce::dsp::AudioBlock<float>& block, float* const* channels, int numSamples,
                           bool runs) noexcept
{
    // Switched off, the stage's output is its dry input: the pre-drive signal, delayed by the same
    // whole number of samples as the oversampler would, so the latency never changes.
    if (!runs)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (channels[ch], preDriveBuffer.getReadPointer (ch), numSamples);
        driveStage.advanceIdle (numSamples);
        enableSmoother (FxPage::drive).skip (numSamples);
        return;
    }

    auto oversampled = oversampling.processSamplesUp (block);
    driveStage.process (oversampled, lanes);
    // Writes back over the channels, so preDriveBuffer holds the only dry copy for the blend
    // below.
    oversampling.processSamplesDown (block);

    const auto* mix = lanes[fx::driveMix];
    auto& enable = enableSmoother (FxPage::drive);
    const float* const preDrive[2] = { preDriveBuffer.getReadPointer (0), preDriveBuffer.getReadPointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto wet = mix[i] * 0.01f * enable.getNextValue();
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto pre = preDrive[ch][i];
            channels[ch][i] = pre + (channels[ch][i] - pre) * wet;
        }
    }
}

// The three stages run in series, each on the result of the one before, so echoes also feed the
// reverb.
void StudioEffects::timeEffects (float* const* channels, int numSamples, const StageSet& runs) noexcept
{
    if (runs[(size_t) FxPage::mod])
        modulationStage.process (channels, numSamples, lanes, enableSmoother (FxPage::mod),
                                 restartingFromClear[(size_t) FxPage::mod]);
    else
        modulationStage.advanceIdle (numSamples, lanes[fx::modRate]);

    if (runs[(size_t) FxPage::delay])
        delayStage.process (channels, numSamples, lanes, enableSmoother (FxPage::delay),
                            restartingFromClear[(size_t) FxPage::delay]);
    else
        delayStage.advanceIdle (numSamples);

    if (runs[(size_t) FxPage::reverb])
        reverbStage.process (channels, numSamples, lanes, enableSmoother (FxPage::reverb),
                             restartingFromClear[(size_t) FxPage::reverb]);
    else
        reverbStage.advanceIdle (numSamples);

    // The idle calls above are not given the switches, so those of the stopped stages are moved on
    // here.
    for (auto page : { FxPage::mod, FxPage::delay, FxPage::reverb })
        if (!runs[(size_t) page])
            enableSmoother (page).skip (numSamples);
}

void StudioEffects::outputStage (float* const* channels, int numSamples) noexcept
{
    const auto* fxMix = lanes[fx::fxMix];
    const auto* widthPercent = lanes[fx::width];
    const auto* balancePercent = lanes[fx::pan];
    const auto* gain = lanes[fx::output];
    const auto* dryL = dryBuffer.getReadPointer (0);
    const auto* dryR = dryBuffer.getReadPointer (1);
    auto* left = channels[0];
    auto* right = channels[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mix = fxMix[i] * 0.01f;
        // Both sides lag the input by the oversampler's latency, so the blend does not comb. At a
        // mix of 0 the dry signal still passes width, balance and gain.
        auto l = dryL[i] + (left[i] - dryL[i]) * mix;
        auto r = dryR[i] + (right[i] - dryR[i]) * mix;

        const auto mid = (l + r) * 0.5f;
        const auto side = (l - r) * 0.5f * (widthPercent[i] * 0.01f); // width 100 % stays exactly 1
        l = mid + side;
        r = mid - side;

        const auto balance = balancePercent[i] * 0.01f;
        // Balance only turns down the opposite side: at -30 the right gain is 0.7 and the left
        // stays 1.
        const auto leftGain = balance > 0.0f ? 1.0f - balance : 1.0f;
        const auto rightGain = balance < 0.0f ? 1.0f + balance : 1.0f;

        left[i] = l * leftGain * gain[i];
        right[i] = r * rightGain * gain[i];
    }
}

// Crossfades between the limiter's two outputs while the page runs. The clamp at the end applies
// on both paths, so with the limiter off a sample of 1.3 leaves as 0.999999.
void StudioEffects::limit (float* const* channels, int numSamples, bool runs) noexcept
{
    // Switched off, the limiter still delays by its look-ahead, so the latency never changes.
    if (runs)
    {
        float* const pre[2] = { preLimiterBuffer.getWritePointer (0), preLimiterBuffer.getWritePointer (1) };
        limiter.process (channels, pre, numSamples, lanes[fx::ceiling], lanes[fx::limitRelease]);

        auto& enable = enableSmoother (FxPage::output);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto amount = enable.getNextValue();
            for (int ch = 0; ch < 2; ++ch)
                channels[ch][i] = pre[ch][i] + (channels[ch][i] - pre[ch][i]) * amount;
        }
    }
    else
    {
        limiter.delayOnly (channels, numSamples);
        enableSmoother (FxPage::output).skip (numSamples);
    }

    // A guard only: the limiter's ceiling stays below it, and non-finite samples left the limiter
    // as silence.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[ch][i] = std::clamp (channels[ch][i], -outputLimit, outputLimit);
}

// Stands in for the whole chain on a silent chunk. The samples stay untouched; only line
// positions, smoothers and the LFO move on, as they would have with sound.
void StudioEffects::advanceEmpty (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    for (auto* line : { &dryAlign[0], &dryAlign[1], &preDriveAlign[0], &preDriveAlign[1] })
        line->advance (numSamples);

    // Comes first because it fills the rate lane that the modulation stage reads next.
    lanes.advanceIdle (numSamples);
    modulationStage.advanceIdle (numSamples, lanes[fx::modRate]);
    delayStage.advanceIdle (numSamples);
    reverbStage.advanceIdle (numSamples);
    driveStage.advanceIdle (numSamples);
    for (auto& smoother : enableSmoothers)
        smoother.skip (numSamples);

    // Idle means silent since the last reset, so the limiter holds its reset state (an empty
    // look-ahead at unity gain) and silence in gives silence out.
}

// Idling relies on every stage with memory being cleared here, so a new one must be added to this
// list. The smoothers and running flags stay as they are.
void StudioEffects::reset() noexcept
{
    idle = true;
    oversampling.reset();
    compressor.reset();
    limiter.reset();

    for (auto* line : { &dryAlign[0], &dryAlign[1], &preDriveAlign[0], &preDriveAlign[1] })
        line->reset();

    toneStage.reset();
    driveStage.reset();
    modulationStage.reset();
    delayStage.reset();
    reverbStage.reset();

    dcInput = {};
    dcOutput = {};
}

double StudioEffects::tailSeconds (const FxSettings& settings) noexcept
{
    auto seconds = 0.0;

    // The reverb falls 60 dB per decay time, so 1.5 times covers 90 dB. A decay of 2 s with 40 ms
    // of pre-delay counts as 3.04 s.
    if (settings.enabled[(size_t) FxPage::reverb] && settings.values[fx::reverb] > 0.0f)
        seconds += settings.values[fx::reverbDecay] * 1.5 + settings.values[fx::preDelay] / 1000.0;

    if (settings.enabled[(size_t) FxPage::delay] && settings.values[fx::delay] > 0.0f)
    {
        const auto feedback = settings.values[fx::feedback] / 100.0;
        // Repeats until the echo has fallen by 80 dB.
        const auto repeats = feedback > 0.001 ? std::ceil (-9.210340371976182 / std::log (feedback)) : 1.0;
        // Added to the reverb's time, not compared with it, because the last echo still starts a
        // full reverb tail.
        seconds += delayTimeSeconds (settings) * repeats;
    }

    return seconds;
}
} // namespace handpan
