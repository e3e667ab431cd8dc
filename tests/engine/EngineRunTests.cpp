// The engine renders the samples between two events as one run, each voice through the whole run
// at a time. Where a run starts and stops must never be heard: runs of any length give the samples
// that rendering one sample at a time gives, to the rounding of the mix (a voice that turns plain
// within a run adds into it in another order).

#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace handpan::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int length = 60000; // past the end of the takes, so voices end on their own too

/** A strike of two partials that decays and ends within a second. */
Recording decayingTake()
{
    auto audio = makeAudio (0.0, 1.0, 44100.0, 0.0f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / 44100.0;
        const auto x = (float) (std::exp (-3.0 * t) * (0.5 * std::sin (6.283185307179586 * 311.0 * t) +
                                                       0.2 * std::sin (6.283185307179586 * 2903.0 * t)));
        audio.setSample (0, i, x);
        audio.setSample (1, i, 0.8f * x);
    }
    auto take = takeFrom (audio, 44100.0, 0);
    take.peak = 0.7f;
    return take;
}

/** What happens at a sample: strikes, controllers, releases and settings, each kind of change
    that moves a voice off its plain path or back. */
void eventsAt (Engine& engine, int sample)
{
    const auto note = [] (int pad) { return originalNotes[(size_t) pad]; };
    switch (sample)
    {
        case 0:
            for (int pad = 0; pad < 5; ++pad)
                engine.handle (juce::MidiMessage::noteOn (1, note (pad), 0.2f + 0.15f * (float) pad));
            break;
        case 1500:
            engine.handle (juce::MidiMessage::controllerEvent (1, 1, 90)); // vibrato
            break;
        case 4000:
            engine.handle (juce::MidiMessage::pitchWheel (1, 12000)); // a bend that glides
            break;
        case 6100:
            engine.handle (juce::MidiMessage::controllerEvent (1, 7, 70)); // a volume glide
            break;
        case 9000:
            engine.handle (juce::MidiMessage::noteOff (1, note (2)));
            engine.handle (juce::MidiMessage::controllerEvent (1, 1, 0));
            break;
        case 12000:
            for (int i = 0; i < 70; ++i) // past the voices there are: stealing
                engine.strikePad (i % padCount, 0.1f + 0.012f * (float) i, 1 + i % 2, -1, -1, -1);
            break;
        case 25000:
        {
            auto changed = steadySettings();
            changed.damping = 0.5f;
            changed.impact = 0.6f;
            changed.letRing = false;
            engine.setSettings (changed);
            engine.handle (juce::MidiMessage::noteOn (2, note (7), 0.9f));
            break;
        }
        default:
            break;
    }
}

constexpr int eventTimes[] = { 0, 1500, 4000, 6100, 9000, 12000, 25000, length };

/** The whole part, rendered in runs whose lengths runLength chooses between the events. */
std::vector<float> play (const SampleBank& bank, const std::function<int (int)>& runLength)
{
    Engine engine (bank);
    auto settings = steadySettings();
    settings.letRing = false;
    engine.setSettings (settings);
    engine.prepare (rate);
    std::vector<float> left ((size_t) length), right ((size_t) length);
    int runs = 0;
    for (size_t e = 0; e + 1 < std::size (eventTimes); ++e)
    {
        eventsAt (engine, eventTimes[e]);
        for (int sample = eventTimes[e]; sample < eventTimes[e + 1];)
        {
            const int count = std::min (runLength (runs++), eventTimes[e + 1] - sample);
            engine.render (left.data() + sample, right.data() + sample, count);
            sample += count;
        }
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (EngineRuns, RunsOfAnyLengthSoundAsOneSampleAtATime)
{
    const auto bank = makeBank (decayingTake(), 3);
    const auto oneByOne = play (*bank, [] (int) { return 1; });

    float loudest = 0.0f;
    for (auto x : oneByOne)
        loudest = std::max (loudest, std::abs (x));
    ASSERT_GT (loudest, 0.05f);

    struct Case
    {
        const char* name;
        std::function<int (int)> runLength;
    };
    const Case cases[] = {
        { "the longest run", [] (int) { return 64; } },
        { "a host's blocks", [] (int) { return 512; } },
        { "every length", [] (int run) { return 1 + (run * 37) % 97; } },
    };
    for (const auto& c : cases)
    {
        const auto inRuns = play (*bank, c.runLength);
        int firstDifference = -1;
        for (size_t i = 0; i < inRuns.size() && firstDifference < 0; ++i)
            if (std::abs (inRuns[i] - oneByOne[i]) > 1.0e-6f * loudest)
                firstDifference = (int) i;
        EXPECT_EQ (firstDifference, -1) << c.name;
    }
}
} // namespace handpan::test
