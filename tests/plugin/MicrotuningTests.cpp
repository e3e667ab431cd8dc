/*
 * Checks that concert pitch and per-pad cents reach the sound, in two ways. The first test strikes
 * single pads through strikeOf and compares the measured frequency with the expected one. The
 * second plays a chord and reads the engine's voices directly, so it can hold each playback
 * increment to a much tighter tolerance.
 */
#include "plugin/EndToEndFixture.h"
#include "support/PitchMeasure.h"

// Concert pitch and fine tuning through the whole processor, measured on the rendered output.

using handpan::test::centsBetween;
using handpan::test::measurePitchNear;
using handpan::test::Rig;

namespace
{
/** One dry strike of a pad (consecutive pads from key 60), rendered for 1.1 s; the second after
    the first 100 ms is returned. */
std::vector<float> strikeOf (const std::function<void (handpan::HandpanProcessor&)>& setUp, int pad)
{
    Rig rig (512);
    rig.effectsOff();
    auto& p = rig.processor;
    p.setParameter ("sympathy", 0.0f);
    p.setParameter ("human", 0.0f);
    // The strike below sends key 60 + pad, so it depends on this mapping and base. setUp runs
    // after them and before the note is queued, so a case's tuning is set when the strike sounds.
    p.setParameter ("mapping", 1.0f);
    p.setParameter ("base", 60.0f);
    setUp (p);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60 + pad, (juce::uint8) 110), 0);
    rig.recording = true;
    // The cast rounds down, so one more block guarantees at least 1.1 s; the returned range ends
    // there and would otherwise run past the output.
    rig.blocks ((int) (1.1 * Rig::rate / 512) + 1);
    EXPECT_TRUE (rig.finite);
    const auto start = rig.output.begin() + (std::ptrdiff_t) (0.1 * Rig::rate);
    return { start, start + (std::ptrdiff_t) Rig::rate };
}

double noteHz (double midiNote, double concertHz = 440.0)
{
    // Fractions of a note are cents: 56.5 at 415 Hz lies 12.5 semitones below note 69, about 201.6
    // Hz.
    return concertHz * std::exp2 ((midiNote - 69.0) / 12.0);
}
} // namespace

TEST (Microtuning, ConcertPitchAndCentsSoundWithinThreeCents)
{
    struct Case
    {
        const char* name;
        int pad;
        float concert;
        float cents;
        double expectedHz;
    };
    const Case cases[] = {
        { "A3 Ding at 432 Hz sounds at 216 Hz", 0, 432.0f, 0.0f, 216.0 },
        { "Ding at 440", 0, 440.0f, 0.0f, 220.0 },
        { "Ding at 415, -50 ct", 0, 415.0f, -50.0f, noteHz (56.5, 415.0) },
        { "E4 field +25 ct", 2, 440.0f, 25.0f, noteHz (64.25) },
        { "G4 field at 466, +50 ct", 4, 466.0f, 50.0f, noteHz (67.5, 466.0) },
        { "D5 field -12.5 ct", 8, 440.0f, -12.5f, noteHz (73.875) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = strikeOf (
            [&] (handpan::HandpanProcessor& p)
            {
                p.setParameter ("concertPitch", c.concert);
                p.setParameter (handpan::centsIds[(size_t) c.pad], c.cents);
            },
            c.pad);
        const auto measured = measurePitchNear (output, Rig::rate, c.expectedHz);
        EXPECT_LT (std::abs (centsBetween (measured, c.expectedHz)), 3.0)
            << "measured " << measured << " Hz for " << c.expectedHz << " Hz";
    }
}

TEST (Microtuning, ChromaticChordsKeepEachFieldsCents)
{
    // A chord resampled to chromatic pitches sounds each tone with its field's fine tuning and
    // the concert pitch, as a single strike of the field does.
    Rig rig (512);
    auto& p = rig.processor;
    p.setParameter ("midiPlay", 1.0f);
    p.setParameter ("chordTuning", 1.0f);
    p.setParameter ("concertPitch", 432.0f);
    // Each pad gets its own value, -40 for pad 0 and 0 for pad 4, so a voice tuned with another
    // pad's cents fails below.
    for (int pad = 0; pad < handpan::padCount; ++pad)
        p.setParameter (handpan::centsIds[(size_t) pad], (float) (pad * 10 - 40));
    rig.blocks (1);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 110), 0); // C# major
    rig.blocks (10);

    const auto& engine = p.voiceEngine();
    int voices = 0;
    for (int v = 0; v < handpan::Engine::maxVoices; ++v)
    {
        const auto& voice = engine.voice (v);
        if (voice.recording == nullptr)
            continue;
        ++voices;
        const auto cents = p.tuningCents()[(size_t) voice.pad];
        // With equal sample rates, pad 7 (+30 ct) at its original note gives 2^(0.3 / 12) * 432 /
        // 440, about 0.99898.
        const auto expected =
            std::exp2 ((voice.pitch + cents / 100.0 - handpan::originalNotes[(size_t) voice.pad]) / 12.0) *
            (432.0 / 440.0) * voice.recording->sampleRate / Rig::rate;
        EXPECT_NEAR (voice.increment / expected, 1.0, 1e-6)
            << "pad " << voice.pad << " pitch " << voice.pitch;
    }
    // A triad has three tones; without this the loop would pass with no voice sounding.
    EXPECT_GE (voices, 3);
}
