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
    24.5685137, 164.879984, 478.882779, 788.161467, 686.553957, 329.33071,  1074.37897, 1491.67811,
    1622.1281,  1003.66473, 1508.27759, 2125.86797, 1515.60319, 1515.88582, 1472.11205, 2955.38156,
    1047.02194, 1486.42495, 1078.87166, 1512.24822, 1098.80218, 1304.11689, 849.903946, 2320.92757,
    2354.36226, 816.177275, 1534.49777, 2519.94419, 1393.22075, 1729.29403, 1396.20404, 1280.84919,
    2306.60696, 1948.46028, 1877.15237, 2510.26999, 1728.21388, 1283.24953, 2317.60948, 539.359756,
    1028.87004, 1069.01416, 1643.82161, 2023.22543, 1880.58564, 2297.73354, 914.803311, 694.160527,
    1553.41132, 2231.31949, 2818.39001, 2785.27666, 1471.54864, 1649.1691,  742.966405, 626.599837,
    447.927616, 298.458312, 843.40461,  1112.40129, 825.294137, 550.047733, 223.199139, 405.952525,
    367.414278, 255.633448, 150.767214, 270.5197,   317.097696, 202.933948, 32.7704415, 58.9719666,
    78.9302711, 109.274346, 158.314291, 187.38983,  119.277256, 122.365346, 249.619046, 190.826467,
    105.800107, 137.516875, 269.795085, 132.59897,  36.4864051, 24.4829023, 14.031772,  0.698014139,
    1.93585178, 6.80999547, 19.2332502, 17.7473168, 65.101333,  100.848208, 117.186781, 133.87526,
    119.279115, 89.6615969, 56.6240857, 151.107866, 145.203222, 141.590525, 191.580346, 144.499225,
    96.0623253, 133.610544, 231.784513, 410.338367, 619.490957, 864.411292, 733.801245, 421.212203,
    208.616514, 519.992664, 281.531599, 373.418436, 397.276927, 375.160702, 350.392903, 274.58699,
};
const double energyRight[] = {
    62.7030181, 504.044325, 970.329886, 875.713123, 1081.32076, 681.171887, 977.24619,  782.053207,
    1697.36253, 1563.41052, 1634.10502, 1789.70249, 1838.13393, 1632.98436, 719.853901, 2171.62828,
    1040.18403, 810.522821, 463.006066, 1743.97599, 1518.13878, 1013.82091, 697.621077, 1859.17217,
    1954.13197, 997.610972, 1467.19938, 2156.54528, 1397.08084, 2130.25129, 803.604814, 1454.62474,
    2138.13459, 2037.82207, 1621.42194, 2732.9501,  2577.4094,  1401.43268, 1724.13539, 867.730047,
    1026.42874, 1538.50804, 1716.69813, 1596.68834, 1559.40222, 1659.31431, 1059.78869, 1630.5167,
    1996.44461, 2331.54023, 1809.70206, 1682.98525, 1495.54977, 1419.01989, 1424.93665, 880.17954,
    363.874869, 255.034933, 526.124229, 1016.63994, 917.587947, 468.225447, 154.545081, 228.220397,
    164.09706,  588.776315, 284.163097, 328.364203, 326.345961, 248.612149, 37.2303611, 58.7213105,
    142.451987, 141.071251, 75.107622,  125.453071, 161.38357,  120.928992, 150.100913, 111.851296,
    150.309957, 135.59489,  242.341105, 136.551727, 36.602411,  23.036623,  10.1635633, 1.57130737,
    6.54508095, 30.5433623, 59.0782021, 20.0810801, 56.8515747, 102.690883, 129.465064, 138.604814,
    148.535803, 113.348421, 73.586282,  156.797154, 172.690684, 156.369261, 156.283958, 109.828126,
    108.485918, 90.1032181, 218.648948, 365.381805, 549.368006, 802.978233, 664.402508, 346.492203,
    221.858997, 342.463229, 236.05904,  363.712473, 339.983741, 335.6438,   300.582836, 304.344175,
};
const float probeLeft[] = {
    1.09428263f,   -0.301546991f, -0.377277851f, -0.39309743f, 0.173988268f,  1.42434943f,
    -1.43925965f,  1.14461064f,   1.46044743f,   0.313465118f, -0.315047622f, -1.71616614f,
    0.141902044f,  0.159458503f,  -0.474890113f, 0.365696043f, -0.465304732f, -0.272491217f,
    -0.393499583f, -0.62709564f,  0.0850765556f, 0.169438958f, 0.184324071f,  0.0561144166f,
    0.022447262f,  -0.606364667f, 0.504732966f,  0.393012136f, -0.411886305f,
};
const float probeRight[] = {
    1.83157384f,   0.0107232314f, -0.309987217f, -0.185352072f, -0.962458849f, 1.22240353f,
    -2.54123998f,  0.402209461f,  0.647673666f,  0.575556397f,  -1.2518394f,   -0.909560204f,
    -0.150849879f, 1.63503683f,   0.205628529f,  0.335429877f,  -0.44815442f,  -0.342161059f,
    -0.337363333f, -0.498873919f, -0.158857942f, 0.139909402f,  0.237024039f,  0.00703382725f,
    0.0484341867f, -0.536372781f, 0.578080535f,  0.593888938f,  -0.245066434f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    17.906706,  146.863733, 379.027178, 469.103367, 555.141058, 339.144557, 645.300879, 1276.26379,
    709.814428, 397.069545, 521.979448, 896.61291,  496.52028,  734.340962, 854.516356, 696.451894,
    547.575914, 437.795923, 715.506672, 485.649951, 421.527716, 258.021309, 204.494527, 243.078873,
    273.433942, 396.957382, 432.303863, 438.798364, 289.850686, 493.158359, 335.329851, 273.700543,
    347.791848, 253.329459, 293.164754, 450.43305,  405.728569, 353.580245, 306.098204, 284.520357,
    200.990506, 187.116885, 112.681499, 195.200954, 162.596095, 281.786938, 289.881151, 381.306612,
    242.055602, 265.171857, 252.234936, 253.554961, 205.339362, 258.912012, 144.274235, 61.356508,
    110.703427, 83.4160095, 77.2832087, 71.0623999, 126.007993, 98.9730856, 109.042739, 174.469713,
    97.3389781, 126.914047, 109.925126, 192.704039, 159.719869, 112.272331, 12.711446,  45.7401174,
    39.4933184, 34.7905218, 120.836051, 138.101099, 76.2773908, 65.1925623, 163.51179,  151.115032,
    73.1540744, 107.989843, 109.45337,  105.84494,  24.5297337, 16.7174972, 9.86814493, 0.794486408,
    1.98675496, 7.79926846, 14.8787446, 15.7365432, 36.0385753, 47.9415049, 58.9875512, 59.1837779,
    51.450979,  45.8302149, 54.6265474, 46.4505466, 24.2781571, 32.2858654, 53.0851307, 53.9142126,
    63.2203408, 92.2586424, 110.004899, 90.5778706, 98.1301932, 198.077065, 120.711494, 203.696251,
    110.341299, 117.543971, 93.5951688, 83.7723585, 75.0940475, 59.1633518, 50.4698969, 41.0309229,
};
const double energyRight[] = {
    26.9404751, 389.15143,  699.371537, 454.117806, 601.833704, 529.210499, 439.547127, 598.269232,
    534.544974, 525.700388, 406.71182,  567.353511, 553.300302, 638.127686, 592.139046, 486.797826,
    526.353439, 403.943089, 442.597419, 368.766043, 662.302751, 212.956552, 207.199386, 286.879561,
    273.490994, 344.387246, 459.021016, 478.529807, 297.840413, 496.817637, 337.424389, 294.271638,
    329.934116, 245.620535, 236.1201,   600.870888, 489.261601, 258.872983, 327.793209, 288.158364,
    164.504475, 153.231672, 116.070274, 165.84255,  126.315203, 237.334114, 259.830948, 378.675056,
    206.511342, 242.698241, 205.221528, 219.950184, 111.068716, 166.741539, 138.928886, 71.4712918,
    73.310201,  65.6900764, 79.8337811, 71.5447076, 113.078318, 100.019608, 81.7165935, 74.7306029,
    48.2182833, 256.524885, 178.718043, 187.183648, 151.171903, 129.974099, 14.0113361, 35.6643489,
    61.6946407, 47.5429666, 49.8368025, 74.1829832, 117.232783, 74.9432693, 83.0406039, 82.6610129,
    99.9853926, 109.693947, 96.7424103, 89.8749457, 20.8223831, 14.8924522, 6.54381308, 1.22676248,
    5.74124854, 26.9331889, 37.3819209, 14.1528891, 39.6787169, 58.2037795, 70.6835775, 65.019992,
    55.7874167, 57.2490597, 64.9341752, 59.2514598, 35.9215396, 35.5755226, 43.8413067, 34.9734114,
    47.4405166, 89.2368232, 98.3404243, 75.334595,  113.341179, 166.176378, 99.4690924, 145.871439,
    66.9944331, 89.7495892, 50.1518585, 62.1923276, 58.7123934, 31.4557456, 36.7429358, 23.1692056,
};
const float probeLeft[] = {
    -0.880258679f,  0.101360276f,   -0.00186672807f, 0.512218237f,  1.5243355f,    0.690803826f,
    0.698906422f,   0.536095381f,   0.651394486f,    0.469008178f,  0.219206691f,  0.318676978f,
    0.65430516f,    0.121125504f,   0.164243132f,    0.108802333f,  -0.119257964f, 0.452551901f,
    -0.418682158f,  -0.292886436f,  -0.281891227f,   -0.192145213f, 0.0222366098f, -0.00349467061f,
    -0.0471379943f, -0.0713873506f, 0.158462048f,    0.154289067f,  0.116284959f,
};
const float probeRight[] = {
    -0.98105365f,   -0.117959969f, 0.00433310121f, 0.861868024f, 1.00645459f,   0.372994542f,
    0.537242115f,   0.0936147496f, 0.587138474f,   0.129678637f, 0.402685493f,  0.28023389f,
    0.6432845f,     0.459371179f,  0.00990409032f, 0.327177197f, -0.265612721f, 0.506295621f,
    -0.365365624f,  -0.296635598f, -0.205015168f,  -0.10083919f, 0.149173632f,  0.13596864f,
    -0.0490793213f, 0.023372652f,  0.0461468995f,  0.339035213f, -0.107977748f,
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
