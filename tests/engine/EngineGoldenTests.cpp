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
    35.8477259, 282.35572,  659.93291,  771.463035, 776.084942, 398.604084, 931.261211, 1000.56783,
    1547.90617, 1122.38427, 1467.86635, 1873.59205, 1618.04375, 1457.20946, 933.748079, 2436.91619,
    930.615233, 876.28901,  541.766483, 1541.30823, 1159.21491, 1119.26711, 587.59783,  2001.70516,
    1945.0497,  683.830748, 1295.18133, 2197.16975, 1351.58481, 1804.86299, 946.710562, 1396.90519,
    2100.53464, 1581.0654,  1717.46111, 2513.99014, 2204.92122, 1332.58969, 1755.08186, 577.899384,
    1120.04614, 1365.20793, 1682.43815, 1467.79913, 1635.70738, 1664.36195, 790.954341, 1083.31564,
    2043.24716, 2097.00474, 1913.71006, 2062.67624, 1388.02453, 1419.40103, 886.072326, 672.102772,
    329.975502, 225.337953, 546.559081, 950.159153, 797.6228,   465.466856, 157.876199, 277.120624,
    225.533352, 355.033275, 191.677615, 282.035073, 301.246443, 211.326037, 53.1443027, 54.3048861,
    100.126772, 116.570912, 97.3587362, 164.317857, 119.305536, 111.612401, 185.864753, 142.65054,
    106.161726, 115.947893, 240.961272, 127.305339, 33.285383,  24.4764227, 12.6649267, 0.752694505,
    3.44633432, 16.0255307, 35.7463735, 17.2358842, 58.7531303, 98.7560393, 119.367754, 132.586298,
    122.37055,  91.4732088, 60.6182581, 151.384529, 156.143379, 145.502456, 167.184677, 119.794382,
    97.4816687, 96.988203,  207.802027, 377.242884, 572.327959, 819.675616, 683.471533, 360.067412,
    189.277042, 386.314495, 231.176848, 357.591585, 352.190414, 347.614334, 316.817442, 278.582682,
};
const double energyRight[] = {
    42.173925,  322.951367, 720.112399, 848.635484, 926.848797, 504.317315, 1039.77503, 1113.45423,
    1635.02438, 1170.08466, 1508.51011, 1930.31138, 1666.72714, 1545.21955, 1019.71725, 2506.63065,
    975.337622, 925.725776, 602.583408, 1611.27052, 1265.24518, 1122.18382, 592.502947, 2011.42192,
    1952.05614, 689.976225, 1303.03383, 2203.97442, 1355.48572, 1809.31033, 950.830907, 1399.60443,
    2107.14897, 1587.15545, 1731.68335, 2546.27837, 2244.71881, 1370.27619, 1781.00071, 602.180166,
    1136.20404, 1373.77239, 1691.66722, 1477.14779, 1645.73479, 1678.33785, 804.475251, 1092.68858,
    2049.23556, 2105.05902, 1920.95955, 2069.65412, 1395.09967, 1426.68672, 890.754318, 677.266616,
    334.561622, 229.776323, 552.562774, 957.844037, 811.750287, 474.398237, 167.180256, 286.822413,
    231.432462, 367.629424, 199.976672, 303.881941, 327.392046, 226.924445, 55.6068456, 60.0751645,
    108.926049, 122.66628,  107.564831, 174.891475, 129.779281, 117.946985, 194.343282, 148.56154,
    115.159062, 126.543942, 251.208224, 135.572489, 34.1975327, 24.977098,  12.9566266, 0.787965785,
    3.58693564, 16.541289,  36.6403469, 17.798699,  60.2146395, 100.679887, 121.108579, 134.282021,
    123.831627, 92.5297737, 62.2473472, 152.63885,  156.737605, 146.456526, 168.087073, 121.161678,
    99.4447428, 100.029667, 211.243595, 380.902474, 575.784966, 826.271463, 689.521349, 364.595979,
    192.420226, 388.708991, 232.861478, 359.02359,  352.885415, 348.101469, 317.212399, 278.867637,
};
const float probeLeft[] = {
    1.35974789f,   -0.181007117f, -0.340817273f,  -0.144972473f, -0.291700095f, 1.1329869f,
    -1.9043808f,   0.844613791f,  1.10120761f,    0.280540645f,  -0.76637733f,  -1.16759729f,
    -0.052205734f, 0.582328856f,  -0.139699474f,  0.162182704f,  -0.53135556f,  -0.39708218f,
    -0.397228569f, -0.566042185f, 0.00448395312f, 0.136089653f,  0.201018199f,  0.09104909f,
    0.0892173126f, -0.576722383f, 0.595433831f,   0.53078419f,   -0.30750829f,
};
const float probeRight[] = {
    1.53533292f,   -0.141216278f, -0.311498582f,  -0.491337627f, -0.56142509f,  1.15799332f,
    -1.8655026f,   0.879116952f,  1.06504691f,    0.197746396f,  -0.736596048f, -1.12915456f,
    -0.161989242f, 0.689395249f,  -0.121177085f,  0.178206414f,  -0.447995663f, -0.330732197f,
    -0.291185498f, -0.516991079f, -0.0877585411f, 0.149222836f,  0.204131246f,  0.0229373835f,
    0.0762906f,    -0.556530893f, 0.554302514f,   0.511125624f,  -0.332374245f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    8.90444242, 198.795572, 414.80557,  397.016514, 400.516438, 417.38916,  383.724519, 530.896278,
    414.240819, 377.963067, 296.998788, 530.461914, 277.333511, 379.45314,  247.320301, 280.687725,
    244.057695, 410.137684, 373.587016, 392.071579, 360.861866, 119.798042, 139.736748, 202.039769,
    162.436302, 194.260679, 226.405126, 297.770145, 214.51519,  267.107823, 242.813862, 213.856124,
    281.617099, 190.870593, 316.445555, 486.902278, 435.08181,  346.327263, 270.286748, 238.037795,
    186.749992, 194.959342, 132.547238, 155.459882, 175.710354, 239.953725, 348.468995, 242.628075,
    232.740949, 222.519626, 211.326901, 205.229708, 157.943067, 129.556582, 80.6459759, 58.6526891,
    72.6970105, 51.1090145, 58.0529164, 60.5605593, 91.352099,  38.8081548, 87.8826418, 75.1956255,
    51.6207286, 142.415945, 103.154969, 69.8846724, 98.4698418, 69.4318839, 11.6478676, 36.2572886,
    59.6707138, 55.2690592, 82.0625166, 45.8384324, 56.7621429, 37.4966848, 102.836131, 77.8382163,
    112.466236, 62.6203777, 79.7895644, 64.7063143, 15.4452552, 12.7169058, 5.2733923,  0.368827315,
    2.66230797, 13.2190735, 18.0940293, 11.1178924, 32.3285159, 37.810451,  37.6022381, 33.7090288,
    42.1343994, 34.5354843, 32.8398408, 20.8923482, 6.36914801, 7.35999689, 14.7244964, 35.1935687,
    31.2131395, 50.6000574, 48.2363104, 80.9578557, 67.1822253, 133.511737, 80.3443798, 78.3523055,
    68.6663646, 63.8932822, 60.8437948, 41.9386943, 42.8578558, 24.6356608, 32.4349198, 12.6903399,
};
const double energyRight[] = {
    8.31597192, 185.66146,  393.667758, 383.377482, 393.035021, 412.848577, 371.381314, 517.855237,
    410.875442, 366.790341, 284.49622,  514.993284, 276.884824, 336.449959, 217.213405, 244.558218,
    258.582037, 406.031605, 373.185607, 373.836634, 333.78775,  121.164042, 141.299035, 189.937182,
    163.910864, 208.47674,  232.868255, 299.533936, 215.801792, 264.273405, 236.360277, 211.74068,
    270.93627,  180.978422, 319.494208, 479.250058, 386.442853, 336.02389,  261.950793, 221.552235,
    177.658603, 188.624957, 118.380075, 131.386396, 167.623105, 207.501778, 321.501894, 216.527658,
    211.756036, 214.861396, 198.545654, 186.875211, 152.44501,  131.803885, 74.7292696, 60.3757288,
    71.8161585, 44.7318248, 50.6133186, 53.211597,  94.2654318, 38.9657459, 83.2169429, 72.6939147,
    49.2811336, 143.455624, 100.445721, 71.7577053, 90.9411104, 67.7251788, 12.2858572, 35.1650337,
    60.0805895, 56.9464374, 78.432799,  41.1450006, 53.0503223, 33.8935814, 100.629164, 77.3416001,
    108.52061,  57.972214,  74.3092808, 58.7422456, 14.1575386, 11.7274529, 5.09855712, 0.375263795,
    2.73980593, 13.8043139, 18.333777,  10.0565665, 28.2833309, 33.1670214, 34.6025197, 31.4830527,
    38.1047174, 33.04773,   31.1275312, 19.1191526, 4.59578769, 5.77238036, 12.1986154, 31.9713065,
    28.1422769, 47.8665438, 42.8688592, 76.8364616, 64.128168,  127.458477, 75.1995903, 73.5698158,
    64.5752652, 59.4159819, 57.2261947, 38.5103784, 41.1392146, 23.3288721, 30.6565173, 11.3002115,
};
const float probeLeft[] = {
    -0.216753542f, -0.0733129829f, -0.259900272f, 0.754669368f,  -0.796680808f, -0.849027753f,
    0.484452099f,  -0.454083979f,  0.135849446f,  0.0393613465f, -0.306261271f, 0.379509985f,
    -0.420486569f, -0.0613706782f, 0.214134216f,  0.148449287f,  -0.126496643f, -0.0655412078f,
    -0.274247259f, -0.0432458967f, 0.124322817f,  0.0224708542f, -0.217149824f, 0.271534324f,
    0.122804515f,  0.0598196387f,  -0.209381491f, 0.260680616f,  0.0252554491f,
};
const float probeRight[] = {
    -0.686665893f, 0.16247271f,   -0.412626654f, 0.939427137f,  -1.06903958f,  -0.767840147f,
    0.258805692f,  -0.371492088f, 0.264236957f,  0.159545377f,  -0.141494066f, 0.463442266f,
    -0.583424866f, 0.0111490116f, 0.0837000459f, 0.199338704f,  0.0311383214f, -0.304796398f,
    -0.170934558f, -0.242864937f, 0.152890086f,  0.0763586834f, -0.147063702f, 0.21709241f,
    0.119830802f,  0.0739527345f, -0.232949212f, 0.0154830217f, 0.158798873f,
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
