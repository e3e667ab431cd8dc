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
    9.88764204, 147.284217, 488.101069, 379.736154, 558.584184, 476.536545, 428.714411, 806.520386,
    606.660763, 506.634439, 400.290758, 857.21386,  536.971003, 841.30035,  811.074092, 793.997791,
    611.782106, 569.678001, 885.271571, 595.467542, 364.422583, 296.612061, 282.802184, 255.937293,
    330.969618, 385.235053, 426.389808, 471.813059, 280.759094, 417.742086, 323.263495, 268.123823,
    299.092507, 275.481008, 324.245752, 436.581902, 533.911101, 401.272969, 407.045712, 271.54873,
    147.715148, 366.185716, 259.603112, 368.488366, 278.293687, 270.708371, 271.258694, 313.871541,
    175.958613, 343.837942, 247.810578, 230.881961, 193.959821, 155.943305, 116.788856, 62.8312634,
    57.0010852, 57.110654,  74.9997799, 75.9436089, 185.934981, 80.9282425, 85.3859819, 130.969287,
    61.4524648, 131.895398, 125.775129, 129.684586, 166.757503, 130.691832, 5.67945026, 25.4279253,
    61.8820575, 68.2230802, 75.5660973, 74.1806866, 85.4528539, 74.5645498, 75.3931905, 123.696249,
    138.286881, 83.9596047, 103.87004,  111.490953, 31.7319207, 20.7448791, 7.86707478, 0.219071108,
    3.44233133, 16.5779299, 21.9010359, 17.642563,  44.113657,  67.4613826, 67.814618,  64.1608126,
    55.0158273, 54.8104345, 58.617036,  39.0044831, 20.755924,  22.8197288, 33.7733959, 44.5990216,
    43.3924192, 71.4314043, 67.0459983, 87.2628503, 118.046523, 147.630063, 92.5323741, 114.729426,
    66.2986377, 65.1751644, 80.9526302, 30.1610027, 46.5955841, 20.9850097, 30.5436581, 13.6035956,
};
const double energyRight[] = {
    9.80208379, 139.671473, 487.425342, 375.616907, 559.253053, 486.078565, 417.77972,  775.274845,
    558.968601, 504.983899, 384.667445, 829.765855, 518.904341, 801.553105, 784.858133, 738.192259,
    608.739689, 525.223354, 846.145276, 578.934202, 346.525882, 284.475707, 266.016688, 244.704601,
    316.7105,   358.880253, 413.122188, 443.792701, 287.003552, 409.975185, 317.601479, 264.453267,
    302.890584, 294.780337, 327.166799, 446.162191, 550.21746,  394.526358, 406.311183, 272.161914,
    146.572154, 355.902646, 247.942336, 359.011942, 278.887434, 260.353287, 247.284678, 305.631288,
    166.148638, 328.735675, 234.570867, 219.605754, 184.124748, 142.661478, 102.918465, 60.8241802,
    52.0779784, 53.9792654, 76.7659592, 69.3593479, 178.969373, 78.560098,  82.5742573, 124.065124,
    60.1544002, 122.422495, 121.062425, 119.208237, 161.160392, 125.543504, 4.94638896, 24.6199572,
    59.4530111, 67.946145,  71.2667803, 74.177548,  83.2740856, 73.3220236, 73.5027514, 126.620159,
    140.533038, 78.4735223, 96.7635586, 117.179612, 32.2297883, 21.7825048, 7.68986604, 0.224900519,
    3.57025487, 17.3112964, 23.9421446, 19.687712,  47.9718232, 69.4110824, 69.750073,  64.245587,
    56.3676028, 54.249474,  57.9247169, 41.1717583, 24.1237125, 26.5084485, 36.2430701, 46.8901883,
    44.4155192, 72.3527334, 67.6686745, 89.5667067, 118.046318, 144.8531,   93.3528769, 112.384702,
    64.7363735, 62.5957634, 78.1438522, 30.5609192, 45.3811493, 20.2173159, 29.43924,   13.5798976,
};
const float probeLeft[] = {
    -0.150055572f, 0.476555616f,   -0.315876514f, -0.805851936f,  -0.0879776478f, -0.190973103f,
    0.994950593f,  0.00386521616f, 0.073748827f,  0.00320604444f, 0.290410489f,   0.0488148481f,
    -0.881418526f, -0.196896538f,  0.243453294f,  -0.0177565124f, -0.21325323f,   -0.186283901f,
    0.0843592435f, -0.375832736f,  0.0398548841f, -0.0070761512f, 0.102625862f,   -0.0261405334f,
    -0.487911165f, -0.197843015f,  0.293141007f,  -0.137891561f,  -0.157136738f,
};
const float probeRight[] = {
    -0.435190976f,  0.538567185f,   -0.296768636f,  -0.841415942f,  0.118949562f,   -0.0490983017f,
    0.673214555f,   0.198231488f,   0.458830088f,   0.253641248f,   0.438409388f,   0.105103604f,
    -0.463689923f,  -0.159132168f,  0.0917845666f,  -0.0684201717f, -0.0766112506f, -0.138790309f,
    0.00938135013f, -0.359193236f,  -0.0457560122f, -0.0267830379f, 0.153446332f,   -0.139166817f,
    -0.435582161f,  -0.0650279969f, 0.373395354f,   -0.0539748818f, -0.0940597653f,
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
