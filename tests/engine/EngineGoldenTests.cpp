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
    24.5820448, 165.261537, 480.475909, 783.33528,  690.269108, 327.163163, 1074.47422, 1514.56057,
    1609.87339, 1000.62356, 1514.95031, 2122.13587, 1524.39526, 1525.0495,  1467.5746,  2931.10699,
    1040.63935, 1494.89831, 1064.4261,  1517.96579, 1125.6233,  1302.9268,  789.113677, 2395.59741,
    2293.92794, 796.825319, 1547.1826,  2421.5406,  1428.68197, 1726.28749, 1392.95045, 1298.30823,
    2309.9706,  1861.53822, 1864.87,    2550.5518,  1822.68391, 1335.82975, 2252.59835, 505.026551,
    1034.01354, 1044.18153, 1633.11957, 2038.98949, 1870.3728,  2236.13294, 904.434071, 679.862805,
    1580.14637, 2206.13414, 2783.98471, 2754.25407, 1462.45722, 1662.49062, 736.854704, 633.542422,
    436.184469, 294.518298, 844.734166, 1074.24136, 822.27611,  547.379994, 206.735012, 407.882489,
    363.456585, 262.146756, 153.612565, 273.277695, 311.32274,  201.748101, 32.7688185, 58.9611617,
    78.8570373, 108.933445, 158.464683, 187.124684, 119.042847, 121.89827,  248.324491, 191.399396,
    106.456071, 136.920603, 269.698534, 131.817378, 36.0524993, 24.4890927, 13.8608315, 0.695925143,
    1.93484283, 6.84314386, 19.1320165, 17.3722996, 65.5813964, 101.118113, 116.231692, 134.605234,
    118.293773, 87.1199802, 56.7936839, 151.292647, 145.192706, 141.595482, 191.607945, 144.425596,
    96.265981,  133.738905, 232.148791, 409.54218,  619.93566,  862.911283, 734.084938, 421.588205,
    208.805995, 520.320457, 281.687321, 372.753645, 398.316442, 374.638823, 350.458819, 273.980311,
};
const double energyRight[] = {
    62.7094397, 504.532272, 971.87226,  869.987458, 1086.07804, 679.595064, 980.147084, 792.7457,
    1685.08094, 1568.20796, 1635.75069, 1785.35956, 1851.31388, 1640.98594, 722.455513, 2147.30788,
    1035.73905, 820.396057, 474.502762, 1751.03058, 1521.06482, 988.680963, 655.403101, 1928.83466,
    1934.39145, 990.668413, 1473.53729, 2076.11902, 1419.66519, 2147.37449, 816.47953,  1474.0043,
    2139.64831, 1932.10883, 1632.12917, 2741.56869, 2658.80197, 1476.79109, 1676.04452, 824.628826,
    1032.37314, 1534.28577, 1736.06671, 1583.77905, 1569.12036, 1607.29254, 1014.20665, 1637.70368,
    2020.88738, 2319.83462, 1767.20162, 1645.21772, 1500.28592, 1426.76245, 1426.35063, 880.096841,
    365.100507, 248.728156, 520.087581, 982.575787, 921.831497, 462.860821, 143.915195, 231.302743,
    163.815402, 596.333109, 284.774801, 333.211655, 322.602227, 247.418435, 37.0843056, 58.7157264,
    142.263355, 140.733227, 75.0826043, 125.254743, 161.071764, 120.452575, 148.943449, 112.070414,
    150.3494,   135.116537, 242.514548, 135.850265, 36.3126116, 22.9482365, 10.0633361, 1.56907881,
    6.54194546, 30.6201574, 58.9785796, 19.8189687, 56.9061945, 102.803632, 129.200509, 138.789507,
    146.843254, 112.270402, 74.7324092, 157.291245, 173.037425, 156.374958, 156.293733, 109.782475,
    108.660181, 90.3665556, 219.121818, 365.056212, 549.050075, 802.353576, 664.631137, 347.291443,
    221.847773, 343.048031, 236.156561, 363.239335, 340.75739,  335.720765, 300.224331, 304.144615,
};
const float probeLeft[] = {
    1.09596205f,   -0.312550575f, -0.383511662f, -0.393431664f, 0.102605343f,  1.36362493f,
    -1.46307719f,  1.06940949f,   1.4120872f,    0.220546246f,  -0.386487186f, -1.76931012f,
    0.0203116238f, 0.0793126822f, -0.509446502f, 0.28337431f,   -0.512203991f, -0.316648066f,
    -0.392077893f, -0.620475113f, 0.0908408016f, 0.177714169f,  0.184575126f,  0.0480242595f,
    0.0528498814f, -0.606399477f, 0.500331938f,  0.405067891f,  -0.413391083f,
};
const float probeRight[] = {
    1.83289766f,   0.00606689136f, -0.312244356f, -0.185400531f, -1.01155949f,  1.18285215f,
    -2.54271269f,  0.347264767f,   0.594823897f,  0.4909482f,    -1.30472922f,  -0.968493223f,
    -0.248804525f, 1.55673695f,    0.176810831f,  0.282289237f,  -0.481091678f, -0.375193059f,
    -0.335960716f, -0.489550263f,  -0.152488276f, 0.145700321f,  0.237459064f,  0.00305867102f,
    0.075866811f,  -0.53640759f,   0.574671745f,  0.603399396f,  -0.245073289f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    11.5337422, 117.960541, 414.219532, 526.489474, 573.89835,  470.570211, 574.219221, 1069.85755,
    739.377168, 392.67296,  610.81043,  1281.88959, 1044.71649, 934.607805, 1176.42167, 913.284604,
    614.681544, 786.765839, 1294.99077, 1040.88765, 693.015286, 468.765851, 394.810891, 428.141101,
    417.510433, 293.505938, 530.746917, 467.261844, 376.584291, 525.013158, 399.045532, 388.309582,
    526.449694, 484.908753, 465.809056, 579.004011, 553.742144, 409.73778,  302.251476, 195.429548,
    257.294463, 250.155237, 212.242152, 240.423527, 196.287965, 322.237458, 365.456647, 361.553958,
    484.588694, 341.436725, 263.725491, 293.842579, 153.713006, 187.823145, 139.838823, 57.423241,
    83.7796742, 84.1446976, 75.1245963, 93.1850092, 85.5503332, 112.947893, 96.6200845, 189.381872,
    104.001958, 101.678609, 72.7799525, 132.275514, 180.678051, 119.205628, 10.6383856, 39.0393958,
    42.8344397, 53.3213591, 132.149761, 104.711999, 71.1648611, 48.0949309, 163.243187, 130.993587,
    74.922272,  140.057188, 84.6917613, 86.6756251, 21.2912862, 15.1260795, 11.5288046, 0.834034554,
    1.96789057, 8.531969,   13.3768114, 15.0501,    30.9064098, 37.5038065, 42.2814724, 44.6992625,
    55.5061535, 35.3943241, 34.9695936, 29.2955741, 8.56261577, 10.7772287, 28.8217321, 43.3411956,
    59.6034043, 62.8708861, 86.73292,   80.2196606, 102.407626, 98.4331555, 204.673897, 106.217918,
    125.098015, 82.8645222, 79.0921712, 78.2788831, 67.0222491, 45.3874795, 43.4084693, 35.2908907,
};
const double energyRight[] = {
    15.1655035, 342.658507, 831.678657, 518.573891, 709.77646,  757.410924, 417.254062, 517.658278,
    644.72492,  592.45036,  503.652432, 765.416889, 919.759841, 879.334725, 871.421286, 624.35813,
    533.544978, 564.105315, 702.644885, 840.926691, 887.541805, 329.229715, 380.725323, 474.103483,
    421.396862, 306.698681, 589.505477, 517.979748, 388.354157, 624.114828, 510.647202, 414.822222,
    468.128328, 413.311663, 457.562805, 566.883414, 451.477611, 330.005362, 284.28415,  196.75901,
    246.894817, 243.670158, 240.854711, 273.187142, 238.728972, 437.343215, 560.629312, 540.141501,
    620.226124, 419.382626, 251.453376, 296.026557, 143.896777, 177.832612, 205.088689, 122.26053,
    64.7553901, 99.6882116, 85.865352,  84.0499803, 78.415896,  120.626416, 75.372672,  86.6703992,
    60.5256892, 238.657584, 144.763238, 160.929999, 175.043198, 154.129102, 9.13492623, 31.5816976,
    78.2692501, 73.039581,  57.3806127, 48.35189,   108.400192, 53.9266688, 93.1231968, 68.3990267,
    109.06822,  126.596821, 63.1620354, 70.3853451, 16.6082361, 12.3838646, 6.37358182, 1.24367621,
    5.94274152, 27.9329229, 34.2901115, 12.1062086, 27.4864033, 42.9781708, 47.9610004, 51.4901484,
    61.6464087, 46.6347527, 41.108945,  34.6050242, 18.2483208, 18.5122987, 21.4700922, 30.5201458,
    58.6504618, 75.5138421, 78.6987948, 81.0904126, 96.603913,  109.437118, 144.296268, 76.6911558,
    93.6285215, 40.8354813, 67.9050784, 56.9909829, 39.6143164, 33.7672478, 23.6268659, 25.1969441,
};
const float probeLeft[] = {
    -0.833283544f,  0.0440421402f,  0.33852911f,     0.190261185f,  -1.3689611f,     -0.523326993f,
    0.138417006f,   0.27314806f,    -0.733445704f,   0.198448747f,  -0.571810842f,   -0.137128547f,
    1.1056385f,     0.292348713f,   -0.00594035536f, -0.12748307f,  0.200011775f,    0.229585141f,
    -0.0718957782f, 0.269058228f,   0.173415691f,    0.0352221727f, -0.121317513f,   0.260137409f,
    0.123912416f,   -0.0640859678f, 0.154012412f,    0.314156353f,  -0.00929911248f,
};
const float probeRight[] = {
    -1.42467129f,  -0.172536984f, -0.157259703f, -1.1442672f,    -1.54370725f,  -0.407524616f,
    -0.270077705f, 0.255470663f,  -1.22875738f,  -0.086396724f,  -0.307091773f, 0.279643714f,
    0.644985139f,  0.164310485f,  -0.176170707f, -0.0786421746f, 0.431544006f,  0.0935428143f,
    0.0262081008f, -0.121652409f, 0.0311949253f, -0.0174485203f, -0.193717405f, 0.393863112f,
    -0.107115753f, -0.229116589f, -0.171400413f, -0.14624913f,   -0.149598166f,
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
