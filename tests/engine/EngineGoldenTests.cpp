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
    990.876311, 953.020059, 538.85197,  1479.21552, 1164.06785, 1084.63787, 632.422669, 2095.41405,
    2001.18263, 732.666529, 1365.08056, 2174.15091, 1375.47702, 1859.49976, 931.578621, 1336.78804,
    2178.69256, 1685.40508, 1677.15016, 2532.39857, 2218.50472, 1345.26183, 1795.6109,  569.558732,
    1004.83822, 1239.04792, 1526.88154, 1602.59404, 1581.01555, 1801.63951, 859.019395, 1059.33624,
    1697.8119,  2185.38508, 2114.6805,  2074.85219, 1416.67988, 1429.41678, 976.55467,  721.65403,
    364.426745, 231.529113, 577.812784, 932.964596, 826.361904, 487.199001, 156.63248,  285.572741,
    232.461887, 387.958081, 195.363764, 275.521297, 298.254366, 209.304899, 34.3976267, 54.3067833,
    100.126771, 116.251082, 97.929437,  140.781165, 120.064242, 109.981626, 183.629414, 142.127017,
    106.262873, 117.131616, 241.887991, 126.592595, 32.7737178, 22.4242723, 10.8785409, 0.702087142,
    3.44637078, 16.0255307, 33.5233689, 16.2922842, 58.4881716, 98.8844689, 119.494988, 132.716228,
    122.686436, 90.26844,   60.797238,  151.582877, 156.237549, 145.595247, 167.267729, 119.840119,
    97.4999333, 96.9855127, 207.838186, 377.344021, 572.45636,  819.777434, 683.511929, 360.060098,
    189.258662, 386.319391, 231.215255, 357.632193, 352.224982, 347.638855, 316.844215, 278.622324,
};
const double energyRight[] = {
    42.173925,  322.951367, 720.112399, 848.635484, 926.848797, 504.317315, 1039.77503, 1113.45423,
    1635.02438, 1170.08466, 1508.51011, 1930.31138, 1666.72714, 1545.21955, 1019.71725, 2506.63065,
    1030.01694, 1010.67484, 595.752659, 1545.37878, 1264.94097, 1088.8864,  637.175007, 2104.48508,
    2008.12915, 739.230903, 1373.16738, 2181.66981, 1379.58074, 1864.35908, 935.922463, 1339.5381,
    2185.07911, 1691.54656, 1691.29167, 2564.49466, 2255.92271, 1382.21993, 1821.43635, 593.584061,
    1020.67276, 1248.66905, 1535.23463, 1612.53742, 1590.96478, 1813.74096, 870.676701, 1067.3158,
    1703.68866, 2193.49293, 2121.3194,  2082.71217, 1423.82511, 1436.79631, 981.201247, 726.779723,
    368.941042, 235.979332, 583.764917, 940.632908, 840.491493, 496.031294, 165.891926, 295.271883,
    238.355038, 400.56191,  203.637304, 297.319547, 324.338278, 224.878378, 36.0898433, 60.0771295,
    108.926049, 122.337889, 108.093014, 150.776807, 131.057757, 116.35687,  192.061669, 148.02363,
    115.238957, 127.706079, 252.139702, 134.792082, 33.6744431, 22.8923789, 11.1410504, 0.736709446,
    3.58697114, 16.5412889, 34.3613828, 16.8428042, 59.9495088, 100.810416, 121.237603, 134.413547,
    124.139866, 91.3147613, 62.4226434, 152.836494, 156.831625, 146.549223, 168.170008, 121.207358,
    99.4629154, 100.027024, 211.279743, 381.003655, 575.913289, 826.373426, 689.56179,  364.588663,
    192.401843, 388.713903, 232.899907, 359.064212, 352.919956, 348.126009, 317.239159, 278.907283,
};
const float probeLeft[] = {
    1.35974789f,   -0.181007117f, -0.340817273f,    -0.144972473f, -0.487897068f, 1.27160645f,
    -2.00565481f,  0.644386411f,  0.9473418f,       0.310622752f,  -0.913924277f, -1.40460098f,
    -0.174125016f, 0.70472753f,   -0.178528264f,    0.194122031f,  -0.590791285f, -0.360376894f,
    -0.405949771f, -0.52810061f,  -0.000820621848f, 0.130352363f,  0.201018199f,  0.0910736322f,
    0.0837226212f, -0.576792061f, 0.595434308f,     0.530916274f,  -0.307632923f,
};
const float probeRight[] = {
    1.53533292f,   -0.141216278f, -0.311498582f, -0.491337627f, -0.596076846f, 1.26143146f,
    -1.97524786f,  0.677538991f,  0.907087684f,  0.229581356f,  -0.863940239f, -1.37941599f,
    -0.252329946f, 0.805181205f,  -0.159630924f, 0.211711228f,  -0.507364511f, -0.298914164f,
    -0.29956305f,  -0.52338475f,  -0.093938157f, 0.144219428f,  0.204131246f,  0.0229227301f,
    0.0711196736f, -0.556602299f, 0.554301381f,  0.511256516f,  -0.332499653f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    23.7256774, 251.388769, 515.945724, 450.40822,  574.892767, 431.820409, 543.965961, 884.175071,
    602.976179, 440.785391, 454.824632, 722.103982, 496.902729, 695.989752, 714.788716, 606.597255,
    535.344461, 390.855817, 572.32844,  438.062528, 520.781033, 255.927924, 213.193643, 279.308509,
    281.018756, 386.77638,  429.4052,   445.483321, 297.76577,  474.02734,  335.616572, 276.059422,
    339.436686, 226.459414, 276.596355, 471.716592, 410.992407, 248.651798, 268.810413, 249.120606,
    166.074518, 143.833314, 103.114373, 175.580701, 122.091354, 237.276392, 232.362367, 316.576985,
    184.095425, 214.205687, 191.817899, 205.76345,  135.793955, 178.405274, 115.46115,  47.9804838,
    91.2326097, 64.1700438, 75.3341782, 74.1810953, 127.647222, 99.5385214, 100.158329, 120.146475,
    65.4056617, 181.867242, 143.388607, 180.651572, 147.811653, 110.72247,  11.4019174, 39.703572,
    48.1998896, 37.7799974, 79.0719824, 107.190322, 90.459308,  60.329356,  110.854218, 112.96567,
    81.7907838, 106.380992, 100.890593, 94.4462016, 23.076763,  16.751406,  7.53504207, 0.411413072,
    3.26146594, 15.9317068, 21.6856952, 12.2193852, 31.546279,  47.3232602, 61.5679787, 55.3030212,
    47.3517715, 47.9068676, 56.5694697, 52.9515201, 30.9641657, 34.0528033, 46.9636495, 42.5179528,
    51.7654524, 88.622919,  101.658016, 75.1815987, 94.4620846, 178.011379, 99.8154013, 169.220662,
    76.9507826, 100.218779, 62.2130111, 68.1652057, 63.738901,  39.4143247, 41.0889329, 28.7292975,
};
const double energyRight[] = {
    19.5060004, 249.821151, 516.562377, 429.767101, 554.485475, 394.84171,  483.909769, 873.889395,
    565.893824, 414.827009, 417.498225, 674.479442, 486.136715, 611.806827, 656.652154, 528.042198,
    489.492815, 380.948164, 553.71494,  426.66993,  503.711623, 238.952699, 202.78439,  264.705495,
    256.56279,  349.254917, 399.831525, 411.443599, 282.153326, 445.070466, 314.636001, 260.917661,
    309.161411, 214.901448, 251.137242, 451.094977, 396.354818, 253.772898, 299.242882, 255.84176,
    158.78651,  142.128651, 98.0008414, 175.126735, 121.026542, 221.251511, 203.898162, 301.183724,
    175.586535, 198.891312, 174.502118, 195.475851, 122.420182, 160.897992, 103.980028, 49.0304043,
    81.0624637, 61.3933212, 68.2639581, 68.5416723, 104.598987, 87.5147267, 86.341764,  109.240168,
    61.8538151, 171.420653, 129.779036, 167.924668, 144.206548, 106.015887, 10.4468023, 37.4164619,
    45.5439919, 36.0074986, 69.7004136, 95.8325825, 86.9376273, 61.1130567, 106.27495,  115.221138,
    75.7098012, 102.895838, 92.9194279, 88.6742231, 21.3746144, 15.3745581, 7.20688247, 0.392110869,
    3.0337677,  15.2282454, 21.5679556, 12.9894884, 35.7813425, 51.58472,   63.5608418, 57.4253176,
    46.4888113, 43.5126369, 52.3090019, 47.3697947, 27.4703032, 31.2431452, 44.8384806, 39.9810642,
    50.8659002, 84.2251097, 97.6030779, 76.1019818, 94.7123703, 173.327706, 94.7735443, 164.37081,
    74.2477598, 97.4062984, 61.643688,  65.9171735, 63.3841272, 38.1347201, 40.513463,  26.9310957,
};
const float probeLeft[] = {
    -1.04869413f,   -0.0953648388f, -0.0558096245f, 0.650505304f,  1.28508592f,   0.69748646f,
    0.619885385f,   0.272667497f,   0.666236818f,   0.368175209f,  0.378385395f,  0.376425326f,
    0.635726511f,   0.18955256f,    0.164856791f,   0.0622834004f, -0.327594101f, 0.449578434f,
    -0.427082419f,  -0.220460102f,  -0.273935288f,  -0.165732443f, 0.0387894623f, 0.0578219518f,
    -0.0650657341f, -0.0720253736f, 0.17671527f,    0.0598079115f, 0.149094209f,
};
const float probeRight[] = {
    -0.816833556f,  0.10431242f,   0.197811782f,  0.948418617f,  1.34866905f,    0.456742525f,
    0.751249135f,   0.168154135f,  0.635353625f,  0.145991862f,  0.216243416f,   0.322609931f,
    0.560542524f,   0.35066697f,   0.0268802606f, 0.258803666f,  -0.150405303f,  0.42430076f,
    -0.307624668f,  -0.347687751f, -0.223080575f, -0.104951523f, 0.073471792f,   0.132198155f,
    -0.0731929541f, 0.0450483412f, 0.0629893765f, 0.42839551f,   -0.0541155711f,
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
