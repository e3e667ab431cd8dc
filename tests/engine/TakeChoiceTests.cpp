#include "engine/EngineTestSupport.h"
#include "engine/TakeChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace handpan;
using namespace handpan::test;

namespace
{
constexpr double rate = 48000.0;

struct LayerRig
{
    explicit LayerRig (std::unique_ptr<SampleBank> b = makeLayeredBank())
        : bank (std::move (b)), engine (*bank)
    {
        voicesOnly (engine); // the voices alone, without the body's resonances
        engine.setSettings (steadySettings());
        engine.prepare (rate);
    }

    /** Strikes the Ding alone and returns its output after the fade-in. */
    std::vector<float> strikeAlone (float strength)
    {
        engine.stop();
        engine.strikePad (0, strength, 1, -1, -1, -1);
        const auto out = render (engine, 4800);
        return { out.begin() + 480, out.end() };
    }

    std::unique_ptr<SampleBank> bank;
    Engine engine;
};
} // namespace

// A soft key plays a soft take and a hard key a hard one: the brightness (the upper partial
// against the tone) follows the layer nearest the strike, and the level the strength.
TEST (EngineTakeChoice, BrightnessRisesAcrossTheLayersWithVelocity)
{
    struct Case
    {
        float strength, layer;
    };
    const Case cases[] = {
        { 0.05f, 0.2f }, { 0.2f, 0.2f },  { 0.33f, 0.2f }, { 0.37f, 0.5f }, { 0.5f, 0.5f },
        { 0.63f, 0.5f }, { 0.67f, 0.8f }, { 0.8f, 0.8f },  { 1.0f, 0.8f },  { 1.6f, 0.8f }
    };
    LayerRig rig;
    double referencePeak = 0.0; // the mean peak of the layer that plays at the reference level
    for (const auto& take : rig.bank->recordings[0])
        if (take.strength > 0.7f)
            referencePeak += take.peak / 3.0;
    double lastBrightness = 0.0, lastLevel = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.strength);
        for (int strike = 0; strike < 4; ++strike) // every alternate of the layer in turn
        {
            const auto out = rig.strikeAlone (c.strength);
            const float played = rig.engine.voice (0).recording->strength;
            EXPECT_NEAR (played, c.layer, 0.011f);

            const double tone = amplitudeAt (out, 440.0, rate);
            const double brightness = amplitudeAt (out, 4400.0, rate) / tone;
            EXPECT_NEAR (brightness, played, 0.02) << "the upper partial of the take played";
            EXPECT_GE (brightness, lastBrightness - 0.025) << "never darker than a softer strike";

            // Every take is brought to the strike's level: the tone (whose level in the takes
            // grows with their strength) follows the strength alone, across the layers.
            EXPECT_NEAR (tone, 0.55 * 0.4 * std::min (c.strength, 1.0f) / referencePeak, 0.004);
            EXPECT_GE (tone, lastLevel * 0.999);
            if (strike == 3)
            {
                lastBrightness = brightness;
                lastLevel = tone;
            }
        }
    }
}

// Strikes of one strength take turns among the alternates of their layer and never repeat the
// field's previous take; each field keeps its own turn.
TEST (EngineTakeChoice, AlternatesTakeTurnsWithinTheLayer)
{
    LayerRig rig;
    std::map<int, int> uses;
    int previous[2] = { -1, -1 };
    for (int strike = 0; strike < 60; ++strike)
    {
        const int pad = strike % 2 == 0 ? 0 : 4;
        rig.engine.stop();
        rig.engine.strikePad (pad, 0.5f, 1, -1, -1, -1);
        const int take = takeIndexOf (rig.engine.voice (0), *rig.bank);
        EXPECT_NE (take, previous[strike % 2]) << "strike " << strike;
        EXPECT_NEAR (rig.bank->recordings[(size_t) pad][(size_t) take].strength, 0.5f, 0.011f);
        previous[strike % 2] = take;
        if (pad == 0)
            ++uses[take];
    }
    ASSERT_EQ (uses.size(), 3u) << "every alternate of the layer plays";
    for (const auto& [take, count] : uses)
        EXPECT_GE (count, 5) << "take " << take;
}

// A layer of a single take cannot alternate within itself: its second strike in a row moves to
// the nearest other layer rather than repeat.
TEST (EngineTakeChoice, ALoneTakeIsNotRepeated)
{
    auto bank = std::make_unique<SampleBank> (SampleBank::Empty {});
    for (auto& pad : bank->recordings)
        for (const float s : { 0.2f, 0.5f, 0.52f, 0.8f })
            pad.push_back (makeStrengthTake (s, 0.05));
    LayerRig rig (std::move (bank));
    std::vector<float> played;
    for (int strike = 0; strike < 4; ++strike)
    {
        rig.engine.strikePad (0, 0.15f, 1, -1, -1, -1);
        played.push_back (rig.engine.voice (strike).recording->strength);
    }
    EXPECT_FLOAT_EQ (played[0], 0.2f);
    EXPECT_NEAR (played[1], 0.51f, 0.011f);
    EXPECT_FLOAT_EQ (played[2], 0.2f);
    EXPECT_NEAR (played[3], 0.51f, 0.011f);
}

// A bank whose manifest gave no strengths, or gave them to only some takes of a field, plays as
// before: any take but the previous one, drawn from the engine's generator in the same order, so
// an old performance renders the same takes.
TEST (EngineTakeChoice, FieldsWithoutStrengthsKeepTheRandomRule)
{
    for (const bool someStrengths : { false, true })
    {
        SCOPED_TRACE (someStrengths ? "one take with a strength" : "no strengths");
        auto bank = makeBank (makeTake (220.0, 0.05, rate, 0.5f), 5);
        if (someStrengths)
            for (auto& pad : bank->recordings)
                pad[2].strength = 0.5f;
        LayerRig rig (std::move (bank));

        std::uint32_t state = 0x712369abu; // the engine's generator, from its seed
        auto draw = [&state]
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) (state >> 8) * (1.0f / 16777216.0f);
        };
        std::array<int, padCount> last {};
        last.fill (-1);
        for (int strike = 0; strike < 40; ++strike)
        {
            const int pad = (strike * 7) % 3;
            int expected = std::min ((int) std::floor ((double) draw() * 5), 4);
            if (expected == last[(size_t) pad])
                expected = (expected + (int) std::floor ((double) draw() * 4) + 1) % 5;
            last[(size_t) pad] = expected;
            draw(); // the human variation's draw

            rig.engine.stop();
            rig.engine.strikePad (pad, strike % 2 == 0 ? 0.2f : 0.9f, 1, -1, -1, -1);
            EXPECT_EQ (takeIndexOf (rig.engine.voice (0), *rig.bank), expected) << "strike " << strike;
        }
    }
}

TEST (EngineTakeChoice, LayersGroupStrengthsWithinTheirRatio)
{
    std::vector<Recording> takes;
    for (const float s : { 0.19f, 0.21f, 0.23f, 0.5f, 0.55f, 0.8f })
    {
        Recording r;
        r.strength = s;
        takes.push_back (std::move (r));
    }
    struct Case
    {
        float strength;
        int previous;
        float centre;
        int size;
    };
    const Case cases[] = { { 0.195f, -1, 0.19f, 3 }, { 0.22f, 1, 0.23f, 2 }, { 0.52f, 3, 0.55f, 1 },
                           { 0.52f, -1, 0.5f, 2 },   { 0.9f, 5, 0.55f, 2 },  { 0.9f, -1, 0.8f, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.strength << " after " << c.previous);
        const auto layer = TakeChoice::layerFor (takes, c.strength, c.previous);
        EXPECT_FLOAT_EQ (layer.centre, c.centre);
        EXPECT_EQ (layer.size, c.size);
    }
}

TEST (EngineTakeChoice, NormalisationBringsEveryTakeToTheReferenceLevel)
{
    auto takesOf = [] (std::initializer_list<std::pair<float, float>> strengthAndPeak)
    {
        std::vector<Recording> takes;
        for (const auto& [strength, peak] : strengthAndPeak)
        {
            Recording r;
            r.strength = strength;
            r.peak = peak;
            takes.push_back (std::move (r));
        }
        return takes;
    };
    const auto layered = takesOf ({ { 0.2f, 0.1f }, { 0.78f, 0.4f }, { 0.82f, 0.5f }, { 0.01f, 0.01f } });
    const float reference = 0.55f / 0.45f; // the mean peak of the layer nearest 0.8 (mean strength 0.8)
    EXPECT_NEAR (TakeChoice::normalisation (layered, 1), reference * std::pow (0.8f / 0.78f, 0.56f), 1e-5f);
    EXPECT_NEAR (TakeChoice::normalisation (layered, 2), reference * std::pow (0.8f / 0.82f, 0.56f), 1e-5f);
    EXPECT_NEAR (TakeChoice::normalisation (layered, 0), reference * std::pow (0.8f / 0.2f, 0.56f), 1e-5f);
    EXPECT_NEAR (TakeChoice::normalisation (layered, 3), reference * 4.0f, 1e-5f) << "at most 12 dB up";

    const auto plain = takesOf ({ { -1.0f, 0.5f }, { 0.5f, 0.05f } }); // one take without a strength
    EXPECT_NEAR (TakeChoice::normalisation (plain, 0), 1.1f, 1e-6f);
    EXPECT_NEAR (TakeChoice::normalisation (plain, 1), 3.0f, 1e-6f) << "today's cap of quiet takes";
}
