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
    24.5858987, 165.323877, 480.671858, 783.640703, 690.468703, 327.263928,
    1074.76441, 1514.99448, 1610.32074, 1000.93124, 1515.39583, 2122.91476,
    1524.88937, 1525.35192, 1467.93749, 2931.77559, 1040.87468, 1495.28423,
    1064.73249, 1518.2949, 1125.99619, 1303.25344, 789.250433, 2396.12379,
    2294.52327, 797.035802, 1547.58871, 2422.16877, 1429.09429, 1726.79658,
    1393.32813, 1298.71212, 2310.61631, 1861.94828, 1865.30899, 2551.3497,
    1823.21953, 1336.09446, 2253.04188, 505.16386, 1034.27666, 1044.41897,
    1633.40952, 2039.44416, 1870.69741, 2236.6031, 904.62371, 680.06865,
    1580.49375, 2206.50321, 2784.51306, 2754.78973, 1462.7452, 1662.80094,
    737.05042, 633.670084, 436.276613, 294.58351, 844.918996, 1074.47681,
    822.406562, 547.473304, 206.783742, 407.981405, 363.539755, 262.224604,
    153.648862, 273.325919, 311.368888, 201.787902, 32.7785188, 58.9825663,
    78.8811586, 108.958693, 158.503793, 187.17026, 119.075629, 121.925709,
    248.404728, 191.47165, 106.48769, 136.944223, 269.738719, 131.835712,
    36.057865, 24.4921901, 13.8638626, 0.696035319, 1.93538707, 6.84554769,
    19.137838, 17.3763862, 65.5920242, 101.135607, 116.255278, 134.62981,
    118.319561, 87.1394089, 56.8069522, 151.321942, 145.21115, 141.613871,
    191.638717, 144.457556, 96.2952583, 133.770779, 232.203181, 409.625597,
    620.035447, 863.072776, 734.238636, 421.695186, 208.854697, 520.433632,
    281.742231, 372.848488, 398.409947, 374.728536, 350.539063, 274.0469,
};
const double energyRight[] = {
    63.0005763, 507.209336, 976.134601, 872.447492, 1092.5654, 683.997218,
    983.178409, 795.215861, 1688.41798, 1570.53592, 1637.51857, 1787.49251,
    1854.0872, 1644.00597, 724.687871, 2149.41414, 1037.16558, 822.100148,
    475.930237, 1753.50983, 1527.71337, 988.924269, 655.852835, 1929.68207,
    1934.85029, 991.266814, 1473.94997, 2076.94179, 1420.31138, 2148.22647,
    816.904665, 1474.7546, 2140.2776, 1932.78646, 1633.02595, 2744.02928,
    2660.62971, 1477.98343, 1677.11143, 825.815354, 1033.0416, 1534.98337,
    1736.66934, 1584.69558, 1569.76885, 1608.06501, 1014.85074, 1638.57081,
    2021.62004, 2320.6445, 1767.75798, 1645.80688, 1500.88666, 1427.38039,
    1426.96853, 880.410354, 365.302581, 248.988404, 520.485972, 983.078988,
    922.459843, 463.203059, 144.192859, 231.57262, 163.989801, 597.299596,
    285.242142, 333.92725, 323.384015, 247.981718, 37.140408, 58.9255858,
    142.59331, 141.112702, 75.2998161, 125.545682, 161.635808, 120.750243,
    149.242424, 112.274109, 150.836916, 135.461378, 242.753297, 136.038304,
    36.3370406, 22.960235, 10.0734297, 1.57197663, 6.55359503, 30.6645095,
    59.0508743, 19.838006, 56.9500899, 102.874157, 129.288936, 138.872774,
    146.930078, 112.350937, 74.8176515, 157.376836, 173.098729, 156.44259,
    156.348431, 109.825434, 108.769444, 90.4961961, 219.327496, 365.237665,
    549.257277, 802.680927, 664.949374, 347.520017, 221.992698, 343.197178,
    236.261172, 363.368588, 340.87513, 335.829628, 300.308139, 304.229551,
};
const float probeLeft[] = {
    1.0962342f, -0.312616169f, -0.383531272f, -0.393573135f, 0.102550492f, 1.36378813f,
    -1.4632169f, 1.06960618f, 1.41226244f, 0.220468372f, -0.386614144f, -1.76933777f,
    0.020245187f, 0.0792741477f, -0.509510517f, 0.283394784f, -0.512242079f, -0.316715151f,
    -0.39210093f, -0.620573878f, 0.0908093974f, 0.177731782f, 0.184609324f, 0.0480723828f,
    0.0528076664f, -0.606479347f, 0.50041312f, 0.40511027f, -0.413451403f,
};
const float probeRight[] = {
    1.84248018f, 0.00812877715f, -0.312488139f, -0.18860504f, -1.01068127f, 1.18330383f,
    -2.54096723f, 0.349357963f, 0.595251858f, 0.488168001f, -1.30576599f, -0.9680475f,
    -0.250434279f, 1.55845094f, 0.177241147f, 0.282737315f, -0.479319394f, -0.374839216f,
    -0.334697068f, -0.48964718f, -0.153025195f, 0.146000326f, 0.237204656f, 0.00185348757f,
    0.0757232979f, -0.536271095f, 0.573477149f, 0.603022456f, -0.245883748f,
};
} // namespace synthetic

namespace shipped
{
const double energyLeft[] = {
    11.5337814, 117.960417, 414.21849, 526.488293, 573.897514, 470.56757,
    574.22187, 1070.00483, 739.41555, 392.691186, 611.264033, 1282.10692,
    1045.07031, 934.833698, 1176.59415, 913.803589, 614.783522, 787.240623,
    1295.52336, 1041.15672, 693.278538, 468.877948, 394.920017, 428.253853,
    417.610965, 293.623814, 530.96503, 467.502894, 376.809684, 525.254709,
    399.193032, 388.468436, 526.577837, 485.050461, 466.029741, 579.394956,
    554.289758, 410.262657, 302.482657, 195.543108, 257.543623, 250.358114,
    212.384949, 240.606867, 196.42951, 322.398923, 365.668999, 361.746165,
    484.847322, 341.65596, 263.865838, 293.97834, 153.788289, 187.894523,
    139.888737, 57.46704, 83.851445, 84.2033403, 75.1949164, 93.2321395,
    85.6113985, 112.999656, 96.7691676, 189.582107, 104.101816, 101.797317,
    72.8612327, 132.345601, 180.731799, 119.239478, 10.6549304, 39.1121583,
    42.8832372, 53.365688, 132.32146, 104.835369, 71.2332717, 48.1622869,
    163.471427, 131.20929, 75.0815455, 140.190757, 84.8494336, 86.7243761,
    21.298212, 15.1328708, 11.5352773, 0.834178114, 1.96964104, 8.54053955,
    13.3883363, 15.0606151, 30.9249795, 37.5273126, 42.3214947, 44.7354654,
    55.5532273, 35.4301917, 35.0003874, 29.3222938, 8.57328592, 10.7889022,
    28.8509828, 43.3952696, 59.6637104, 62.9281961, 86.8039263, 80.2834642,
    102.472511, 98.5234619, 204.814793, 106.307961, 125.190217, 82.9250692,
    79.1488667, 78.3311352, 67.0657214, 45.4201116, 43.4361207, 35.3155104,
};
const double energyRight[] = {
    15.1654884, 342.657683, 831.678546, 518.57474, 709.777093, 757.410275,
    417.256016, 517.736186, 644.779085, 592.480456, 503.770144, 765.551267,
    920.345681, 879.914083, 871.712676, 624.886092, 533.651906, 564.260218,
    702.856747, 841.044739, 888.205766, 329.293513, 380.855011, 474.290485,
    421.55601, 306.848464, 589.816769, 518.330493, 388.634762, 624.427617,
    510.876015, 415.025971, 468.303467, 413.514964, 457.868025, 567.604653,
    452.054872, 330.483175, 284.509121, 196.890309, 247.053301, 243.874,
    241.037625, 273.430027, 238.918553, 437.59651, 560.980873, 540.459523,
    620.607443, 419.674725, 251.576058, 296.183293, 144.000285, 177.958966,
    205.228628, 122.369719, 64.8095484, 99.7742554, 85.9586978, 84.1175992,
    78.4920606, 120.712234, 75.4921089, 86.7740463, 60.5976884, 238.954924,
    144.933956, 161.055678, 175.127023, 154.196606, 9.14601448, 31.6287214,
    78.3385225, 73.1057226, 57.4436863, 48.4019585, 108.498903, 53.9806428,
    93.2821261, 68.5218229, 109.275767, 126.735238, 63.2960944, 70.4298017,
    16.6150398, 12.3896939, 6.37986627, 1.24459541, 5.94953001, 27.9635362,
    34.3267805, 12.1152829, 27.4995451, 43.0089967, 48.0090052, 51.5300275,
    61.703058, 46.6749087, 41.1473706, 34.6394107, 18.2689314, 18.5323937,
    21.4909649, 30.558879, 58.7180435, 75.5896716, 78.7680172, 81.1593449,
    96.6783354, 109.542451, 144.40777, 76.7582346, 93.7010207, 40.8738506,
    67.9544306, 57.0293823, 39.6416872, 33.7916201, 23.6435956, 25.2149315,
};
const float probeLeft[] = {
    -0.833295345f, 0.0440894663f, 0.338486701f, 0.189905256f, -1.36889875f, -0.523470819f,
    0.13850522f, 0.272642642f, -0.733811915f, 0.197757035f, -0.571900904f, -0.137600124f,
    1.10587049f, 0.292139083f, -0.00609065965f, -0.127692893f, 0.199601233f, 0.229643658f,
    -0.071703881f, 0.269065201f, 0.173331827f, 0.0352011025f, -0.121310391f, 0.260131389f,
    0.123986132f, -0.0639810637f, 0.153968349f, 0.314525425f, -0.00947122648f,
};
const float probeRight[] = {
    -1.4246856f, -0.17250286f, -0.157077461f, -1.14454508f, -1.5438503f, -0.407639533f,
    -0.270270079f, 0.256208301f, -1.22905278f, -0.0868955702f, -0.306368381f, 0.27912721f,
    0.645241082f, 0.165190518f, -0.175748542f, -0.078594327f, 0.431781918f, 0.0933736786f,
    0.0264555942f, -0.121370524f, 0.0314970948f, -0.017401129f, -0.193800971f, 0.394218206f,
    -0.107572533f, -0.229389727f, -0.172072083f, -0.145826742f, -0.149796113f,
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
