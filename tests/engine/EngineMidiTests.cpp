/*
 * Checks how MIDI messages reach the engine's voices: which pad a key strikes, what releases a
 * voice, and how bend, vibrato, volume and the pedal change it. MidiRig holds a bank of takes made
 * with a frequency of 0.0 and an engine playing them; a test sends messages, renders, then reads
 * voice fields or output samples. A single output sample is often taken as a voice's level, which
 * works only while the take itself holds steady. Voices are read by slot, counted from 0 in the
 * order of the strikes.
 */
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace handpan;
using namespace handpan::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int settleSamples = 2000; // controllers glide to their new values within about 20 ms
constexpr int releaseBend = 96;     // a release reaches its full slope over about 2 ms

struct MidiRig
{
    // One second is 48000 samples and the longest test renders 24000, so no voice runs off the end
    // of its take. A longer test must ask for more seconds.
    explicit MidiRig (PlayingSettings s = steadySettings(), double seconds = 1.0)
        : bank (makeBank (makeTake (0.0, seconds, rate, 0.5f))), engine (*bank)
    {
        engine.setSettings (s);
        engine.prepare (rate);
        voicesOnly (engine);
    }

    void send (const juce::MidiMessage& m) { engine.handle (m); }

    // Declared before the engine because members are built in this order and the engine is
    // constructed from *bank; it is also destroyed after the engine.
    std::unique_ptr<SampleBank> bank;
    Engine engine;
};

PlayingSettings withoutRing()
{
    auto s = steadySettings();
    s.letRing = false;
    return s;
}

/** Largest and smallest per-sample advance of voice 0's read position over n samples. */
std::pair<double, double> positionSteps (Engine& engine, int n)
{
    // Starting values that the first step replaces; with n of 0 they come back unchanged.
    double lowest = 1e9, highest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double before = engine.voice (0).position;
        renderOne (engine);
        const double step = engine.voice (0).position - before;
        lowest = std::min (lowest, step);
        highest = std::max (highest, step);
    }
    return { lowest, highest };
}
} // namespace

TEST (EngineMidi, PadMappingInBothModes)
{
    struct Case
    {
        // Mapping 0 looks for the key among the notes plus transpose: note 57 with transpose 2
        // answers to key 59 and no longer to 57. Mapping 1 counts pads up from baseKey and ignores
        // transpose for the key: 64 - 60 is pad 4 even with transpose 5.
        int mapping, baseKey, transpose;
        std::array<int, padCount> notes;
        int key, pad;
    };
    const auto recorded = originalNotes;
    // Pads 1 and 2 share note 60; the lower pad number wins.
    const std::array<int, padCount> shared { 50, 60, 60, 62, 64, 65, 67, 69, 71 };
    const Case cases[] = {
        { 0, 48, 0, recorded, 57, 0 },  { 0, 48, 0, recorded, 74, 8 },  { 0, 48, 0, recorded, 63, -1 },
        { 0, 48, 2, recorded, 59, 0 },  { 0, 48, 2, recorded, 57, -1 }, { 0, 48, 0, shared, 60, 1 },
        { 1, 60, 0, recorded, 60, 0 },  { 1, 60, 0, recorded, 68, 8 },  { 1, 60, 0, recorded, 69, -1 },
        { 1, 60, 0, recorded, 59, -1 }, { 1, 60, 5, recorded, 64, 4 },  { 1, 36, 0, recorded, 40, 4 },
    };
    for (const auto& c : cases)
    {
        auto s = steadySettings();
        s.mapping = c.mapping;
        s.baseKey = c.baseKey;
        s.transpose = c.transpose;
        s.notes = c.notes;
        MidiRig rig (s);
        EXPECT_EQ (rig.engine.padForNote (c.key), c.pad)
            << "mapping " << c.mapping << " base " << c.baseKey << " key " << c.key;

        rig.send (juce::MidiMessage::noteOn (3, c.key, (juce::uint8) 100));
        EXPECT_EQ (rig.engine.slotsInUse(), c.pad >= 0 ? 1 : 0);
        if (c.pad >= 0)
        {
            const auto& v = rig.engine.voice (0);
            EXPECT_EQ (v.pad, c.pad);
            EXPECT_EQ (v.keyNote, c.key);
            EXPECT_EQ (v.pitch, c.notes[(size_t) c.pad] + c.transpose) << "keys play the tuning's notes";
            // The message is sent on channel 3, numbered from 1, while voices count channels from
            // 0.
            EXPECT_EQ (v.channel, 2);
            EXPECT_NEAR (rig.engine.padLevel (c.pad), 100.0f / 127.0f * 0.8f, 1e-6f);
        }
    }
}

TEST (EngineMidi, NoteOffReleasesOnlyItsKeyAndChannel)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool releases;
    };
    // A note-on with velocity 0 counts as a note-off in MIDI, so it must release the key too. The
    // last two cases differ from the struck note in one respect each, channel or key.
    const Case cases[] = {
        { "note-off", juce::MidiMessage::noteOff (1, 57), true },
        { "velocity-0 note-on", juce::MidiMessage::noteOn (1, 57, (juce::uint8) 0), true },
        { "other channel", juce::MidiMessage::noteOff (2, 57), false },
        { "other key", juce::MidiMessage::noteOff (1, 62), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiRig rig (withoutRing());
        rig.send (juce::MidiMessage::noteOn (1, 57, 0.9f));
        render (rig.engine, 500);
        rig.send (c.message);
        EXPECT_EQ (rig.engine.voice (0).releasing, c.releases);
        EXPECT_EQ (rig.engine.voice (0).held, !c.releases);
        // The release takes 12000 samples (250 ms) plus releaseBend to fall to a thousandth, so
        // 13000 samples reach past its end.
        const auto out = render (rig.engine, 13000);
        EXPECT_EQ (out.back() < 0.001f * out.front(), c.releases);
    }
}

TEST (EngineMidi, PitchWheelBendsTwoSemitonesOnItsChannel)
{
    struct Case
    {
        // The wheel is centred on 8192 and full travel is two semitones, 2/12 of an octave. The
        // top value is 8191 steps above the centre, so its exponent is 8191 / 8192 * 2 / 12 = 8191
        // / 49152, just short of the full bend that value 0 reaches downwards.
        int value;
        double ratio;
    };
    for (const auto& c : { Case { 16383, std::pow (2.0, 8191.0 / 49152.0) },
                           Case { 0, std::pow (2.0, -2.0 / 12.0) }, Case { 8192, 1.0 } })
    {
        SCOPED_TRACE (c.value);
        MidiRig rig;
        // The same pad on channels 1 and 2 gives voice 0, which is bent, and voice 1, which serves
        // as the reference.
        rig.engine.strikePad (0, 1.0f, 1, -1, -1, -1);
        rig.engine.strikePad (0, 1.0f, 2, -1, -1, -1);
        rig.send (juce::MidiMessage::pitchWheel (1, c.value));
        render (rig.engine, settleSamples); // the bend glides to its new value
        const double start = rig.engine.voice (0).position;
        render (rig.engine, 1000);
        EXPECT_NEAR (rig.engine.voice (0).position - start, 1000.0 * c.ratio, 1e-3);
        // An unbent voice advances one sample per output sample from position 0, so it stands at
        // 2000 + 1000 = 3000.
        EXPECT_NEAR (rig.engine.voice (1).position, 1000.0 + settleSamples, 1e-9) << "channel 2 is not bent";
    }
}

TEST (EngineMidi, ModulationAndPressureDriveTheVibrato)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        double depth; // relative pitch swing of the shared oscillator
    };
    // The wheel at full reaches three quarters of the depth that pressure does. Key pressure acts
    // on the voice of its own key, so pressure on 58 leaves the voice of 57 steady.
    const Case cases[] = {
        { "modulation wheel", juce::MidiMessage::controllerEvent (1, 1, 127), 0.0202 * 0.75 },
        { "channel pressure", juce::MidiMessage::channelPressureChange (1, 127), 0.0202 },
        { "key pressure", juce::MidiMessage::aftertouchChange (1, 57, 127), 0.0202 },
        { "other key's pressure", juce::MidiMessage::aftertouchChange (1, 58, 127), 0.0 },
        { "other channel", juce::MidiMessage::controllerEvent (2, 1, 127), 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiRig rig;
        rig.send (juce::MidiMessage::noteOn (1, 57, 1.0f));
        rig.send (c.message);
        render (rig.engine, 12000); // the vibrato amount settles with a 20 ms time constant
        const auto [lowest, highest] = positionSteps (rig.engine, 12000); // > two periods at 5.2 Hz
        // Without vibrato the step is 1, so the distance of each extreme from 1 is the depth: the
        // wheel's 0.01515 gives steps from 0.98485 to 1.01515.
        EXPECT_NEAR (highest - 1.0, c.depth, 2e-4);
        EXPECT_NEAR (1.0 - lowest, c.depth, 2e-4);
    }
}

TEST (EngineMidi, VolumeExpressionAndControllerReset)
{
    struct Case
    {
        int volume, expression;
    };
    for (const auto& c :
         { Case { 127, 127 }, Case { 64, 127 }, Case { 127, 32 }, Case { 64, 32 }, Case { 0, 127 } })
    {
        SCOPED_TRACE (testing::Message() << "volume " << c.volume << " expression " << c.expression);
        MidiRig rig;
        rig.send (juce::MidiMessage::noteOn (1, 57, 1.0f));
        rig.send (juce::MidiMessage::noteOn (2, 62, 1.0f));
        // Two equally loud voices sound, so half the sum is the level of one.
        const float full = renderMono (rig.engine, 500).back() / 2.0f;
        rig.send (juce::MidiMessage::controllerEvent (1, 7, c.volume));
        rig.send (juce::MidiMessage::controllerEvent (1, 11, c.expression));
        // Gives the reset below a bend to undo. It does not disturb the level check, because
        // reading a steady take at another speed yields the same values.
        rig.send (juce::MidiMessage::pitchWheel (1, 0));
        // Volume and expression multiply linearly: 64 and 32 give 0.504 * 0.252 = 0.127, so the
        // sum falls from 2 to 1.127 times one voice.
        const float scaled = c.volume / 127.0f * c.expression / 127.0f;
        EXPECT_NEAR (renderMono (rig.engine, settleSamples).back(), full * (1.0f + scaled), 1e-5f);

        // Controller 121 resets the channel. Volume and expression return to full along with the
        // bend, so both voices are back at their first level.
        rig.send (juce::MidiMessage::controllerEvent (1, 121, 0));
        EXPECT_NEAR (renderMono (rig.engine, settleSamples).back(), full * 2.0f, 1e-5f);
        EXPECT_FLOAT_EQ (rig.engine.channelState (0).bend, 1.0f);
        EXPECT_FALSE (rig.engine.voice (0).releasing) << "held keys keep sounding after a reset";
    }
}

TEST (EngineMidi, SustainPedalWithAndWithoutLetRing)
{
    struct Case
    {
        bool letRing;
        bool releasesOnPedalUp;
    };
    for (const auto& c : { Case { false, true }, Case { true, false } })
    {
        SCOPED_TRACE (c.letRing ? "let ring" : "no ring");
        auto s = steadySettings();
        s.letRing = c.letRing;
        MidiRig rig (s);
        // The pedal goes down before the key is released; held then turns false while the voice
        // stays out of its release.
        rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
        rig.send (juce::MidiMessage::noteOn (1, 62, 1.0f));
        const float level = render (rig.engine, 500).back();

        rig.send (juce::MidiMessage::noteOff (1, 62));
        EXPECT_FALSE (rig.engine.voice (0).held);
        EXPECT_FALSE (rig.engine.voice (0).releasing) << "the pedal holds the released key";
        EXPECT_FLOAT_EQ (render (rig.engine, 2000).back(), level);

        rig.send (juce::MidiMessage::controllerEvent (1, 64, 0));
        EXPECT_EQ (rig.engine.voice (0).releasing, c.releasesOnPedalUp);
        // 15000 samples cover the whole release, which is expected to cross a thousandth of the
        // level near sample 12096.
        const auto out = render (rig.engine, 15000);
        if (c.releasesOnPedalUp)
            EXPECT_NEAR (firstBelow (out, level * 0.001f), 12000 + releaseBend, 12); // the 250 ms release
        else
            EXPECT_FLOAT_EQ (out.back(), level);
    }
}

TEST (EngineMidi, ResetControllersReleasesSustainedVoices)
{
    // Let ring is off, since with it on lifting the pedal releases nothing. Key 62 is up and
    // sounds through the pedal alone, while 64 is still down, so the reset may release just the
    // first.
    MidiRig rig (withoutRing());
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.send (juce::MidiMessage::noteOn (1, 62, 1.0f));
    rig.send (juce::MidiMessage::noteOn (1, 64, 1.0f));
    rig.send (juce::MidiMessage::noteOff (1, 62));
    rig.send (juce::MidiMessage::controllerEvent (1, 121, 0));
    EXPECT_FALSE (rig.engine.channelState (0).sustain);
    EXPECT_TRUE (rig.engine.voice (0).releasing);
    EXPECT_FALSE (rig.engine.voice (1).releasing) << "a key still down keeps sounding";
}

TEST (EngineMidi, AllSoundOffFadesOneChannelAndLeavesTheOther)
{
    MidiRig rig;
    rig.send (juce::MidiMessage::noteOn (1, 57, 1.0f));
    rig.send (juce::MidiMessage::noteOn (2, 62, 1.0f));
    rig.send (juce::MidiMessage::noteOn (2, 64, 1.0f));
    const float both = renderMono (rig.engine, 500).back();
    // Three equal voices sound, one of them on channel 1.
    const float channelOne = both / 3.0f;

    rig.send (juce::MidiMessage::allSoundOff (2));
    // The voices give up their recordings at once; what is still heard of them is a separate tail
    // that the engine fades out.
    EXPECT_EQ (rig.engine.voice (1).recording, nullptr);
    EXPECT_EQ (rig.engine.voice (2).recording, nullptr);
    EXPECT_NE (rig.engine.voice (0).recording, nullptr);

    // Must render more than Engine::tailLength samples, because the checks index that far.
    const auto out = renderMono (rig.engine, 300);
    EXPECT_NEAR (out[0], both, 1e-5f) << "the fade starts where the voices were";
    // The tail is a straight line, not a decay: it loses the same share of the two stopped voices
    // at each sample and leaves exactly channel 1's level at tailLength.
    for (int i = 1; i < Engine::tailLength; ++i)
        EXPECT_NEAR (out[(size_t) i - 1] - out[(size_t) i], (both - channelOne) / Engine::tailLength, 1e-5f)
            << i;
    EXPECT_NEAR (out[Engine::tailLength], channelOne, 1e-6f);
    EXPECT_NEAR (out.back(), channelOne, 1e-6f);
}

TEST (EngineMidi, AllNotesOffReleasesWhateverRingAndPedalSay)
{
    MidiRig rig; // letRing on
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.send (juce::MidiMessage::noteOn (1, 57, 1.0f));
    rig.send (juce::MidiMessage::noteOn (2, 62, 1.0f));
    rig.send (juce::MidiMessage::allNotesOff (1));
    EXPECT_TRUE (rig.engine.voice (0).releasing);
    EXPECT_FALSE (rig.engine.voice (0).held);
    EXPECT_FALSE (rig.engine.voice (1).releasing);
    // The coefficient multiplies the level once per sample, so log(0.001) / log(c) is the number
    // of samples to a thousandth. For 12000 samples c is about 0.999424.
    EXPECT_NEAR (std::log (0.001) / std::log ((double) rig.engine.voice (0).releaseCoefficient), 12000.0,
                 2.0);
}
