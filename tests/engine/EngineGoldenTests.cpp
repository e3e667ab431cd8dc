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
    8.8039279,  196.054642, 414.525508, 398.503248, 398.770843, 413.438643, 382.984758, 536.016586,
    414.531097, 374.547554, 299.439499, 533.81608,  276.236797, 374.870858, 245.192847, 279.529938,
    242.183499, 412.966322, 380.354086, 393.766436, 354.928682, 120.525148, 139.398942, 200.161911,
    161.40196,  193.013978, 225.204609, 297.59786,  214.589022, 267.371228, 242.807994, 213.574429,
    282.017057, 191.480406, 318.614234, 482.003332, 432.030088, 344.567726, 269.000169, 236.292505,
    186.278981, 197.275749, 131.693528, 156.621932, 175.932743, 240.774373, 348.895311, 241.72012,
    232.519617, 221.525384, 209.821206, 203.923647, 157.462372, 128.553522, 79.6092065, 57.9060816,
    72.2273987, 50.7795177, 57.14811,   59.5261082, 90.5199587, 38.3474934, 88.389787,  76.8999462,
    52.5957959, 139.574251, 101.306349, 69.1370981, 97.7440735, 69.1330006, 11.6133187, 36.2629332,
    58.9756438, 54.4300688, 82.3604305, 46.198757,  56.0496123, 37.4457814, 103.60646,  78.4640081,
    111.056169, 61.5294527, 79.1768076, 64.3029433, 15.4117987, 12.6833236, 5.34041198, 0.357929019,
    2.57971241, 12.8303754, 17.5950917, 11.1079442, 32.2779821, 37.6740046, 37.4625288, 33.6309824,
    42.0032278, 34.3732519, 32.5077587, 20.6053306, 6.29946682, 7.33191069, 14.8741964, 35.297467,
    31.2620121, 50.1494437, 47.7306203, 80.2307663, 66.5646126, 133.169048, 80.6026224, 78.7089538,
    69.2191608, 64.0371921, 61.2287155, 42.1991244, 42.9572443, 24.9172052, 32.5632825, 12.8168466,
};
const double energyRight[] = {
    8.22812737, 183.237746, 393.645921, 384.92552,  391.393316, 408.857724, 370.49399,  522.379155,
    410.943556, 363.777792, 286.75656,  517.810031, 275.705089, 332.561416, 215.223778, 243.562007,
    256.711811, 408.317656, 379.458818, 375.357437, 328.621186, 121.818706, 140.9886,   188.30618,
    162.920545, 207.039756, 231.560891, 299.140062, 215.674175, 264.339801, 236.141437, 211.246139,
    271.247395, 181.439779, 321.575656, 474.544041, 383.929822, 334.286165, 260.72811,  219.940433,
    177.108497, 190.636943, 117.39621,  132.460253, 167.789581, 208.187096, 321.784247, 215.656417,
    211.437401, 213.812577, 197.065433, 185.670763, 151.912319, 130.73905,  73.7067296, 59.7119773,
    71.381086,  44.4543562, 49.8788113, 52.323398,  93.4271378, 38.4799732, 83.6812127, 74.2854615,
    50.2022577, 140.564883, 98.5778171, 70.9799947, 90.2479428, 67.4765289, 12.2422457, 35.1841181,
    59.3786574, 56.0757246, 78.6304128, 41.4868025, 52.3945365, 33.8174702, 101.347857, 77.9264049,
    107.256617, 57.0206032, 73.7524226, 58.357529,  14.1293983, 11.6975284, 5.16261822, 0.364087461,
    2.65477431, 13.399538,  17.8159615, 10.0407043, 28.2348844, 33.0385028, 34.4617887, 31.4124052,
    37.9873536, 32.878629,  30.7953768, 18.8460829, 4.52586267, 5.74509348, 12.3334845, 32.0665985,
    28.1950241, 47.4554303, 42.4313988, 76.1366397, 63.5355328, 127.161622, 75.4048681, 73.9120187,
    65.0511623, 59.5343267, 57.5777153, 38.7320518, 41.2224231, 23.5823488, 30.7660729, 11.4154137,
};
const float probeLeft[] = {
    -0.222316414f, -0.0723098591f, -0.256328762f, 0.748626351f,  -0.807592988f, -0.848991632f,
    0.483536065f,  -0.449171573f,  0.12829873f,   0.0332936235f, -0.315665007f, 0.380073458f,
    -0.41655156f,  -0.056615077f,  0.211156055f,  0.15009357f,   -0.128482446f, -0.0667869076f,
    -0.272273779f, -0.0378586352f, 0.122152023f,  0.022451235f,  -0.214143798f, 0.269515306f,
    0.122355305f,  0.0582894087f,  -0.209717065f, 0.256080061f,  0.0255722813f,
};
const float probeRight[] = {
    -0.685841799f, 0.161038846f,  -0.412605345f, 0.93070066f,   -1.07922256f,  -0.769870996f,
    0.259126395f,  -0.36343357f,  0.256762087f,  0.158563867f,  -0.148767948f, 0.462092966f,
    -0.582575142f, 0.0133789331f, 0.0802699998f, 0.200334579f,  0.0279187299f, -0.303932995f,
    -0.169412896f, -0.242522627f, 0.151084006f,  0.076406233f,  -0.145067871f, 0.216391787f,
    0.119341068f,  0.0728973001f, -0.232514918f, 0.0126197636f, 0.159448415f,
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
