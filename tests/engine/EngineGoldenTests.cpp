#include "engine/EngineTestSupport.h"
#include "harmony/ChordLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace handpan;
using namespace handpan::test;

// A dense, deterministic performance rendered through the engine and compared with numbers
// recorded from a known-good build: per-block energies of both channels and single samples at
// fixed positions. Rendering changes that go beyond float rounding (reordered products, a moved
// branch that skips a state update, a different free or steal decision) show up here.
//
// To re-record after an intended change of the sound: HANDPAN_GOLDEN=1 handpan_tests
// --gtest_filter='EngineGolden*' prints the tables to paste below.

namespace
{
constexpr int blockLength = 1200;
constexpr int blockCount = 120; // 144000 samples: three seconds at 48 kHz
constexpr int probeSpacing = 4801;
constexpr int probeCount = 29;

struct GoldenResult
{
    std::vector<double> energyLeft, energyRight;
    std::vector<float> probeLeft, probeRight;
};

/** Three takes per pad with different pitches, lengths (some end during the run) and onsets, so
    take alternation, the impact window and the end of a take all come into play. */
std::unique_ptr<SampleBank> makeGoldenBank()
{
    auto bank = std::make_unique<SampleBank> (SampleBank::Empty {});
    for (int pad = 0; pad < padCount; ++pad)
        for (int take = 0; take < 3; ++take)
        {
            const double frequency = 180.0 * (1.0 + 0.13 * pad) * (1.0 + 0.02 * take);
            const double seconds = take == 2 ? 0.7 : 2.6;
            const float amplitude = 0.3f + 0.1f * (float) take;
            auto audio = makeAudio (frequency, seconds, 44100.0, amplitude);
            // A decaying overtone on the right channel so that the two channels differ.
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample (
                    1, i, 0.1f * (float) (std::exp (-i / 8000.0) * std::sin (0.37 * i * (1.0 + 0.05 * pad))));
            auto recording = takeFrom (audio, 44100.0, 200 * take + 50);
            recording.peak = amplitude;
            bank->recordings[(size_t) pad].push_back (std::move (recording));
        }
    return bank;
}

/** The performance: strikes every 1000 samples over three channels (more than 64 sounding, so the
    oldest are stolen), controllers, settings changes, releases, chords and panics at fixed
    samples. */
GoldenResult renderPerformance (const SampleBank& bank, double sampleRate)
{
    juce::ScopedNoDenormals noDenormals;
    Engine engine (bank);
    PlayingSettings settings;
    settings.human = 0.3f;
    settings.impact = 1.0f;
    engine.setSettings (settings);
    engine.prepare (sampleRate);

    auto apply = [&] (const std::function<void (PlayingSettings&)>& change)
    {
        change (settings);
        engine.setSettings (settings);
    };
    auto cc = [&] (int channel, int number, int value)
    { engine.handle (juce::MidiMessage::controllerEvent (channel, number, value)); };
    auto keyOf = [&] (int pad) { return settings.notes[(size_t) pad] + settings.transpose; };

    ChordShape chord;
    chord.count = 3;
    for (int t = 0; t < 3; ++t)
        chord.tones[(size_t) t].note = originalNotes[(size_t) (2 * t + 1)];

    auto eventsAt = [&] (int n)
    {
        if (n % 1000 == 0 && n < 130000)
        {
            const int k = n / 1000;
            const int pad = (k * 4) % padCount;
            const int channel = 1 + k % 3;
            const float velocity = 0.2f + 0.8f * (float) ((k * 37) % 100) / 100.0f;
            if (k % 5 == 4)
                engine.strikePad (pad, velocity, channel, -1, keyOf (pad) + (k % 3) - 1, k % 2);
            else
                engine.handle (juce::MidiMessage::noteOn (channel, keyOf (pad), velocity));
        }
        if (n % 1000 == 500 && n > 56000 && n < 130000)
        {
            const int k = n / 1000 - 3;
            engine.handle (juce::MidiMessage::noteOff (1 + k % 3, keyOf ((k * 4) % padCount)));
        }

        switch (n)
        {
            case 12000:
                cc (1, 1, 100);
                break;
            case 20000:
                engine.handle (juce::MidiMessage::pitchWheel (1, 12000));
                break;
            case 24000:
                apply ([] (PlayingSettings& s) { s.impact = -1.0f; });
                break;
            case 30000:
                engine.handle (juce::MidiMessage::channelPressureChange (2, 80));
                break;
            case 36000:
                cc (2, 7, 90);
                break;
            case 40000:
                engine.handle (juce::MidiMessage::aftertouchChange (3, keyOf (2), 110));
                break;
            case 40500:
                apply ([] (PlayingSettings& s) { s.impact = 0.8f; });
                break;
            case 44000:
                cc (3, 11, 70);
                break;
            case 48000:
                apply ([] (PlayingSettings& s) { s.impact = 0.0f; });
                break;
            case 50000:
                engine.handle (juce::MidiMessage::pitchWheel (2, 3000));
                break;
            case 54000:
                cc (1, 64, 127);
                break;
            case 56000:
                apply (
                    [] (PlayingSettings& s)
                    {
                        s.letRing = false;
                        s.releaseMs = 120.0f;
                    });
                break;
            case 60000:
                cc (1, 1, 0);
                break;
            case 64000:
                apply ([] (PlayingSettings& s) { s.damping = 0.4f; });
                break;
            case 70000:
                engine.releaseHarmony (1, 2, -1, 60.0f);
                break;
            case 72000:
                apply ([] (PlayingSettings& s) { s.impact = 0.5f; });
                break;
            case 76000:
                engine.connectChord (chord, 0b101u, 7, 1);
                break;
            case 80000:
                cc (1, 64, 0);
                break;
            case 84000:
                apply ([] (PlayingSettings& s) { s.transpose = 2; });
                break;
            case 90000:
                engine.handle (juce::MidiMessage::pitchWheel (1, 8192));
                break;
            case 96000:
                cc (3, 1, 64);
                break;
            case 100000:
                apply ([] (PlayingSettings& s) { s.impact = -0.5f; });
                break;
            case 104000:
                apply ([] (PlayingSettings& s) { s.notes[3] += 1; });
                break;
            case 110000:
                apply (
                    [] (PlayingSettings& s)
                    {
                        s.damping = 0.1f;
                        s.letRing = true;
                    });
                break;
            case 116000:
                cc (3, 123, 0);
                break;
            case 120000:
                cc (2, 120, 0);
                break;
            case 126000:
                engine.handle (juce::MidiMessage::channelPressureChange (1, 127));
                break;
            default:
                break;
        }
    };

    GoldenResult result;
    int n = 0;
    for (int b = 0; b < blockCount; ++b)
    {
        double sumLeft = 0.0, sumRight = 0.0;
        for (int i = 0; i < blockLength; ++i, ++n)
        {
            eventsAt (n);
            float left = 0.0f, right = 0.0f;
            engine.tick (left, right);
            sumLeft += (double) left * left;
            sumRight += (double) right * right;
            if (n % probeSpacing == probeSpacing / 2 && (int) result.probeLeft.size() < probeCount)
            {
                result.probeLeft.push_back (left);
                result.probeRight.push_back (right);
            }
        }
        result.energyLeft.push_back (sumLeft);
        result.energyRight.push_back (sumRight);
    }
    return result;
}

template <typename T>
void printTable (const char* name, const std::vector<T>& values)
{
    std::printf ("const %s %s[] = {", sizeof (T) == 8 ? "double" : "float", name);
    for (size_t i = 0; i < values.size(); ++i)
        std::printf ("%s%.9g%s,", i % 6 == 0 ? "\n    " : " ", (double) values[i],
                     sizeof (T) == 8 ? "" : "f");
    std::printf ("\n};\n");
}

struct GoldenReference
{
    const double* energyLeft;
    const double* energyRight;
    const float* probeLeft;
    const float* probeRight;
};

void compareWithReference (const GoldenResult& result, const GoldenReference& reference)
{
    if (std::getenv ("HANDPAN_GOLDEN") != nullptr)
    {
        printTable ("energyLeft", result.energyLeft);
        printTable ("energyRight", result.energyRight);
        printTable ("probeLeft", result.probeLeft);
        printTable ("probeRight", result.probeRight);
        return;
    }

    ASSERT_EQ ((int) result.energyLeft.size(), blockCount);
    ASSERT_EQ ((int) result.probeLeft.size(), probeCount);
    double loudest = 0.0;
    for (int b = 0; b < blockCount; ++b)
        loudest = std::max ({ loudest, reference.energyLeft[b], reference.energyRight[b] });
    ASSERT_GT (loudest, 1.0) << "the performance is too quiet to tell anything";

    int mismatches = 0;
    auto check = [&] (double actual, double expected, double scale, const char* what, int index)
    {
        if (std::abs (actual - expected) <= 1e-5 * scale)
            return;
        if (++mismatches <= 10)
            ADD_FAILURE() << what << "[" << index << "] = " << actual << ", expected " << expected;
    };
    for (int b = 0; b < blockCount; ++b)
    {
        // Silent blocks compare against a floor, not relative to their own near-zero energy.
        check (result.energyLeft[(size_t) b], reference.energyLeft[b],
               std::max (reference.energyLeft[b], 1e-3 * loudest), "energyLeft", b);
        check (result.energyRight[(size_t) b], reference.energyRight[b],
               std::max (reference.energyRight[b], 1e-3 * loudest), "energyRight", b);
    }
    for (int p = 0; p < probeCount; ++p)
    {
        check (result.probeLeft[(size_t) p], reference.probeLeft[p],
               std::max (std::abs ((double) reference.probeLeft[p]), 0.1), "probeLeft", p);
        check (result.probeRight[(size_t) p], reference.probeRight[p],
               std::max (std::abs ((double) reference.probeRight[p]), 0.1), "probeRight", p);
    }
    EXPECT_EQ (mismatches, 0);
}

namespace synthetic
{
const double energyLeft[] = {
    24.5858987, 165.323877, 480.671858, 783.640703, 690.468703, 327.263928, 1074.76441, 1514.99448,
    1610.32074, 1000.93124, 1515.39583, 2122.91476, 1524.88937, 1525.35192, 1467.93749, 2931.77559,
    981.827089, 1448.99311, 1079.62081, 1617.71352, 1125.54313, 1321.19742, 736.045379, 2254.92242,
    2258.768,   752.377592, 1535.04697, 2452.67039, 1393.40699, 1671.03949, 1417.50361, 1316.88148,
    2269.30582, 1755.28856, 1927.71539, 2530.32372, 1843.60972, 1318.85454, 2197.81191, 497.992969,
    1131.16086, 1153.58123, 1716.40928, 1919.19905, 1982.78906, 2081.4079,  875.995419, 701.480551,
    1941.6296,  2184.48533, 2474.20742, 2721.52091, 1434.25005, 1667.1556,  712.055913, 603.754983,
    389.562779, 276.507659, 817.888854, 1092.3677,  822.295509, 535.165947, 209.175557, 396.537131,
    352.394016, 243.429234, 153.840256, 278.774728, 313.242018, 204.954492, 49.9037546, 58.9798922,
    78.8811589, 109.552123, 156.814817, 211.051394, 117.876647, 124.874129, 250.374147, 191.625618,
    106.634746, 137.473626, 269.143661, 131.954974, 36.7756861, 26.7013215, 15.8779578, 0.768841226,
    1.93538562, 6.84554768, 19.9564758, 17.860055,  65.9482832, 100.993719, 116.134036, 134.506312,
    117.878341, 88.8784067, 56.6436274, 151.127342, 145.11593,  141.520454, 191.554065, 144.41438,
    96.2780994, 133.779171, 232.16654,  409.515012, 619.899035, 862.967102, 734.201434, 421.709639,
    208.877034, 520.427647, 281.69781,  372.806448, 398.375031, 374.709316, 350.517886, 274.008187,
};
const double energyRight[] = {
    63.0005763, 507.209336, 976.134601, 872.447492, 1092.5654,  683.997218, 983.178409, 795.215861,
    1688.41798, 1570.53592, 1637.51857, 1787.49251, 1854.0872,  1644.00597, 724.687871, 2149.41414,
    982.74963,  734.630411, 486.319033, 1776.47037, 1517.44091, 1035.52096, 610.551292, 1881.19913,
    1854.63339, 969.141222, 1358.82445, 2092.27682, 1414.08089, 2090.33685, 814.467083, 1574.61449,
    2038.65246, 1833.80356, 1661.23094, 2734.77484, 2614.44472, 1463.70436, 1650.87242, 852.873087,
    1168.6395,  1673.19172, 1890.96297, 1371.84197, 1582.72952, 1522.66301, 937.379437, 1658.97638,
    2325.06477, 2165.62824, 1653.55592, 1656.58675, 1469.9682,  1393.38242, 1246.22757, 804.333683,
    344.42013,  255.566165, 476.484656, 1000.48449, 855.857181, 430.30209,  144.728776, 223.560017,
    157.998382, 543.013518, 275.533459, 343.544937, 327.844228, 249.122329, 57.5647689, 58.9243529,
    142.59331,  141.236101, 75.7500262, 146.498246, 160.113306, 121.422242, 151.963412, 113.56605,
    150.737816, 132.984772, 241.641414, 137.970127, 36.6541066, 25.0419973, 11.5741586, 1.61554162,
    6.55357006, 30.6645095, 63.3926787, 21.4251803, 57.1895295, 102.752608, 129.148548, 138.728711,
    147.195229, 113.043467, 74.7234427, 157.196858, 173.007341, 156.349805, 156.266935, 109.777082,
    108.750119, 90.4940472, 219.291623, 365.145063, 549.13735,  802.582485, 664.905975, 347.520057,
    222.006802, 343.193563, 236.228997, 363.329258, 340.841091, 335.799647, 300.275867, 304.188952,
};
const float probeLeft[] = {
    1.0962342f,    -0.312616169f,   -0.383531272f, -0.393573135f, 0.297083974f,  1.22103119f,
    -1.37887132f,  1.29856527f,     1.56790912f,   0.187334642f,  -0.355127305f, -1.52719271f,
    0.0893133655f, -0.00497864559f, -0.481564194f, 0.267029941f,  -0.465294659f, -0.350369394f,
    -0.38223511f,  -0.660781264f,   0.0966217741f, 0.183668554f,  0.184609324f,  0.0481564775f,
    0.0589331537f, -0.606409788f,   0.500412703f,  0.404978186f,  -0.41332683f,
};
const float probeRight[] = {
    1.84248018f,   0.00812877715f, -0.312488139f, -0.18860504f, -0.993773043f, 1.07827413f,
    -2.41823697f,  0.521045923f,   0.753598154f,  0.460184216f, -1.03967392f,  -0.735362351f,
    -0.104214452f, 1.40318453f,    0.226485938f,  0.233949929f, -0.407449186f, -0.410611033f,
    -0.327423841f, -0.480398834f,  -0.147442237f, 0.150847584f, 0.237204656f,  0.00175615691f,
    0.0802815929f, -0.53619951f,   0.573478341f,  0.602891505f, -0.24575837f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    7.5822751,  113.292334, 290.121123, 407.96519,  390.690226, 340.621825, 485.716901, 843.942924,
    537.324013, 335.184714, 377.510216, 697.876166, 302.5872,   371.675654, 304.491037, 314.578635,
    222.954064, 468.630615, 567.967269, 451.89207,  274.947597, 149.618717, 152.38112,  190.02859,
    175.601623, 197.540051, 238.923838, 315.296879, 243.406224, 293.448199, 254.946892, 227.132612,
    325.684667, 252.317538, 409.736728, 437.869414, 479.587357, 375.796652, 299.624613, 231.087875,
    213.166069, 290.495126, 153.617887, 221.808789, 222.748787, 292.769519, 401.848834, 227.203187,
    256.627118, 227.215782, 215.762326, 210.183447, 181.94233,  136.115855, 74.861805,  48.3809839,
    71.6357294, 52.0045459, 54.3572506, 53.0732976, 85.3243317, 36.2680504, 102.784488, 118.733,
    77.6184874, 99.3615699, 79.8829247, 72.1453004, 98.47202,   62.835472,  11.1745366, 42.2649118,
    49.0841301, 45.7078443, 119.058389, 76.2199596, 51.7057033, 43.3169841, 132.799479, 107.246405,
    95.6479822, 66.0798419, 92.0815109, 69.5707699, 17.9193213, 14.0044916, 7.04977546, 0.682984784,
    1.65644037, 6.79901604, 11.6441935, 14.3784442, 36.7983542, 38.7981289, 36.040642,  34.3747387,
    42.6881371, 34.880187,  33.0924311, 21.599807,  5.74018909, 7.56765203, 19.8686883, 42.2250391,
    37.914308,  53.3516481, 54.9299795, 85.0649294, 64.1469686, 142.612421, 101.668414, 99.0357263,
    97.5877899, 75.0641447, 76.3511748, 55.4333837, 48.3574388, 38.664726,  38.4786329, 19.8299512,
};
const double energyRight[] = {
    10.37359,   292.329996, 541.53089,  391.224306, 432.549749, 517.341325, 337.867176, 320.692211,
    387.927426, 448.817669, 268.486593, 414.110345, 312.396386, 372.626142, 200.645205, 218.938553,
    298.556092, 389.336209, 269.174933, 349.024854, 464.281908, 104.617939, 156.153232, 225.805228,
    185.23853,  238.444423, 252.760207, 336.406403, 224.28255,  272.73367,  256.76905,  230.672681,
    248.916413, 179.985434, 270.186106, 580.394345, 413.351956, 328.560548, 270.73815,  250.849495,
    175.778496, 142.091081, 139.500799, 99.3221326, 146.345155, 165.630194, 292.971971, 219.821302,
    204.657264, 217.449836, 208.568167, 194.023599, 141.792231, 144.587521, 102.039733, 76.9282594,
    80.7608458, 48.5576709, 67.8805795, 68.7171481, 95.1415872, 52.6480431, 84.1802133, 49.8467681,
    33.9990617, 220.383533, 143.022924, 87.1207028, 100.562681, 80.8384082, 16.0054358, 31.4614847,
    74.8579707, 71.0214343, 57.2318328, 27.4172393, 70.008725,  40.962963,  80.7726462, 56.3557392,
    133.293131, 63.8929164, 72.0574472, 58.4851241, 13.6904982, 12.554274,  4.77757645, 1.06440029,
    5.26159218, 24.0340791, 32.4501999, 9.93128608, 27.3511213, 35.8624961, 40.2014431, 35.8587588,
    41.6110252, 35.2571729, 36.3083147, 24.4966911, 6.89935179, 7.37339005, 10.6065055, 28.2151468,
    26.2479598, 54.0264153, 47.2771627, 84.1277844, 75.2622761, 128.766067, 76.1107922, 71.0161,
    58.2135667, 59.87108,   51.3603243, 35.5348396, 40.3757242, 20.5232465, 28.8090401, 10.8844988,
};
const float probeLeft[] = {
    -0.259391636f, -0.0976350904f, -0.120474592f,  0.753645241f,   -0.836574137f,  -0.840887308f,
    0.511803329f,  -0.295594424f,  -0.0706117973f, -0.0170683991f, -0.602270603f,  0.385822058f,
    -0.302089572f, 0.0592103526f,  0.180812597f,   0.18220292f,    -0.127838984f,  -0.0316420123f,
    -0.304739565f, 0.101418898f,   0.0632806122f,  0.0354751199f,  -0.142680973f,  0.218323007f,
    0.137970269f,  0.0171829611f,  -0.191315085f,  0.182986975f,   -0.0320798792f,
};
const float probeRight[] = {
    -0.818563282f, 0.261817217f,  -0.4430269f,   0.833465576f,  -0.935339451f, -0.769300759f,
    0.290450215f,  -0.498696178f, 0.445182204f,  0.18203339f,   0.0950891376f, 0.539947748f,
    -0.596556187f, -0.098713696f, 0.20742631f,   0.192709118f,  0.0988021791f, -0.350754976f,
    -0.188469499f, -0.228699014f, 0.197253942f,  0.0885340571f, -0.170085013f, 0.17646338f,
    0.175481781f,  0.0991852134f, -0.187837973f, 0.0463476442f, 0.160468146f,
};
} // namespace shipped
} // namespace

TEST (EngineGolden, SyntheticBankPerformanceMatchesRecording)
{
    const auto bank = makeGoldenBank();
    compareWithReference (
        renderPerformance (*bank, 48000.0),
        { synthetic::energyLeft, synthetic::energyRight, synthetic::probeLeft, synthetic::probeRight });
}

TEST (EngineGolden, ShippedBankPerformanceMatchesRecording)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_TRUE (bank->error.isEmpty()) << bank->error;
    bank->waitUntilDecoded(); // the render runs far faster than the background decoding
    compareWithReference (renderPerformance (*bank, 44100.0), { shipped::energyLeft, shipped::energyRight,
                                                                shipped::probeLeft, shipped::probeRight });
}
