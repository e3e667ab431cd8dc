#include "engine/EngineTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace handpan;
using namespace handpan::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int settleSamples = 2000;

/** The loudest level above 10 kHz in Hann windows of 1024 samples hopping by 128, in dB against
    a full-scale sine: what a jump, a zipper or a corner adds to a pure tone. */
double highBandLevel (const std::vector<float>& samples)
{
    constexpr int order = 10, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann,
                                                false);
    const int firstBin = (int) std::ceil (10000.0 * size / rate);
    double loudest = 0.0;
    std::vector<float> data ((size_t) size * 2);
    for (size_t start = 0; start + size <= samples.size(); start += 128)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        std::copy (samples.begin() + (long) start, samples.begin() + (long) start + size, data.begin());
        window.multiplyWithWindowingTable (data.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        double power = 0.0;
        for (int k = firstBin; k <= size / 2; ++k)
            power += (double) data[(size_t) k] * data[(size_t) k];
        // Hann's mean square is 3/8; a sine of amplitude A gives A² / 2 over all bins.
        loudest = std::max (loudest, 2.0 * power / ((double) size * size * 0.375) * 2.0);
    }
    return 10.0 * std::log10 (loudest + 1e-30);
}

struct ToneRig
{
    explicit ToneRig (PlayingSettings s = steadySettings(),
                      const Recording& take = makeTake (220.0, 2.0, rate, 0.5f))
        : bank (makeBank (take)), engine (*bank)
    {
        voicesOnly (engine); // the voices alone, without the body's resonances
        engine.setSettings (s);
        engine.prepare (rate);
    }
    void send (const juce::MidiMessage& m) { engine.handle (m); }

    std::unique_ptr<SampleBank> bank;
    Engine engine;
};

/** Per-sample step of a voice's read position, once its channel has settled. */
double settledStep (Engine& engine, int voice)
{
    render (engine, settleSamples);
    const double before = engine.voice (voice).position;
    render (engine, 100);
    return (engine.voice (voice).position - before) / 100.0;
}

double semitonesOf (double ratio)
{
    return 12.0 * std::log2 (ratio);
}

juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

/** The registered parameter messages that set a parameter's data entry. */
void sendRegistered (ToneRig& rig, int channel, int parameter, int msb, int lsb = -1)
{
    rig.send (cc (channel, 101, parameter >> 7));
    rig.send (cc (channel, 100, parameter & 127));
    rig.send (cc (channel, 6, msb));
    if (lsb >= 0)
        rig.send (cc (channel, 38, lsb));
}
} // namespace

// Jumps and coarse sweeps of volume, expression and pitch bend on a ringing Ding, and a quick
// release, add nothing above 10 kHz: the voices hear the controllers glide. The same jump applied
// as a step shows what the measure catches.
TEST (EngineControllers, JumpsSweepsAndReleasesAddNothingAbove10kHz)
{
    struct Case
    {
        const char* name;
        std::function<void (ToneRig&, int)> atSample; // called before every sample
    };
    auto jump = [] (juce::MidiMessage m)
    {
        return [m] (ToneRig& rig, int n)
        {
            if (n == 2000)
                rig.send (m);
        };
    };
    auto sweep = [] (int number, int from, int to)
    {
        return [=] (ToneRig& rig, int n)
        {
            // One controller value every 32 samples, as a turned knob sends them.
            const int step = (n - 1000) / 32;
            if (n >= 1000 && n % 32 == 0 && step <= std::abs (to - from))
            {
                const int value = from + (to > from ? step : -step);
                if (number < 0)
                    rig.send (juce::MidiMessage::pitchWheel (1, value));
                else
                    rig.send (cc (1, number, value));
            }
        };
    };
    const Case cases[] = {
        { "volume to 0", jump (cc (1, 7, 0)) },
        { "volume 127 from 10",
          [] (ToneRig& rig, int n)
          {
              if (n == 0)
                  rig.send (cc (1, 7, 10));
              if (n == 2000)
                  rig.send (cc (1, 7, 127));
          } },
        { "expression to 20", jump (cc (1, 11, 20)) },
        { "bend up 2 semitones", jump (juce::MidiMessage::pitchWheel (1, 16383)) },
        { "controller reset after a bend",
          [] (ToneRig& rig, int n)
          {
              if (n == 0)
                  rig.send (juce::MidiMessage::pitchWheel (1, 0));
              if (n == 2000)
                  rig.send (cc (1, 121, 0));
          } },
        { "volume sweep", sweep (7, 127, 0) },
        { "expression sweep", sweep (11, 0, 127) },
        { "bend sweep", sweep (-1, 8192, 8192 + 100 * 82) },
        { "release of 10 ms",
          [] (ToneRig& rig, int n)
          {
              if (n == 2000)
                  rig.engine.releaseNote (57, 1);
          } },
    };
    auto s = steadySettings();
    s.letRing = false;
    s.releaseMs = 10.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneRig rig (s);
        rig.engine.strikePad (0, 1.0f, 1, 57, -1, -1);
        std::vector<float> out;
        for (int n = 0; n < 9000; ++n)
        {
            c.atSample (rig, n);
            out.push_back (renderOne (rig.engine));
        }
        // The strike's own fade-in lies before the measured part.
        const std::vector<float> measured (out.begin() + 600, out.end());
        EXPECT_LT (highBandLevel (measured), -100.0); // as steps: -36 dB for the jumps of gain
    }

    std::vector<float> stepped;
    for (int n = 0; n < 8400; ++n)
        stepped.push_back ((n < 1400 ? 0.5f : 0.1f) *
                           (float) std::sin (6.283185307179586 * 220.0 * n / rate));
    EXPECT_GT (highBandLevel (stepped), -60.0) << "a step of the gain is caught";
}

// Registered parameter 0 sets the pitch-bend range of its channel, in semitones and cents; the
// null parameter, or a non-registered one, leaves later data entries without effect.
TEST (EngineControllers, RegisteredParameterZeroSetsTheBendRange)
{
    struct Case
    {
        const char* name;
        std::function<void (ToneRig&)> setUp;
        int wheel;
        double semitones;
    };
    const Case cases[] = {
        { "default", [] (ToneRig&) {}, 16383, 2.0 * 8191.0 / 8192.0 },
        { "12 semitones", [] (ToneRig& rig) { sendRegistered (rig, 1, 0, 12); }, 16383,
          12.0 * 8191.0 / 8192.0 },
        { "12 semitones, down", [] (ToneRig& rig) { sendRegistered (rig, 1, 0, 12); }, 0, -12.0 },
        { "1 semitone 50 cents", [] (ToneRig& rig) { sendRegistered (rig, 1, 0, 1, 50); }, 0, -1.5 },
        { "0: no bend", [] (ToneRig& rig) { sendRegistered (rig, 1, 0, 0); }, 0, 0.0 },
        { "set after the wheel moved",
          [] (ToneRig& rig)
          {
              rig.send (juce::MidiMessage::pitchWheel (1, 4096));
              sendRegistered (rig, 1, 0, 24);
          },
          -1, -12.0 },
        { "another channel", [] (ToneRig& rig) { sendRegistered (rig, 2, 0, 12); }, 16383,
          2.0 * 8191.0 / 8192.0 },
        { "null parameter deselects",
          [] (ToneRig& rig)
          {
              sendRegistered (rig, 1, 0, 12);
              rig.send (cc (1, 101, 127));
              rig.send (cc (1, 100, 127));
              rig.send (cc (1, 6, 48));
          },
          16383, 12.0 * 8191.0 / 8192.0 },
        { "non-registered parameter deselects",
          [] (ToneRig& rig)
          {
              sendRegistered (rig, 1, 0, 12);
              rig.send (cc (1, 99, 0));
              rig.send (cc (1, 98, 0));
              rig.send (cc (1, 6, 48));
          },
          16383, 12.0 * 8191.0 / 8192.0 },
        { "out of reach: 96 at most", [] (ToneRig& rig) { sendRegistered (rig, 1, 0, 127); }, 0, -96.0 },
        { "kept by a controller reset",
          [] (ToneRig& rig)
          {
              sendRegistered (rig, 1, 0, 7);
              rig.send (cc (1, 121, 0));
          },
          0, -7.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneRig rig;
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        c.setUp (rig);
        if (c.wheel >= 0)
            rig.send (juce::MidiMessage::pitchWheel (1, c.wheel));
        EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 0)), c.semitones, 1e-3);
    }
}

// An MPE zone: after the configuration message each member channel bends by 48 semitones on its
// own, the master channel's bend, volume and expression reach every member, and a member's
// controller 74 brightens or dulls its strike. Outside a zone, controller 74 does nothing.
TEST (EngineMpe, ThreeNotesOfALowerZoneBendIndependently)
{
    ToneRig rig;
    sendRegistered (rig, 1, 6, 3); // lower zone: master 1, members 2 to 4
    EXPECT_EQ (rig.engine.controllers().lowerZoneMembers(), 3);
    for (int channel = 2; channel <= 4; ++channel)
        rig.send (juce::MidiMessage::noteOn (channel, 57, 0.8f));
    rig.send (juce::MidiMessage::noteOn (5, 57, 0.8f));        // no member: a plain channel
    rig.send (juce::MidiMessage::pitchWheel (2, 8192 + 2048)); // + 12 semitones
    rig.send (juce::MidiMessage::pitchWheel (3, 8192 - 512));  // - 3 semitones
    rig.send (juce::MidiMessage::pitchWheel (5, 16383));       // + 2 semitones less a step
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 0)), 12.0, 1e-3);
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 1)), -3.0, 1e-3);
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 2)), 0.0, 1e-6);
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 3)), 2.0 * 8191.0 / 8192.0, 1e-3);

    // The master's wheel (2 semitones) adds to every member's own bend, not to other channels.
    rig.send (juce::MidiMessage::pitchWheel (1, 0));
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 0)), 10.0, 1e-3);
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 1)), -5.0, 1e-3);
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 2)), -2.0, 1e-3);
    EXPECT_NEAR (semitonesOf (settledStep (rig.engine, 3)), 2.0 * 8191.0 / 8192.0, 1e-3);

    // The master's volume reaches the zone: only the channel 5 note still sounds, at its level.
    auto peakOf = [] (const std::vector<float>& out)
    {
        float peak = 0.0f;
        for (const float x : out)
            peak = std::max (peak, std::abs (x));
        return peak;
    };
    rig.send (cc (1, 7, 0));
    render (rig.engine, settleSamples);
    EXPECT_NEAR (peakOf (render (rig.engine, 2000)), 0.55f * 0.8f * 0.8f, 0.005f);
    rig.send (cc (5, 7, 0));
    render (rig.engine, settleSamples);
    EXPECT_LT (peakOf (render (rig.engine, 2000)), 1e-6f);

    // A zone of no members ends it; the members bend by 2 semitones again.
    sendRegistered (rig, 1, 6, 0);
    EXPECT_EQ (rig.engine.controllers().masterOf (1), -1);
    EXPECT_FLOAT_EQ (rig.engine.channelState (1).bendRange, 2.0f);
}

TEST (EngineMpe, UpperZoneAndOverlappingZones)
{
    ToneRig rig;
    sendRegistered (rig, 16, 6, 4); // upper zone: master 16, members 15 down to 12
    EXPECT_EQ (rig.engine.controllers().masterOf (14), 15);
    EXPECT_EQ (rig.engine.controllers().masterOf (11), 15);
    EXPECT_EQ (rig.engine.controllers().masterOf (10), -1);
    EXPECT_FLOAT_EQ (rig.engine.channelState (11).bendRange, 48.0f);
    EXPECT_FLOAT_EQ (rig.engine.channelState (15).bendRange, 2.0f);

    sendRegistered (rig, 1, 6, 12); // a lower zone of 12 members leaves the upper zone 2
    EXPECT_EQ (rig.engine.controllers().upperZoneMembers(), 2);
    EXPECT_EQ (rig.engine.controllers().masterOf (12), 0);
    EXPECT_EQ (rig.engine.controllers().masterOf (13), 15);
    EXPECT_FLOAT_EQ (rig.engine.channelState (12).bendRange, 48.0f);

    sendRegistered (rig, 5, 6, 3); // only channels 1 and 16 configure zones
    EXPECT_EQ (rig.engine.controllers().lowerZoneMembers(), 12);

    // A stop (panic, or the host restarting its audio) resets the controllers, not the zones.
    rig.send (juce::MidiMessage::pitchWheel (13, 0));
    rig.engine.prepare (rate);
    EXPECT_EQ (rig.engine.controllers().upperZoneMembers(), 2);
    EXPECT_FLOAT_EQ (rig.engine.channelState (12).bendRange, 48.0f);
    EXPECT_FLOAT_EQ (rig.engine.channelState (12).bend, 1.0f);

    // The master's pedal holds the members' released notes.
    auto s = steadySettings();
    s.letRing = false;
    rig.engine.setSettings (s);
    rig.send (cc (16, 64, 127));
    rig.send (juce::MidiMessage::noteOn (15, 57, 0.8f));
    rig.send (juce::MidiMessage::noteOff (15, 57));
    EXPECT_FALSE (rig.engine.voice (0).releasing);
    rig.send (cc (16, 64, 0));
    EXPECT_TRUE (rig.engine.voice (0).releasing);
}

TEST (EngineMpe, MemberTimbreMovesTheStrikesBrightness)
{
    // The high part of the first 90 ms, which the impact shaping moves, for controller 74 sent
    // before the note.
    auto contact = [] (bool zone, int timbre)
    {
        ToneRig rig (steadySettings(), makeTake (3000.0, 0.3, rate, 0.5f));
        if (zone)
            sendRegistered (rig, 1, 6, 15);
        rig.send (cc (2, 74, timbre));
        rig.send (juce::MidiMessage::noteOn (2, 57, 0.8f));
        const auto out = render (rig.engine, 2400);
        return amplitudeAt (out, 3000.0, rate, 100);
    };
    const double plain = contact (false, 64);
    EXPECT_NEAR (contact (false, 127), plain, 1e-6) << "no zone: controller 74 is ignored";
    EXPECT_NEAR (contact (true, 64), plain, 1e-6) << "the centre leaves the strike as it is";
    EXPECT_GT (contact (true, 127), plain * 1.2);
    EXPECT_LT (contact (true, 0), plain * 0.8);
}
