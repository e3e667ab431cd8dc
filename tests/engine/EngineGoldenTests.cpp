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
    35.8547495, 282.456072, 660.204725, 771.773933, 776.295307, 398.715166, 931.512657, 1000.84742,
    1548.32374, 1122.73054, 1468.29994, 1874.28006, 1618.55276, 1457.52808, 933.983754, 2437.48831,
    991.112645, 953.260104, 539.01722,  1479.51624, 1164.44077, 1084.90013, 632.53755,  2095.86004,
    2001.70187, 732.86113,  1365.42183, 2174.70387, 1375.87254, 1860.05579, 931.82637,  1337.22217,
    2179.30351, 1685.75046, 1677.5565,  2533.24371, 2219.16387, 1345.53472, 1795.94989, 569.732265,
    1005.11076, 1239.34133, 1527.18014, 1602.99667, 1581.28689, 1802.01933, 859.223958, 1059.66716,
    1698.23587, 2185.77685, 2115.04653, 2075.24486, 1416.9935,  1429.71719, 976.850777, 721.819071,
    364.507691, 231.586994, 577.95545,  933.200493, 826.511376, 487.283698, 156.67267,  285.648815,
    232.518016, 388.087453, 195.419404, 275.57599,  298.299476, 209.349861, 34.4078595, 54.3250207,
    100.155446, 116.280083, 97.9524099, 140.813805, 120.095395, 110.00652,  183.690232, 142.18222,
    106.295118, 117.154689, 241.927402, 126.611466, 32.7786469, 22.4271627, 10.8812119, 0.702335033,
    3.44756908, 16.0313576, 33.5349368, 16.2962983, 58.4968829, 98.9012293, 119.520243, 132.741976,
    122.714342, 90.2886494, 60.8106019, 151.612274, 156.259415, 145.615619, 167.294464, 119.865467,
    97.529512,  97.0095646, 207.891879, 377.426244, 572.552346, 819.941373, 683.664179, 360.154675,
    189.312599, 386.412316, 231.265367, 357.729121, 352.315438, 347.72683,  316.918245, 278.692556,
};
const double energyRight[] = {
    42.3649181, 324.687651, 723.155077, 851.387318, 932.666787, 507.661316, 1043.24266, 1116.97359,
    1638.18948, 1171.74747, 1510.48315, 1932.8415,  1669.04386, 1547.92839, 1022.6206,  2509.11925,
    1031.24989, 1012.4873,  597.641488, 1547.6245,  1269.08299, 1089.18309, 637.575187, 2105.24823,
    2008.51613, 739.681103, 1373.5542,  2182.46636, 1380.15317, 1865.09658, 936.35773,  1340.15797,
    2185.79552, 1692.16205, 1692.27523, 2566.5579,  2257.60254, 1383.41477, 1822.46935, 594.578298,
    1021.4909,  1249.38092, 1535.70558, 1613.30111, 1591.48599, 1814.48199, 871.167293, 1067.93761,
    1704.2105,  2194.15783, 2121.93568, 2083.35817, 1424.3427,  1437.33304, 981.619219, 727.042445,
    369.166903, 236.192818, 584.114243, 941.072251, 841.078207, 496.34667,  166.22569,  295.660668,
    238.585224, 401.175899, 203.971615, 298.004571, 325.086875, 225.351311, 36.1510127, 60.2850732,
    109.177545, 122.642926, 108.439918, 151.104684, 131.431334, 116.600105, 192.419011, 148.294693,
    115.597025, 128.041975, 252.403489, 134.995203, 33.6982938, 22.9051215, 11.1523225, 0.738353704,
    3.59353324, 16.5661339, 34.4042531, 16.8610573, 59.9953911, 100.875835, 121.314272, 134.492018,
    124.212339, 91.375063,  62.4924477, 152.908453, 156.876665, 146.605944, 168.228896, 121.261089,
    99.5678216, 100.135749, 211.478173, 381.173978, 576.092448, 826.701802, 689.904098, 364.840597,
    192.548173, 388.873465, 233.008702, 359.195057, 353.035502, 348.235761, 317.326131, 278.982748,
};
const float probeLeft[] = {
    1.36008179f,   -0.181062251f, -0.34085995f,     -0.145035952f, -0.488028377f, 1.27175331f,
    -2.00587344f,  0.644533515f,  0.947478294f,     0.310591638f,  -0.914118767f, -1.40462542f,
    -0.174162894f, 0.70481199f,   -0.178542316f,    0.19416061f,   -0.590838373f, -0.360456944f,
    -0.405982733f, -0.528178036f, -0.000869378448f, 0.130368605f,  0.201061994f,  0.0911301523f,
    0.0836808309f, -0.576871097f, 0.595534623f,     0.530965626f,  -0.307678044f,
};
const float probeRight[] = {
    1.54388738f,   -0.138741001f, -0.311465204f,  -0.495214224f, -0.596995592f, 1.26189291f,
    -1.97402298f,  0.679448605f,  0.907093763f,   0.227407515f,  -0.86450094f,  -1.3790797f,
    -0.253876239f, 0.80695641f,   -0.158931196f,  0.211806789f,  -0.506136298f, -0.298345178f,
    -0.29834947f,  -0.522761643f, -0.0950005502f, 0.144542515f,  0.204040021f,  0.0217554029f,
    0.0709010288f, -0.556218982f, 0.553363681f,   0.510431349f,  -0.332860112f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    23.7256686, 251.388459, 515.945636, 450.408008, 574.894323, 431.82095,  543.967222, 884.238639,
    603.011787, 440.791684, 454.956831, 722.129624, 497.091009, 696.25628,  714.88391,  606.81412,
    535.437238, 391.035673, 572.546185, 438.127492, 521.091933, 255.966693, 213.245128, 279.39696,
    281.101503, 386.949965, 429.629034, 445.762961, 297.993848, 474.30656,  335.804895, 276.250269,
    339.630902, 226.60169,  276.861187, 472.30146,  411.388916, 248.898966, 268.99451,  249.292004,
    166.2266,   143.945071, 103.216711, 175.730842, 122.168444, 237.426016, 232.468872, 316.695689,
    184.199001, 214.313846, 191.901065, 205.890965, 135.854615, 178.472853, 115.516856, 48.0136356,
    91.2958793, 64.2299801, 75.4114718, 74.240973,  127.72956,  99.6005884, 100.276714, 120.240457,
    65.4672026, 182.038674, 143.536829, 180.801452, 147.86208,  110.753261, 11.4106497, 39.7581843,
    48.2631188, 37.837198,  79.1848109, 107.30473,  90.5431398, 60.3805599, 110.998874, 113.095199,
    81.9346371, 106.511109, 101.010942, 94.4881898, 23.0864544, 16.7571197, 7.54106269, 0.411892599,
    3.26508784, 15.9498751, 21.7072918, 12.226771,  31.5589236, 47.347822,  61.6107468, 55.3433049,
    47.3830183, 47.9411123, 56.6114293, 52.9903597, 30.9845786, 34.0756021, 46.9998392, 42.5548094,
    51.8100341, 88.7035509, 101.739161, 75.2325378, 94.5335559, 178.116174, 99.8928474, 169.323895,
    77.0074337, 100.281093, 62.2536786, 68.2060894, 63.778283,  39.4384762, 41.1118322, 28.7456469,
};
const double energyRight[] = {
    19.5060107, 249.820912, 516.561519, 429.766714, 554.486398, 394.84283,  483.910336, 873.944987,
    565.929031, 414.833924, 417.622259, 674.540083, 486.340572, 612.05604,  656.749929, 528.258254,
    489.576365, 381.116211, 553.936634, 426.747367, 504.031814, 238.995547, 202.837717, 264.791734,
    256.639067, 349.412511, 400.033337, 411.68811,  282.36476,  445.354985, 314.817234, 261.092591,
    309.338762, 215.031566, 251.379535, 451.66737,  396.755772, 254.027801, 299.430383, 256.022127,
    158.907036, 142.244696, 98.1088467, 175.2903,   121.09363,  221.402236, 204.008123, 301.316627,
    175.698126, 198.991381, 174.59188,  195.595883, 122.472662, 160.956487, 104.027049, 49.0664462,
    81.1201357, 61.4534182, 68.340151,  68.5983593, 104.675191, 87.5693126, 86.4450451, 109.339126,
    61.9065464, 171.609404, 129.908935, 168.029332, 144.254552, 106.046922, 10.453578,  37.4643763,
    45.6024236, 36.0582562, 69.8022695, 95.9222166, 87.005771,  61.1633546, 106.414586, 115.347137,
    75.8304492, 103.030394, 93.0261172, 88.7131391, 21.3846303, 15.3800531, 7.21290294, 0.392589556,
    3.03726326, 15.2466023, 21.5911183, 12.9966364, 35.7947247, 51.6115849, 63.6016414, 57.4608184,
    46.5180062, 43.5419307, 52.3452994, 47.4025644, 27.4886545, 31.2653399, 44.8762741, 40.01765,
    50.9131832, 84.2998001, 97.6784402, 76.1552051, 94.7846737, 173.429658, 94.853324,  164.468703,
    74.2966483, 97.4663893, 61.68528,   65.9568635, 63.4220179, 38.1559408, 40.5370523, 26.9484636,
};
const float probeLeft[] = {
    -1.04865384f,   -0.095352456f,  -0.0558292642f, 0.650124013f,  1.2847836f,    0.697713554f,
    0.620116651f,   0.273522913f,   0.666144967f,   0.368539542f,  0.378234416f,  0.376865715f,
    0.635562539f,   0.189330548f,   0.164942026f,   0.0624468587f, -0.327754349f, 0.449708551f,
    -0.42721194f,   -0.220416576f,  -0.27397722f,   -0.165784001f, 0.038770929f,  0.0580030531f,
    -0.0652672946f, -0.0720583946f, 0.176532462f,   0.0596783757f, 0.149091795f,
};
const float probeRight[] = {
    -0.816826165f,  0.104295418f,  0.197747692f,  0.948688805f,  1.34853959f,    0.456944019f,
    0.751657724f,   0.168381274f,  0.635279238f,  0.145887464f,  0.215953946f,   0.32257995f,
    0.560474396f,   0.351006597f,  0.0264462084f, 0.258925498f,  -0.150350764f,  0.424293756f,
    -0.307498604f,  -0.347835392f, -0.223162666f, -0.104936078f, 0.0734667629f,  0.132368416f,
    -0.0734326094f, 0.045147866f,  0.0627891645f, 0.428734839f,  -0.0541693382f,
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
