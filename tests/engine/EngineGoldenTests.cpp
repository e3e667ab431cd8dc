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
    17.8603668, 146.651837, 377.013738, 466.883149, 557.001974, 337.997092, 650.671816, 1283.34415,
    718.76597,  394.061642, 524.85297,  898.103612, 497.215581, 747.321421, 858.239884, 703.575529,
    549.233879, 443.675551, 737.544921, 506.682427, 432.694639, 280.138236, 222.125889, 265.608466,
    289.478023, 395.236274, 422.362293, 429.861128, 300.695419, 480.755028, 345.303891, 270.753502,
    346.659056, 247.441314, 303.984285, 424.137448, 390.927605, 327.55803,  290.007083, 268.950791,
    186.739224, 176.62569,  109.735016, 195.222758, 152.627433, 279.490538, 271.103511, 343.577974,
    220.642126, 234.257712, 225.770719, 228.271485, 189.87961,  228.745987, 127.282374, 52.2052286,
    107.628687, 75.5724061, 74.4599323, 72.9167415, 128.031422, 93.7009633, 113.016688, 173.534146,
    94.1690399, 125.514264, 111.492275, 187.001595, 156.997993, 104.823558, 11.8911604, 45.7226616,
    39.4346633, 34.7388113, 121.391736, 139.620451, 77.4725335, 64.9636187, 161.528685, 151.215327,
    72.7442305, 108.118394, 109.837762, 105.405216, 24.357825,  16.8898615, 9.77561644, 0.795186779,
    1.98693069, 7.7427736,  14.7188879, 15.3371012, 34.9544538, 46.8645126, 57.5187522, 56.3140718,
    48.4188779, 43.718358,  53.051037,  46.3326708, 24.1363373, 32.2841198, 53.0725902, 53.9218017,
    63.0216671, 92.4520884, 110.662232, 91.4004617, 97.6120542, 197.738034, 121.624721, 203.439613,
    110.782853, 118.343911, 93.7046721, 83.8154935, 74.9350369, 59.4120385, 50.4097894, 41.5217347,
};
const double energyRight[] = {
    26.906713,  389.075384, 698.071966, 452.518892, 603.189821, 527.847557, 441.621756, 602.264446,
    540.738442, 522.781815, 411.349581, 568.519731, 554.139781, 643.611518, 592.546543, 492.257413,
    530.902035, 410.480829, 452.576136, 383.67517,  664.338869, 217.28892,  216.094196, 298.429645,
    279.349313, 356.570543, 446.346902, 464.948977, 313.69963,  481.727981, 340.138055, 295.535193,
    318.665341, 229.645142, 242.320209, 582.981643, 477.54966,  243.826192, 312.132033, 281.632969,
    169.812681, 141.796985, 117.507129, 173.299446, 115.388527, 224.480409, 235.068313, 339.206539,
    195.125406, 225.981105, 189.159988, 203.672201, 102.337956, 157.297687, 127.781252, 69.8991453,
    74.9011448, 64.1678167, 79.0280997, 73.9473123, 113.713033, 99.1314142, 81.6548702, 75.3404057,
    47.1472836, 254.882599, 181.529736, 186.77093,  151.958433, 124.981561, 13.2466026, 35.6286416,
    61.6942923, 47.5321876, 50.4831564, 76.9728234, 118.926479, 74.6886616, 81.2300398, 83.3663402,
    102.798946, 112.524337, 98.8641331, 89.5504679, 21.0731839, 15.0573333, 6.56382864, 1.22708551,
    5.7378555,  26.8510897, 37.2813032, 13.5557459, 38.3857637, 57.0953095, 69.4789691, 62.804368,
    53.6295693, 54.4239467, 62.0857919, 58.1696373, 35.5713282, 35.5734898, 43.827192,  34.9724281,
    47.2406973, 89.3779512, 98.4184823, 75.4799579, 113.352882, 165.717188, 99.8172824, 146.228716,
    67.0278158, 89.9873931, 50.4794024, 62.1882238, 58.6515069, 31.6334111, 36.8259778, 23.4386486,
};
const float probeLeft[] = {
    -0.878577709f,  0.114767842f,   0.0442997999f, 0.542398155f,  1.55795014f,   0.725739896f,
    0.709743738f,   0.522077978f,   0.612949073f,  0.445476949f,  0.252659649f,  0.351415187f,
    0.643883407f,   0.0755807087f,  0.139229134f,  0.0686635077f, -0.153942302f, 0.427240789f,
    -0.419348568f,  -0.295133382f,  -0.285370797f, -0.196283996f, 0.0211788919f, -0.00943595544f,
    -0.0448696539f, -0.0716067255f, 0.15051721f,   0.173036337f,  0.126462027f,
};
const float probeRight[] = {
    -0.980209112f,  -0.10745497f,  0.0480194613f,  0.8942191f,    1.04123294f,    0.416479498f,
    0.560417712f,   0.099241212f,  0.580052435f,   0.124897644f,  0.442695618f,   0.302338511f,
    0.622185588f,   0.401100308f,  -0.0097815115f, 0.290042251f,  -0.296833962f,  0.487331212f,
    -0.365476072f,  -0.306493968f, -0.209846318f,  -0.103774577f, 0.148460165f,   0.127807438f,
    -0.0524061471f, 0.0231532734f, 0.0390782915f,  0.355650932f,  -0.0988442376f,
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
