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
    35.8547456, 282.456043, 660.204604, 771.773908, 776.295243, 398.715117, 931.512499, 1000.84726,
    1548.32348, 1122.73051, 1468.29991, 1874.27992, 1618.55277, 1457.52903, 933.981947, 2437.48346,
    991.11314,  953.258279, 539.018036, 1479.51577, 1164.44057, 1084.89813, 632.536913, 2095.85947,
    2001.69944, 732.857954, 1365.42435, 2174.70605, 1375.87273, 1860.05003, 931.819979, 1337.2204,
    2179.30386, 1685.75153, 1677.5541,  2533.24144, 2219.16453, 1345.52815, 1795.93982, 569.724694,
    1005.1136,  1239.34149, 1527.17536, 1602.99761, 1581.28895, 1802.01119, 859.221485, 1059.66505,
    1698.23827, 2185.78737, 2115.05443, 2075.24255, 1416.99459, 1429.71615, 976.853863, 721.820252,
    364.508012, 231.586647, 577.955155, 933.201028, 826.514294, 487.284512, 156.672925, 285.649485,
    232.518094, 388.088713, 195.420037, 275.575995, 298.299637, 209.349843, 34.4077851, 54.3250288,
    100.155548, 116.28,     97.9523942, 140.813542, 120.095497, 110.00649,  183.689763, 142.182076,
    106.294253, 117.154501, 241.927229, 126.610831, 32.7788083, 22.4271307, 10.8811974, 0.702334915,
    3.44756904, 16.031356,  33.5349201, 16.2963465, 58.4968798, 98.9012825, 119.520143, 132.741335,
    122.714408, 90.2886499, 60.810797,  151.612951, 156.259518, 145.615634, 167.294415, 119.865571,
    97.529857,  97.0098422, 207.891923, 377.426273, 572.552224, 819.940471, 683.665029, 360.157744,
    189.312665, 386.412253, 231.264172, 357.728628, 352.314585, 347.72599,  316.918622, 278.692821,
};
const double energyRight[] = {
    42.3649108, 324.687637, 723.155003, 851.387255, 932.66661,  507.661239, 1043.24266, 1116.97335,
    1638.1894,  1171.74736, 1510.48305, 1932.84143, 1669.04356, 1547.92909, 1022.61883, 2509.11479,
    1031.25038, 1012.48536, 597.642581, 1547.62421, 1269.08273, 1089.18113, 637.574402, 2105.24738,
    2008.51382, 739.677865, 1373.55689, 2182.46802, 1380.15351, 1865.0912,  936.351501, 1340.15614,
    2185.79592, 1692.16302, 1692.27276, 2566.55579, 2257.60291, 1383.40899, 1822.45836, 594.570617,
    1021.49386, 1249.38087, 1535.7009,  1613.30212, 1591.48814, 1814.47371, 871.164715, 1067.93554,
    1704.21278, 2194.16814, 2121.94382, 2083.35551, 1424.34357, 1437.33175, 981.622093, 727.043541,
    369.167345, 236.192444, 584.114021, 941.072748, 841.081235, 496.347594, 166.225961, 295.661372,
    238.585289, 401.17715,  203.972304, 298.004599, 325.087053, 225.35129,  36.1509419, 60.2850731,
    109.177651, 122.642833, 108.439922, 151.104423, 131.431424, 116.600051, 192.418605, 148.294559,
    115.59614,  128.041771, 252.403238, 134.994638, 33.6984575, 22.9050909, 11.1523101, 0.738353566,
    3.59353273, 16.5661328, 34.4042434, 16.8611071, 59.9953944, 100.875883, 121.314202, 134.491409,
    124.212438, 91.3750578, 62.4926428, 152.909086, 156.876786, 146.605948, 168.228855, 121.261168,
    99.5681409, 100.136023, 211.478208, 381.173972, 576.09237,  826.700819, 689.904934, 364.843616,
    192.548231, 388.873413, 233.007517, 359.194556, 353.034675, 348.234933, 317.326523, 278.983018,
};
const float probeLeft[] = {
    1.36008179f,   -0.181062087f, -0.340860069f,  -0.145039007f, -0.488033116f, 1.27174926f,
    -2.00586438f,  0.644526124f,  0.94747901f,    0.310579866f,  -0.914141536f, -1.40460587f,
    -0.174173847f, 0.704809368f,  -0.178544864f,  0.194156647f,  -0.590837955f, -0.360456079f,
    -0.405982822f, -0.528177559f, -0.0008694469f, 0.130368635f,  0.201062009f,  0.0911300257f,
    0.0836822838f, -0.576870501f, 0.595534265f,   0.530964494f,  -0.307679087f,
};
const float probeRight[] = {
    1.54388714f,   -0.138707578f, -0.311465561f, -0.495213985f, -0.596990705f, 1.26189649f,
    -1.97402024f,  0.679443955f,  0.907098114f,  0.227374494f,  -0.864523709f, -1.37906039f,
    -0.253896475f, 0.806957841f,  -0.158935487f, 0.2118029f,    -0.506136119f, -0.298344523f,
    -0.29834947f,  -0.522760034f, -0.095000051f, 0.144542724f,  0.204040006f,  0.0217559878f,
    0.0709008276f, -0.556219816f, 0.553367615f,  0.510433912f,  -0.332860589f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    23.7256451, 251.388425, 515.945588, 450.407929, 574.89435,  431.820951, 543.967177, 884.23837,
    603.011666, 440.791571, 454.956808, 722.129431, 497.091108, 696.256281, 714.884015, 606.814068,
    535.437283, 391.035577, 572.546262, 438.127513, 521.092059, 255.966689, 213.245207, 279.396848,
    281.101645, 386.950022, 429.629299, 445.761921, 297.996,    474.305887, 335.806558, 276.248985,
    339.63289,  226.603,    276.861077, 472.302486, 411.386917, 248.899518, 268.996067, 249.29269,
    166.22752,  143.946968, 103.217615, 175.732653, 122.169218, 237.429245, 232.469578, 316.695412,
    184.19818,  214.313857, 191.901334, 205.891287, 135.855433, 178.47283,  115.516858, 48.0137229,
    91.2959164, 64.2299558, 75.4115363, 74.2408016, 127.729388, 99.6005952, 100.276762, 120.24023,
    65.4671841, 182.038192, 143.536533, 180.801372, 147.862121, 110.753229, 11.4106504, 39.7581822,
    48.2630765, 37.8370562, 79.1847933, 107.304628, 90.5431666, 60.3805599, 110.999031, 113.095083,
    81.9352518, 106.510578, 101.010868, 94.4882468, 23.0865027, 16.7571284, 7.54103656, 0.411892663,
    3.26508785, 15.949876,  21.707289,  12.2267848, 31.5589237, 47.3477235, 61.6108838, 55.3434712,
    47.3831289, 47.9411206, 56.6110871, 52.9906962, 30.9845361, 34.0756009, 46.999812,  42.5549765,
    51.8092663, 88.7041855, 101.738793, 75.2329452, 94.5324608, 178.116472, 99.8923918, 169.323732,
    77.0065729, 100.281036, 62.2537166, 68.2065877, 63.7777374, 39.4388659, 41.112057,  28.7452547,
};
const double energyRight[] = {
    19.5060113, 249.820851, 516.561461, 429.766711, 554.48641,  394.842788, 483.910365, 873.94491,
    565.929058, 414.833838, 417.622246, 674.540026, 486.340697, 612.056008, 656.750152, 528.258155,
    489.576467, 381.116223, 553.9367,   426.747414, 504.031789, 238.995559, 202.837804, 264.79161,
    256.63933,  349.412558, 400.033597, 411.687185, 282.366785, 445.354289, 314.819051, 261.091585,
    309.340739, 215.032822, 251.379738, 451.668543, 396.753941, 254.028202, 299.432128, 256.02317,
    158.908028, 142.246534, 98.1094725, 175.292354, 121.094424, 221.405433, 204.00895,  301.316321,
    175.697363, 198.991323, 174.592118, 195.596141, 122.473344, 160.956515, 104.027046, 49.0665594,
    81.1201926, 61.4533692, 68.3402097, 68.5981553, 104.675048, 87.5693845, 86.4450722, 109.338984,
    61.9065303, 171.608931, 129.90864,  168.029263, 144.254616, 106.046882, 10.453581,  37.4643791,
    45.6023877, 36.0580279, 69.8022482, 95.9221326, 87.0057765, 61.1633435, 106.414756, 115.347065,
    75.8310341, 103.029916, 93.0260762, 88.7131393, 21.3846791, 15.3800588, 7.21288341, 0.392589606,
    3.03726331, 15.2466024, 21.5911259, 12.9966492, 35.7947628, 51.6114706, 63.6017062, 57.4609581,
    46.5181877, 43.5419087, 52.3450306, 47.4028113, 27.4886209, 31.2653528, 44.8762441, 40.0178203,
    50.9123201, 84.3005597, 97.6780317, 76.1555502, 94.7835332, 173.430022, 94.8528072, 164.468474,
    74.2958457, 97.4663326, 61.6852838, 65.9573433, 63.4215219, 38.1562816, 40.5372896, 26.948082,
};
const float probeLeft[] = {
    -1.04865372f,   -0.0953524187f, -0.0558291227f, 0.650123358f,  1.28478277f,   0.697714746f,
    0.62011832f,    0.273529142f,   0.66615206f,    0.368547767f,  0.378247261f,  0.37688446f,
    0.635567129f,   0.189330697f,   0.164941683f,   0.0624470375f, -0.327753633f, 0.449708432f,
    -0.427212358f,  -0.220416859f,  -0.27397722f,   -0.16578421f,  0.0387708247f, 0.058000885f,
    -0.0652627274f, -0.0720580667f, 0.176538289f,   0.0596735515f, 0.149095893f,
};
const float probeRight[] = {
    -0.816826165f,  0.104295425f,  0.197747678f,  0.948688269f,  1.34853864f,    0.456946194f,
    0.751658738f,   0.16839081f,   0.635283828f,  0.14588517f,   0.215961009f,   0.322592288f,
    0.560479879f,   0.35100767f,   0.0264445916f, 0.258925736f,  -0.150352076f,  0.424293727f,
    -0.307496667f,  -0.347835302f, -0.223162532f, -0.104935743f, 0.0734667405f,  0.132371128f,
    -0.0734247342f, 0.0451478735f, 0.0628012493f, 0.428726375f,  -0.0541628078f,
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
