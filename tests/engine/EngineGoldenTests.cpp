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
    14.5446548, 218.860306, 588.718473, 503.743869, 622.36174,  595.544285, 469.898223, 741.7851,
    652.749813, 470.622059, 520.656312, 1001.72447, 966.212612, 870.219592, 966.548034, 737.628634,
    541.09041,  629.908289, 924.969773, 888.833604, 729.04791,  371.289201, 352.297537, 409.129174,
    380.395526, 264.377313, 520.717191, 454.681635, 338.355867, 538.229231, 416.190002, 372.275348,
    468.995466, 409.940355, 429.353351, 543.279747, 485.603501, 352.592058, 269.152949, 178.077716,
    234.284319, 232.945571, 193.431059, 225.490715, 174.289337, 335.517622, 412.361419, 417.359837,
    510.682122, 367.149311, 238.8906,   272.9042,   134.270216, 176.57938,  165.671231, 77.7161272,
    77.0054691, 88.0845146, 78.2671372, 84.2514155, 81.7911242, 120.257865, 79.8945978, 128.542436,
    76.7830476, 148.563118, 92.0758701, 136.136498, 175.720423, 129.017078, 7.75444115, 33.082807,
    56.2493374, 59.5112167, 86.8748625, 72.1025579, 84.2361304, 43.9915887, 123.804437, 95.9579757,
    86.2233417, 134.160303, 73.5761774, 76.7643931, 18.4823505, 12.6060565, 7.64511447, 0.429542579,
    3.12596917, 16.2758088, 19.7056522, 11.2846457, 26.0609111, 36.8707944, 42.9089052, 44.2102107,
    57.1130537, 38.1773464, 33.3132145, 28.0161157, 12.2908558, 13.2329103, 23.1421064, 35.0381673,
    55.8066805, 62.1985344, 77.0953249, 72.6194564, 95.0329847, 97.578648,  170.539685, 82.3654176,
    106.280424, 51.4664045, 71.155526,  63.9189051, 49.6807083, 38.3352024, 29.7272913, 27.8605552,
};
const double energyRight[] = {
    12.0010562, 209.775098, 607.267988, 498.179713, 610.206748, 586.501523, 436.030082, 714.942365,
    618.013776, 441.987065, 500.877012, 956.47135,  924.787253, 844.821043, 991.181267, 747.541424,
    534.66587,  618.498115, 911.324092, 902.74104,  728.605518, 369.102357, 359.072337, 411.199358,
    388.418244, 286.437261, 532.891859, 456.996932, 341.097673, 553.660059, 425.646041, 379.951021,
    458.456717, 392.406768, 421.491269, 534.869324, 438.068373, 324.602792, 257.269728, 176.447044,
    230.270917, 219.611394, 192.944132, 211.776889, 176.489597, 342.301108, 436.898738, 425.053698,
    534.419499, 376.578143, 233.759217, 286.360009, 140.927659, 168.636092, 169.771611, 84.1358447,
    66.7540565, 87.4947757, 72.278945,  82.1356544, 74.8944097, 107.875685, 75.9344737, 125.544182,
    76.5631005, 148.909833, 96.277418,  132.929151, 171.101183, 126.926053, 7.81831893, 32.8720724,
    58.0865813, 58.2470784, 79.7035526, 63.8014507, 80.589316,  40.8329992, 120.083251, 93.4573466,
    81.4410299, 118.325261, 62.719103,  74.9923962, 16.1605965, 11.5238879, 7.22053971, 0.424369536,
    3.05449795, 16.1589728, 19.5769619, 12.3368941, 28.811862,  37.9014178, 41.7475845, 45.0707244,
    57.2335778, 40.5287695, 35.3414221, 30.1357313, 13.0005049, 13.8479345, 22.6194958, 34.2324362,
    55.8133237, 62.6329934, 75.655926,  71.5587894, 87.7391466, 90.4368693, 158.142931, 76.2801282,
    99.5919517, 46.2318369, 66.5089147, 60.6805461, 45.4147187, 35.1466757, 27.095109,  26.8093667,
};
const float probeLeft[] = {
    -1.06667662f,   -0.162227988f,  0.306103885f,   -0.133185625f,  -1.37224269f,  -0.273210496f,
    0.175610572f,   0.342804223f,   -0.825021863f,  -0.0303719044f, -0.547201455f, -0.179348215f,
    0.862744272f,   0.188673228f,   -0.0926115066f, -0.0750185996f, 0.224476144f,  0.162262142f,
    -0.0647891164f, 0.108902097f,   0.249583274f,   0.0194962882f,  -0.186511189f, 0.299042016f,
    0.0455642939f,  -0.0919557214f, 0.0789415091f,  0.169296712f,   0.0400407314f,
};
const float probeRight[] = {
    -1.13669038f,   -0.0914644003f, -0.00756426156f, -0.888058543f,  -1.68649745f,   -0.456807375f,
    -0.323104352f,  0.0285608098f,  -1.12621737f,    0.00450086594f, -0.233193293f,  0.285381824f,
    0.69508791f,    0.270685583f,   -0.206225306f,   -0.128001854f,  0.338491082f,   0.116687037f,
    0.0751513541f,  -0.124509342f,  -0.0977980793f,  -0.0325052068f, -0.171952277f,  0.400635093f,
    -0.0806619599f, -0.230059281f,  -0.113423713f,   -0.129282326f,  -0.0842846334f,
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
