#include "plugin/EndToEndFixture.h"

// Chord keys through the whole processor: the chord a key sounds, measured in the output; the
// arpeggio's step grid; and real-time safety while chords, arpeggios and tunings change.

using handpan::test::RealtimeCheck;
using handpan::test::Rig;

namespace
{
void chordKeys (handpan::HandpanProcessor& processor, int stroke)
{
    processor.setParameter ("midiPlay", 1.0f);
    processor.setParameter ("stroke", (float) stroke);
    processor.setParameter ("human", 0.0f);
}

/** Strike onsets in a signal that otherwise rings and decays: the starts of the 256-sample
    windows whose energy above a few kilohertz (second difference) is ten times that of the window
    just before, with 2000 samples of quiet after each. */
std::vector<std::int64_t> onsets (const std::vector<float>& signal)
{
    constexpr size_t window = 256, hop = 32, refractory = 2000;
    std::vector<double> sum (signal.size() + 1, 0.0);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto high = i >= 2 ? signal[i] - 2.0 * signal[i - 1] + signal[i - 2] : 0.0;
        sum[i + 1] = sum[i] + high * high;
    }
    auto energy = [&sum] (size_t start) { return sum[start + window] - sum[start]; };

    double loudest = 0.0;
    for (size_t t = 0; t + window < signal.size(); t += hop)
        loudest = std::max (loudest, energy (t));

    std::vector<std::int64_t> found;
    for (size_t t = window; t + window < signal.size(); t += hop)
        if (energy (t) > 10.0 * energy (t - window) && energy (t) > 1.0e-3 * loudest &&
            (found.empty() || (std::int64_t) t > found.back() + (std::int64_t) refractory))
            found.push_back ((std::int64_t) t);
    return found;
}
} // namespace

TEST (EndToEndChords, Key62SoundsDMinorAsSpectralPeaks)
{
    Rig rig (512);
    chordKeys (rig.processor, 0);
    rig.effectsOff();
    rig.blocks (2);
    rig.recording = true;
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 0);
    rig.blocks (94); // one second

    std::vector<int> pitches;
    for (const auto& s : rig.strikes)
        pitches.push_back (s.pitch);
    EXPECT_EQ (pitches, (std::vector<int> { 62, 65, 69 }));

    // 0.34 s of the ringing chord, from 0.2 s after the key.
    const auto bins = handpan::test::spectrum (rig.output, 9600, 14);
    const auto loudest = *std::max_element (bins.begin(), bins.end());
    float weakestChordTone = loudest;
    for (int note : { 62, 65, 69 }) // D4 F4 A4
    {
        const auto level = handpan::test::peakNear (bins, handpan::test::noteFrequency (note), Rig::rate);
        EXPECT_GT (level, 0.1f * loudest) << note;
        weakestChordTone = std::min (weakestChordTone, level);
    }
    for (int note : { 57, 60, 64, 67, 70, 72 }) // the other pitches of the pan and C4
    {
        const auto level =
            handpan::test::peakNear (bins, handpan::test::noteFrequency (note), Rig::rate, 0.25);
        EXPECT_LT (level, 0.25f * weakestChordTone) << note;
    }
    EXPECT_TRUE (rig.finite);
}

TEST (EndToEndChords, ArpeggioOnsetsFallOnTheStepGrid)
{
    struct Case
    {
        double bpm;
        int rate; ///< "arpRate" choice
        std::int64_t step;
    };
    for (auto c : { Case { 120.0, 1, 12000 }, Case { 90.0, 2, 8000 }, Case { 150.0, 4, 6400 } })
    {
        SCOPED_TRACE (c.bpm);
        Rig rig (512);
        chordKeys (rig.processor, 2);
        rig.processor.setParameter ("arp", 1.0f);
        rig.processor.setParameter ("arpRate", (float) c.rate);
        rig.effectsOff();
        rig.playHead.bpm = c.bpm;
        rig.playHead.playing = true;
        rig.recording = true;
        rig.blocks (2);
        const auto keyDown = rig.rendered + 100;
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 100);
        while (rig.rendered < keyDown + 9 * c.step + 4000)
            rig.block();

        // The engine: ascending D4 F4 A4 on pads 1, 3, 5, one strike per step from the key on.
        constexpr int pads[] = { 1, 3, 5 };
        ASSERT_EQ (rig.strikes.size(), 10u);
        for (size_t i = 0; i < rig.strikes.size(); ++i)
        {
            EXPECT_EQ (rig.strikes[i].sample, keyDown + (std::int64_t) i * c.step) << i;
            EXPECT_EQ (rig.strikes[i].pad, pads[i % 3]) << i;
        }

        // The output: an onset within a few milliseconds after each step, nowhere else.
        const auto origin = keyDown + rig.processor.getLatencySamples();
        const auto found = onsets (rig.output);
        ASSERT_EQ (found.size(), 10u);
        for (size_t i = 0; i < found.size(); ++i)
        {
            const auto late = found[i] - (origin + (std::int64_t) i * c.step);
            EXPECT_GE (late, -256) << i; // the window that first holds the strike
            EXPECT_LE (late, 480) << i;  // and within 10 ms of the step
        }
        EXPECT_TRUE (rig.finite);
    }
}

TEST (EndToEndChords, ChordKeysArpeggiosRetuningAndSmoothChangesNeitherAllocateNorLock)
{
    Rig rig (256);
    auto& processor = rig.processor;
    chordKeys (processor, 2);
    processor.setParameter ("arp", 1.0f);
    processor.setParameter ("smoothChords", 1.0f);
    processor.setParameter ("arpRate", 5.0f);
    processor.setParameter ("chordTuning", 0.0f); // the instrument's own notes: the retuned search
    processor.loadTuning (1);
    rig.playHead.bpm = 140.0;
    rig.playHead.playing = true;
    rig.blocks (4);

    juce::Random random (77);
    const auto tuningCount = (int) processor.tuningLibrary().presets().size();
    int allocations = 0, locks = 0, held = -1;
    for (int b = 0; b < 1200; ++b)
    {
        if (b % 9 == 0)
        {
            // A new chord key while the previous one is still down, then let the old one go.
            const auto key = 45 + random.nextInt (36);
            rig.midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.5f + 0.5f * random.nextFloat()),
                               random.nextInt (256));
            if (held >= 0 && random.nextBool())
                rig.midi.addEvent (juce::MidiMessage::noteOff (1, held), 255);
            held = key;
        }
        if (b % 50 == 25)
            rig.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, random.nextBool() ? 127 : 0), 3);
        if (b % 23 == 0)
            processor.setParameter ("chordQuality", (float) random.nextInt (48));
        if (b % 31 == 0)
            processor.setParameter ("arpPattern", (float) random.nextInt (6));
        if (b % 37 == 0)
            processor.setParameter ("voice" + juce::String (1 + random.nextInt (9)),
                                    random.nextBool() ? 1.0f : 0.0f);
        if (b % 43 == 0)
            processor.setParameter ("chordTuning", random.nextBool() ? 1.0f : 0.0f);
        if (b % 47 == 0)
            processor.setParameter ("stroke", (float) random.nextInt (3));
        if (b % 53 == 0)
            processor.setParameter ("arpHold", random.nextBool() ? 1.0f : 0.0f);
        if (b % 61 == 0)
            processor.loadTuning (random.nextInt (tuningCount));
        if (b % 67 == 0)
            processor.setParameter ("chordVoicing", (float) random.nextInt (12));
        if (b % 71 == 0)
            processor.setParameter ("transpose", (float) (random.nextInt (9) - 4));
        if (b % 13 == 0)
            processor.setParameter ("swing", random.nextFloat() * 70.0f);
        if (b % 29 == 0)
            rig.playHead.bpm = 60.0 + random.nextInt (180);
        processor.setParameter ("reverb", (float) (b % 100)); // effect controls ramping every block
        processor.setParameter ("delayTime", 50.0f + (float) (b % 300));
        processor.setParameter ("modRate", 0.1f + (float) (b % 50) * 0.1f);

        RealtimeCheck check;
        processor.processBlock (rig.buffer, rig.midi);
        allocations += (int) check.allocations();
        locks += (int) check.locks();
        rig.midi.clear();
        ASSERT_TRUE (handpan::test::allFinite (rig.buffer)) << "block " << b;
    }
    EXPECT_EQ (allocations, 0);
    if (handpan::test::lockCountingAvailable())
    {
        EXPECT_EQ (locks, 0);
    }
}
