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
            auto recording =
                makeTake (frequency, seconds, 44100.0, 0.3f + 0.1f * (float) take, 200 * take + 50);
            // A decaying overtone on the right channel so that the two channels differ.
            for (int i = 0; i < recording.buffer.getNumSamples() - 4; ++i)
                recording.buffer.addSample (
                    1, i, 0.1f * (float) (std::exp (-i / 8000.0) * std::sin (0.37 * i * (1.0 + 0.05 * pad))));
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
    24.5689511, 164.903661, 477.145696, 784.354507, 693.500844, 332.539493, 1061.16987, 1499.63797,
    1645.21226, 993.190929, 1518.85952, 2120.82476, 1545.49338, 1520.80471, 1448.58013, 2907.74255,
    1033.50731, 1511.11909, 1069.74603, 1478.70644, 1116.57076, 1374.48155, 823.340511, 2408.81919,
    2270.99927, 804.371375, 1560.51496, 2477.28054, 1416.37834, 1703.98236, 1338.0968,  1339.90274,
    2198.05502, 1954.34909, 1963.18045, 2481.55135, 1856.95252, 1289.05143, 2317.04671, 544.440141,
    1021.13405, 1090.92801, 1632.59557, 2029.03827, 1846.97091, 2246.25978, 926.761444, 712.506235,
    1538.98815, 2170.39157, 2821.53908, 2824.81964, 1460.67177, 1662.32494, 742.611609, 638.452829,
    448.772233, 280.381852, 853.318339, 1111.40537, 814.205733, 563.560986, 206.430291, 425.597371,
    358.448529, 258.024114, 153.672465, 270.129133, 313.874712, 206.657736, 32.6397936, 58.8162204,
    79.0346279, 108.844157, 158.614856, 187.501462, 119.294847, 122.087756, 248.340159, 192.56401,
    105.510879, 136.957488, 270.266835, 132.404262, 36.6643287, 24.5914127, 13.8877793, 0.695720093,
    1.93195978, 6.8283635,  19.0196538, 17.569471,  66.2669771, 100.58997,  116.179978, 135.924528,
    118.622361, 86.9426141, 57.8106477, 151.843992, 143.748695, 141.601757, 191.597035, 144.348796,
    96.668648,  133.512143, 232.263811, 409.841195, 622.131296, 860.621301, 734.050999, 419.505999,
    209.741242, 522.300463, 282.673049, 372.589263, 399.685231, 375.020388, 351.733629, 271.743452,
};
const double energyRight[] = {
    62.7047633, 504.563522, 966.858871, 869.51655,  1089.86269, 682.195419, 976.274836, 778.378621,
    1711.56463, 1574.6195,  1638.62006, 1779.52275, 1864.68958, 1628.74043, 720.470599, 2153.45596,
    1032.98489, 844.496405, 466.078631, 1692.55462, 1522.11967, 1039.2616,  714.160654, 1922.12965,
    1891.66529, 971.266639, 1484.76039, 2135.63543, 1444.11421, 2115.98793, 782.844183, 1490.51538,
    2040.32763, 2042.47537, 1699.91405, 2706.12139, 2695.00139, 1393.72873, 1693.69233, 873.638194,
    1018.67252, 1556.02958, 1718.95743, 1587.05305, 1548.79987, 1617.03582, 1055.48603, 1677.80391,
    1963.04238, 2272.29016, 1813.31292, 1699.60773, 1496.66274, 1436.97698, 1436.95447, 885.586984,
    371.25024,  240.506757, 530.957492, 1012.73773, 908.670453, 475.378491, 146.473846, 236.675342,
    166.684186, 583.903585, 286.073436, 329.929762, 324.565945, 249.867772, 37.3327972, 58.6715628,
    142.458716, 140.694361, 75.2159207, 125.667766, 161.427615, 120.508256, 148.724389, 112.8962,
    150.289547, 135.319323, 242.902921, 136.31135,  36.7295538, 23.0953713, 10.0219241, 1.56835006,
    6.53643855, 30.5982858, 58.7228373, 19.636355,  57.2227022, 103.206322, 128.901497, 138.199618,
    147.142385, 112.52042,  76.7871284, 156.423927, 171.255739, 156.385927, 156.28203,  109.720841,
    108.933005, 90.4094547, 219.612192, 364.948185, 549.594987, 800.881204, 663.660744, 345.360723,
    221.878589, 345.200542, 237.487357, 363.792035, 341.990491, 337.433984, 300.878773, 303.632915,
};
const float probeLeft[] = {
    1.09922671f,   -0.333608001f, -0.318250418f, -0.335663408f, 0.125650018f,  1.46116674f,
    -1.38904071f,  1.18404841f,   1.58337307f,   0.252427965f,  -0.188105807f, -1.6189537f,
    0.061489284f,  0.199517906f,  -0.396797955f, 0.389590263f,  -0.442154914f, -0.299404323f,
    -0.391722858f, -0.617869973f, 0.100408018f,  0.178396404f,  0.189136893f,  0.0424807295f,
    0.0248951986f, -0.606217384f, 0.490680814f,  0.425829858f,  -0.413271248f,
};
const float probeRight[] = {
    1.83685219f,   -0.00667855702f, -0.262104154f, -0.15009357f, -0.972351193f, 1.25525653f,
    -2.46303535f,  0.452166557f,    0.74680686f,   0.524357736f, -1.11623728f,  -0.845664859f,
    -0.198610395f, 1.64269149f,     0.266844213f,  0.368568778f, -0.430173963f, -0.375161886f,
    -0.335638374f, -0.500170052f,   -0.130410016f, 0.147635326f, 0.242030397f,  0.00282292836f,
    0.0610385612f, -0.536225498f,   0.570926487f,  0.62067461f,  -0.238142163f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    17.9055151, 146.390002, 374.620308, 462.716035, 560.565306, 334.345649, 645.835931, 1273.87819,
    710.254286, 387.678478, 513.360844, 885.832366, 498.517123, 746.559216, 859.619967, 699.354078,
    541.309314, 466.754147, 765.511078, 502.907602, 442.46302,  297.447024, 234.128989, 280.323232,
    325.726913, 405.752021, 478.412776, 438.647361, 287.230426, 504.788367, 369.310457, 305.042709,
    403.426608, 291.44796,  330.353257, 438.968273, 432.863351, 340.435166, 321.325833, 283.125632,
    201.052391, 202.345089, 109.401815, 204.666208, 151.601406, 294.245172, 283.900788, 377.814753,
    241.120002, 246.611884, 250.831085, 265.39336,  207.189715, 251.454102, 134.413879, 55.1442621,
    106.966404, 71.4738499, 76.1331421, 67.5461888, 123.995073, 86.4913021, 119.870135, 167.163469,
    98.4774931, 124.354536, 118.222918, 191.554661, 158.720463, 113.650892, 13.1102256, 45.8017529,
    39.0793342, 34.8867624, 122.566458, 143.609896, 80.6621582, 66.2459426, 159.922342, 150.924387,
    72.6604272, 110.02933,  110.402523, 106.101227, 24.1316837, 16.7253671, 9.60132906, 0.7949393,
    1.99302503, 7.69458222, 14.6744433, 15.1688951, 34.0857614, 45.5573787, 54.6731736, 51.5779585,
    44.6661699, 41.7340346, 50.7030153, 47.0565405, 23.7172288, 32.2714666, 52.9449077, 53.8204548,
    62.6776348, 92.0985412, 110.94182,  92.9743679, 96.2561865, 199.026102, 122.627449, 202.139575,
    112.245945, 119.224457, 93.6955931, 84.4492843, 74.2917917, 59.6273422, 50.5124454, 41.8730467,
};
const double energyRight[] = {
    26.9340973, 389.049877, 697.35089,  451.078441, 605.191617, 526.528154, 440.339667, 593.96823,
    534.901428, 518.609708, 403.954296, 563.294474, 551.696562, 646.071498, 594.832706, 486.543665,
    517.963589, 421.402704, 452.3153,   380.277778, 664.06938,  225.534939, 213.808106, 299.236322,
    294.943807, 335.698159, 475.612451, 477.866446, 298.824059, 502.434478, 351.299913, 305.4606,
    361.627164, 257.355219, 256.197914, 597.226816, 519.131366, 264.184909, 351.860062, 302.374289,
    181.996992, 171.092754, 123.394733, 185.500155, 124.29686,  259.253797, 259.811175, 380.771737,
    204.064341, 226.152876, 196.51121,  211.752256, 101.887902, 152.972387, 122.420473, 72.3697395,
    68.617997,  58.6585662, 78.3906945, 68.9222461, 113.57464,  91.1093685, 86.6128266, 75.0186747,
    47.306599,  256.984926, 182.778662, 188.058018, 149.058434, 128.424632, 14.1775427, 35.6139978,
    61.5007319, 47.572169,  50.9169761, 80.0843158, 121.210425, 75.9302509, 81.816495,  83.6911178,
    108.062549, 118.571045, 101.84739,  91.5939237, 20.9603113, 15.7945752, 7.03311173, 1.22683965,
    5.73102133, 26.8785359, 37.1718793, 12.7955085, 36.8570279, 55.6332603, 67.3147658, 58.8033347,
    49.8957793, 49.0526776, 54.2981167, 54.0881974, 34.4134536, 35.5577236, 43.6689191, 34.8523907,
    46.8167284, 88.9944546, 98.0467748, 75.6360385, 112.671694, 165.853022, 100.845293, 145.290228,
    68.0563564, 90.9076408, 51.0116109, 62.3690691, 58.1425194, 31.7214436, 37.0534846, 23.9797778,
};
const float probeLeft[] = {
    -0.881899595f,  0.113859773f,   0.0288108774f, 0.526047528f,  1.54495156f,   0.70780772f,
    0.719015002f,   0.560176849f,   0.677780092f,  0.46610406f,   0.214503497f,  0.303740799f,
    0.61372894f,    0.0548106581f,  0.140196517f,  0.0924222916f, -0.12041834f,  0.464196503f,
    -0.415679097f,  -0.299758643f,  -0.29292655f,  -0.201116264f, 0.0142988358f, -0.0243756119f,
    -0.0285806637f, -0.0719070435f, 0.151776418f,  0.205893442f,  0.139644459f,
};
const float probeRight[] = {
    -0.983138323f,  -0.102759935f, 0.0308126174f,  0.876998663f,  1.03458869f,    0.392006069f,
    0.557261646f,   0.126766205f,  0.62438041f,    0.125566587f,  0.406667352f,   0.270506054f,
    0.596771419f,   0.374753863f,  -0.0127531458f, 0.304168314f,  -0.269284517f,  0.51787436f,
    -0.361173302f,  -0.323188633f, -0.223992884f,  -0.111429296f, 0.142459765f,   0.108522043f,
    -0.0558845438f, 0.0228529572f, 0.037709441f,   0.386030644f,  -0.0825196952f,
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
    compareWithReference (renderPerformance (*bank, 44100.0), { shipped::energyLeft, shipped::energyRight,
                                                                shipped::probeLeft, shipped::probeRight });
}
