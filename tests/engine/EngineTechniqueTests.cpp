/*
 * Checks how a playing technique is chosen and which take a strike then plays, along with the Gu,
 * a sound outside the numbered fields with its own takes and key. The technique comes from the
 * settings, from a key switch on one channel, or from an explicit argument to a single strike. Rig
 * joins a synthetic bank, whose takes are tagged by technique, to an engine; tests strike it and
 * identify the take through the newest voice's recording. The last test repeats these paths while
 * counting allocations and locks.
 */
#include "engine/EngineTestSupport.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

using namespace handpan;
using namespace handpan::test;

namespace
{
constexpr double rate = 48000.0;

/** Every field holds three plain tones and two takes of each other technique, except field 8,
    which has only its tones; the Gu has two takes of its own. */
std::unique_ptr<SampleBank> techniqueBank (bool withGu = true)
{
    // Starts from a bank without recordings and fills it completely before an engine sees it,
    // since voices point into these vectors and a later push_back could move the takes.
    auto bank = std::make_unique<SampleBank> (SampleBank::Empty {});
    for (int pad = 0; pad < padCount; ++pad)
        for (int t = 0; t < techniqueCount; ++t)
            for (int i = 0; i < (t == 0 ? 3 : (pad == 8 ? 0 : 2)); ++i)
            {
                // Tones come first, at 200, 210 and 220 Hz, then a pair at 200 and 210 Hz for each
                // further technique. In a full field technique 2 therefore sits at indices 5 and
                // 6.
                auto take = makeTake (200.0 + 10.0 * i, 0.5, rate, 0.5f);
                take.technique = techniqueAt (t);
                bank->recordings[(size_t) pad].push_back (std::move (take));
            }
    if (withGu)
        for (int i = 0; i < 2; ++i)
            bank->gu.push_back (makeTake (89.0, 0.5, rate, 0.6f));
    return bank;
}

struct Rig
{
    explicit Rig (PlayingSettings s = steadySettings(), bool withGu = true)
        : bank (techniqueBank (withGu)), engine (*bank)
    {
        engine.setSettings (s);
        engine.prepare (rate);
        voicesOnly (engine);
    }

    /** The voice the last strike started (the engine fills its slots in order). */
    const Engine::Voice& newest() const
    {
        // Serials grow with each strike, so the highest marks the latest even when slots are
        // reused. With no slot in use this returns voice 0, so strike something before calling it.
        int newestIndex = 0;
        for (int i = 0; i < engine.slotsInUse(); ++i)
            if (engine.voice (i).serial > engine.voice (newestIndex).serial)
                newestIndex = i;
        return engine.voice (newestIndex);
    }

    // The engine is built from *bank, so the bank must be declared first.
    std::unique_ptr<SampleBank> bank;
    Engine engine;
};

PlayingSettings withTechnique (Technique technique, int mapping = 0)
{
    auto s = steadySettings();
    s.technique = technique;
    s.mapping = mapping;
    return s;
}
} // namespace

TEST (EngineTechnique, KeySwitchAndParameterChooseTheSameTakes)
{
    for (int t = 0; t < techniqueCount; ++t)
    {
        SCOPED_TRACE (techniqueNames[(size_t) t]);
        // Two rigs get the same strikes, one choosing the technique through its settings and the
        // other through a key switch, and must stay in step strike by strike.
        Rig byParameter (withTechnique (techniqueAt (t)));
        Rig bySwitch;
        bySwitch.engine.handle (juce::MidiMessage::noteOn (3, firstKeySwitch + t, 0.9f));
        EXPECT_EQ (bySwitch.engine.slotsInUse(), 0) << "a key switch does not sound";
        // techniqueOn counts channels from 1, like the MIDI messages.
        EXPECT_EQ (bySwitch.engine.techniqueOn (3), techniqueAt (t));
        EXPECT_EQ (bySwitch.engine.techniqueOn (4), Technique::tone) << "only its own channel";

        // Four strikes are more than the two or three takes of a technique, so takes have to
        // repeat and the order of repeats is compared too.
        for (int strike = 0; strike < 4; ++strike)
        {
            byParameter.engine.handle (juce::MidiMessage::noteOn (3, 64, 0.9f));
            bySwitch.engine.handle (juce::MidiMessage::noteOn (3, 64, 0.9f));
            const auto& a = byParameter.newest();
            const auto& b = bySwitch.newest();
            ASSERT_NE (a.recording, nullptr);
            // The rigs own separate banks, so pointers to their takes can't be compared directly.
            // Subtracting the start of each bank's list gives an index that can. Key 64 plays pad
            // 2.
            EXPECT_EQ (a.recording - byParameter.bank->recordings[2].data(),
                       b.recording - bySwitch.bank->recordings[2].data())
                << "the same take of the field";
            EXPECT_EQ (a.recording->technique, techniqueAt (t));
            EXPECT_EQ (a.gain, b.gain);
        }
    }
}

TEST (EngineTechnique, FieldWithoutTheTechniquePlaysItsTonesAndTheLatestChoiceWins)
{
    Rig rig (withTechnique (Technique::slap));
    // Pad 8 holds no slap takes, so the strike falls back to a tone instead of staying silent.
    rig.engine.strikePad (8, 0.8f, 1, Engine::tunedNote, Engine::tunedNote, Engine::noHarmony);
    EXPECT_EQ (rig.newest().recording->technique, Technique::tone);
    rig.engine.strikePad (Technique::harmonic, 3, 0.8f, 1, Engine::tunedNote, Engine::tunedNote,
                          Engine::noHarmony);
    EXPECT_EQ (rig.newest().recording->technique, Technique::harmonic) << "an explicit technique";
    EXPECT_EQ (rig.engine.techniqueOn (1), Technique::slap) << "leaves the channel's";

    rig.engine.handle (juce::MidiMessage::noteOn (1, firstKeySwitch + 6, 0.5f));
    EXPECT_EQ (rig.engine.techniqueOn (1), Technique::knock);
    // The settings carry a different technique from before, and that change overrides the key
    // switch pressed earlier on the channel.
    rig.engine.setSettings (withTechnique (Technique::ghost));
    EXPECT_EQ (rig.engine.techniqueOn (1), Technique::ghost) << "a later parameter change wins";
    rig.engine.handle (juce::MidiMessage::noteOn (1, firstKeySwitch + 3, 0.5f));
    // Stopping drops the key switch's choice, so the channel follows the settings again.
    rig.engine.stop();
    EXPECT_EQ (rig.engine.techniqueOn (1), Technique::ghost) << "a reset returns to the parameter";
}

TEST (EngineTechnique, KeysOfSwitchesAndTheGuInBothMappingModes)
{
    struct Case
    {
        const char* what;
        // These settle who gets a key when several could claim it. A field comes before both the
        // switches and the Gu, and the Gu comes before the switches. With consecutive pads the
        // Gu's key is the one below baseKey: base 28 puts it on 27, inside the switch range of 24
        // to 30. Transpose moves the fields, not the Gu: note 38 with -12 lands on key 26 and
        // beats the switch there.
        int mapping, baseKey, transpose;
        std::array<int, padCount> notes;
        int key;
        int pad;      ///< the pad struck, Engine::guPad, or -1 for none
        int switched; ///< the technique chosen, or -1
    };
    const auto plain = originalNotes;
    auto lowDing = originalNotes;
    // Key 24 is the first key switch.
    lowDing[0] = 24;
    auto dingOnGu = originalNotes;
    // 41 is the Gu's own note.
    dingOnGu[0] = 41;
    const Case cases[] = {
        { "switch, instrument notes", 0, 60, 0, plain, 25, -1, 1 },
        { "switch, consecutive pads", 1, 60, 0, plain, 30, -1, 6 },
        { "key above the switches", 0, 60, 0, plain, 31, -1, -1 },
        { "a field tuned to a switch key", 0, 60, 0, lowDing, 24, 0, -1 },
        { "a transposed field on a switch key",
          0,
          60,
          -12,
          { 36, 38, 40, 41, 43, 45, 46, 48, 50 },
          26,
          1,
          -1 },
        { "consecutive pads over the switches", 1, 24, 0, plain, 27, 3, -1 },
        { "Gu, instrument notes", 0, 60, 0, plain, Engine::guNote, Engine::guPad, -1 },
        { "Gu, instrument notes, transposed", 0, 60, 5, plain, Engine::guNote, Engine::guPad, -1 },
        { "Gu, consecutive pads", 1, 60, 0, plain, 59, Engine::guPad, -1 },
        { "Gu, consecutive pads from 28", 1, 28, 0, plain, 27, Engine::guPad, -1 },
        { "cavity note with consecutive pads", 1, 60, 0, plain, Engine::guNote, -1, -1 },
        { "a field tuned to the Gu's note", 0, 60, 0, dingOnGu, Engine::guNote, 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = steadySettings();
        s.mapping = c.mapping;
        s.baseKey = c.baseKey;
        s.transpose = c.transpose;
        s.notes = c.notes;
        Rig rig (s);
        rig.engine.handle (juce::MidiMessage::noteOn (2, c.key, 0.8f));
        EXPECT_EQ (rig.engine.slotsInUse(), c.pad >= 0 ? 1 : 0);
        // The second condition keeps a failed count above from leading to a read of an empty slot.
        if (c.pad >= 0 && rig.engine.slotsInUse() > 0)
        {
            EXPECT_EQ (rig.newest().pad, c.pad);
        }
        EXPECT_EQ (rig.engine.techniqueOn (2), c.switched >= 0 ? techniqueAt (c.switched) : Technique::tone);
    }
}

TEST (EngineTechnique, GuSoundsAtTheCavityPitchWhateverTheTuningAndItsKeyReleasesIt)
{
    auto s = steadySettings();
    s.letRing = false;
    // Tuning and transpose both differ from the defaults, so a Gu that followed either would show
    // an increment other than 1.
    s.notes = { 50, 55, 57, 60, 62, 64, 65, 67, 69 };
    s.transpose = 3;
    Rig rig (s);
    rig.engine.handle (juce::MidiMessage::noteOn (1, Engine::guNote, 0.8f));
    ASSERT_EQ (rig.engine.slotsInUse(), 1);
    const auto& gu = rig.engine.voice (0);
    // Either take may be chosen; the test does not depend on which.
    EXPECT_EQ (gu.recording == &rig.bank->gu[0] || gu.recording == &rig.bank->gu[1], true);
    EXPECT_DOUBLE_EQ (gu.increment, 1.0);
    EXPECT_EQ (gu.pitch, Engine::guNote);
    // 4800 samples are 0.1 s, nearly nine cycles at 89 Hz.
    const auto sound = renderMono (rig.engine, 4800);
    EXPECT_NEAR (measureFrequency (sound, rate), 89.0, 0.5);

    // A new tuning leaves it ringing; a new mapping, which moves its key, fades it.
    auto retuned = s;
    retuned.notes[0] = 48;
    retuned.transpose = -2;
    rig.engine.setSettings (retuned);
    EXPECT_FALSE (rig.engine.voice (0).releasing);
    // The key still releases the Gu after the retuning, because its key did not move. Let ring is
    // off, so the note-off starts the release.
    rig.engine.handle (juce::MidiMessage::noteOff (1, Engine::guNote));
    EXPECT_TRUE (rig.engine.voice (0).releasing);

    Rig remapped (s);
    remapped.engine.strikeGu (0.8f, 1, Engine::tunedNote);
    auto consecutive = s;
    // Moves the Gu's key from its fixed note to the one below baseKey, so the old key could no
    // longer release the voice.
    consecutive.mapping = 1;
    remapped.engine.setSettings (consecutive);
    EXPECT_TRUE (remapped.engine.voice (0).releasing);

    // A bank without Gu takes: the key stays silent.
    Rig bare (steadySettings(), false);
    // Tries both ways in, the direct call and the key, and neither may take a slot.
    bare.engine.strikeGu (0.8f, 1, Engine::tunedNote);
    bare.engine.handle (juce::MidiMessage::noteOn (1, Engine::guNote, 0.8f));
    EXPECT_EQ (bare.engine.slotsInUse(), 0);
}

TEST (EngineTechnique, SwitchesTechniquesAndTheGuAllocateNothingAndTakeNoLock)
{
    Rig rig;
    render (rig.engine, 64);
    // Built before the check starts, because filling the vector allocates.
    std::vector<juce::MidiMessage> messages;
    for (int t = 0; t < techniqueCount; ++t)
    {
        messages.push_back (juce::MidiMessage::noteOn (1, firstKeySwitch + t, 0.7f));
        // Each switch is followed by a key, 62, 63 or 64 in turn, so strikes happen under changing
        // techniques; 63 belongs to no field and covers the path that finds no pad.
        messages.push_back (juce::MidiMessage::noteOn (1, 62 + (t % 3), 0.7f));
    }
    messages.push_back (juce::MidiMessage::noteOn (1, Engine::guNote, 0.7f));
    messages.push_back (juce::MidiMessage::noteOff (1, Engine::guNote));
    const auto thumb = withTechnique (Technique::thumb);
    float left = 0.0f, right = 0.0f, sum = 0.0f;
    {
        // Lives just for this block, which keeps the setup above out of its counts.
        RealtimeCheck check;
        // Runs the techniques downwards while the pads go up, so pad 0 gets technique 6 and pad 6
        // gets the tone.
        for (int t = 0; t < techniqueCount; ++t)
            rig.engine.strikePad (techniqueAt (6 - t), t, 0.6f, 2, Engine::tunedNote, Engine::tunedNote,
                                  Engine::noHarmony);
        for (const auto& message : messages)
            rig.engine.handle (message);
        rig.engine.strikeGu (0.5f, 2, Engine::tunedNote);
        rig.engine.setSettings (thumb);
        // Rendering belongs inside the check as well: the voices started above are mixed here.
        for (int i = 0; i < 256; ++i)
        {
            rig.engine.tick (left, right);
            sum += std::abs (left) + std::abs (right);
        }
        EXPECT_EQ (check.allocations(), 0);
        EXPECT_EQ (check.locks(), 0);
    }
    // A NaN or infinity in any sample would carry through the sum, and a sum of zero would mean
    // that the check had watched silence.
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (sum, 0.0f);
}
