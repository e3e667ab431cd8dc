/*
 * Replays one scripted performance sample by sample and holds the sound against stored numbers,
 * once with a bank built from sine tones at 48 kHz and once with the shipped recordings at 44.1
 * kHz. The bank goes to renderPerformance, which feeds a fresh engine its events by sample number
 * and returns block energies and single samples; compareWithReference then checks these against
 * the tables or prints new ones. The script, the block and probe layout and the tables belong
 * together, so changing the script or the layout calls for recording both sets of tables again. A
 * bank has to be fully decoded beforehand, because the render does not wait for it.
 */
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
// The block length sets how closely a failure can be placed: a mismatch in energy b comes from
// samples 1200 * b to 1200 * b + 1199.
constexpr int blockLength = 1200;
constexpr int blockCount = 120; // 144000 samples: three seconds at 48 kHz
// Four blocks plus one sample, so every probe falls one sample later within its block than the one
// before: samples 2400, 7201 and 12002 are at offsets 0, 1 and 2.
constexpr int probeSpacing = 4801;
// A thirtieth probe position, sample 141629, would still lie inside the run. This limit leaves it
// out, which makes sample 136828 the last one probed.
constexpr int probeCount = 29;

// The two kinds of measurement complement each other. Energies cover the whole run but lose the
// sign of the samples and their order within a block; probes see few samples but notice a flipped
// polarity or a small shift in time.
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
            // The steps of 13 % per pad and 2 % per take give each take its own pitch, so choosing
            // another take or pad changes the numbers. Pad 0 has 180, 183.6 and 187.2 Hz.
            const double frequency = 180.0 * (1.0 + 0.13 * pad) * (1.0 + 0.02 * take);
            // The third take is the short one, so a voice playing it reaches the end of its audio
            // while strikes are still coming in.
            const double seconds = take == 2 ? 0.7 : 2.6;
            // Levels of 0.3, 0.4 and 0.5 tell the takes apart by loudness as well as by pitch.
            const float amplitude = 0.3f + 0.1f * (float) take;
            auto audio = makeAudio (frequency, seconds, 44100.0, amplitude);
            // A decaying overtone on the right channel so that the two channels differ.
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample (
                    1, i, 0.1f * (float) (std::exp (-i / 8000.0) * std::sin (0.37 * i * (1.0 + 0.05 * pad))));
            // The last argument differs per take (50, 250, 450), so a mix-up between takes also
            // shows in their timing.
            auto recording = takeFrom (audio, 44100.0, 200 * take + 50);
            // The peak is that of the sine alone; the overtone, which adds up to 0.1 on the right
            // channel, is not counted in. It has to be set before the recording is moved into the
            // bank.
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
    // Decaying tails run into denormal numbers. Flushing them to zero for the whole render keeps
    // the arithmetic the same from run to run and avoids the slowdown they cause.
    juce::ScopedNoDenormals noDenormals;
    Engine engine (bank);
    // The one running copy of the settings. Later events change single fields of it, so a value
    // stays in force until another event replaces it: letRing goes off at 56000 and comes back at
    // 110000.
    PlayingSettings settings;
    settings.human = 0.3f;
    settings.impact = 1.0f;
    engine.setSettings (settings);
    engine.prepare (sampleRate);

    // Changes the running copy, then hands the engine the complete settings, so fields touched by
    // earlier events go along unchanged.
    auto apply = [&] (const std::function<void (PlayingSettings&)>& change)
    {
        change (settings);
        engine.setSettings (settings);
    };
    auto cc = [&] (int channel, int number, int value)
    { engine.handle (juce::MidiMessage::controllerEvent (channel, number, value)); };
    // Reads the settings at the moment of the call, so the key follows the transposition at 84000
    // and the retuned pad 3 at 104000. The strike at 81000 is sent with the old key and its
    // note-off at 84500 with the key two semitones higher; the tables were recorded with exactly
    // these messages.
    auto keyOf = [&] (int pad) { return settings.notes[(size_t) pad] + settings.transpose; };

    // Built from pads 1, 3 and 5 of the original tuning and not from the running settings, so
    // changes to the settings in the script leave the chord alone.
    ChordShape chord;
    chord.count = 3;
    for (int t = 0; t < 3; ++t)
        chord.tones[(size_t) t].note = originalNotes[(size_t) (2 * t + 1)];

    // Runs once per sample, before the tick for that sample. Within one sample the strike comes
    // first, then the note-off, then the controller or settings change; swapping them changes the
    // sound. At 24000, for instance, the strike still goes out under impact 1 and only then does
    // impact drop to -1.
    auto eventsAt = [&] (int n)
    {
        // Gives 130 strikes, k from 0 to 129, and leaves the last 15000 samples without a new one
        // after the strike at 129000.
        if (n % 1000 == 0 && n < 130000)
        {
            const int k = n / 1000;
            // Steps of 4 spread successive strikes over the pan. With nine pads the order is 0, 4,
            // 8, 3, 7, 2, 6, 1, 5, and since the channel repeats every three strikes, each pad
            // then stays on one channel.
            const int pad = (k * 4) % padCount;
            const int channel = 1 + k % 3;
            // A fixed scatter instead of random numbers: k = 3 gives 111 % 100 = 11 and a velocity
            // of 0.288. The range is 0.2 to 0.992; it must not reach 0, because a MIDI note-on
            // with velocity 0 means note-off.
            const float velocity = 0.2f + 0.8f * (float) ((k * 37) % 100) / 100.0f;
            // Every fifth strike bypasses MIDI and calls strikePad directly, with the key argument
            // one below, on or one above the pad's key. That covers both ways into the engine: 26
            // direct strikes and 104 note-ons.
            if (k % 5 == 4)
                engine.strikePad (pad, velocity, channel, -1, keyOf (pad) + (k % 3) - 1, k % 2);
            else
                engine.handle (juce::MidiMessage::noteOn (channel, keyOf (pad), velocity));
        }
        // Note-offs run from 56500 to 129500. They start only after letRing has been switched off
        // at 56000.
        if (n % 1000 == 500 && n > 56000 && n < 130000)
        {
            // Recomputes the pad and channel of the strike made 3500 samples earlier: at 56500 k
            // is 53, the strike at 53000. The formulas must stay the same as those used for the
            // strikes above, or the note-offs miss their notes.
            const int k = n / 1000 - 3;
            engine.handle (juce::MidiMessage::noteOff (1 + k % 3, keyOf ((k * 4) % padCount)));
        }

        switch (n)
        {
            case 12000:
                cc (1, 1, 100);
                break;
            case 20000:
                // Wheel values run from 0 to 16383 with 8192 as the centre. This bend goes up and
                // lasts until channel 1 is centred again at 90000; the one on channel 2 at 50000
                // goes down and stays.
                engine.handle (juce::MidiMessage::pitchWheel (1, 12000));
                break;
            case 24000:
                // Impact is driven through both signs and through 0 (1, -1, 0.8, 0, 0.5, -0.5)
                // while notes are sounding, so changes in either direction and the neutral value
                // are all part of the recording.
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
                // Controller 64 is the sustain pedal. It is down on channel 1 until 80000, so that
                // channel's note-offs from 57500 on arrive under a held pedal, while those of
                // channels 2 and 3 do not.
                cc (1, 64, 127);
                break;
            case 56000:
                apply (
                    [] (PlayingSettings& s)
                    {
                        // Both fields change in one call, so the engine is never given letRing off
                        // together with the old release time.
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
                // Controller 123 is all notes off, and 120, sent to channel 2 at 120000, is all
                // sound off. Strikes carry on until 129000, so the recording also covers playing
                // on after each of them.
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
        // n counts on across the blocks, since the script and the probes go by the position in the
        // whole run. At 44.1 kHz the events therefore keep their sample numbers and come slightly
        // later in seconds.
        for (int i = 0; i < blockLength; ++i, ++n)
        {
            // Must come before tick, so that an event already counts for the sample it is listed
            // under.
            eventsAt (n);
            float left = 0.0f, right = 0.0f;
            engine.tick (left, right);
            // The cast makes the product and the sum double, which keeps float rounding from
            // building up over 1200 additions.
            sumLeft += (double) left * left;
            sumRight += (double) right * right;
            // Hits samples 2400, 7201 and so on. The size test stops the list at probeCount, the
            // length of the stored tables.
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

// Prints one table as C++ source, six values to a line. The element size tells double from float
// and decides the type name and the f suffix. Nine significant digits bring a float back exactly
// and leave a double far more precise than the 1e-5 tolerance needs.
template <typename T>
void printTable (const char* name, const std::vector<T>& values)
{
    std::printf ("const %s %s[] = {", sizeof (T) == 8 ? "double" : "float", name);
    for (size_t i = 0; i < values.size(); ++i)
        std::printf ("%s%.9g%s,", i % 6 == 0 ? "\n    " : " ", (double) values[i],
                     sizeof (T) == 8 ? "" : "f");
    std::printf ("\n};\n");
}

// Points to the four tables of one bank. The pointers carry no lengths: the comparison reads
// blockCount energies and probeCount probes from each table, so the tables must hold at least that
// many.
struct GoldenReference
{
    const double* energyLeft;
    const double* energyRight;
    const float* probeLeft;
    const float* probeRight;
};

void compareWithReference (const GoldenResult& result, const GoldenReference& reference)
{
    // Recording mode prints and returns before any check, so a pass in this mode says nothing
    // about the sound. Both tests print tables with the same four names; each set belongs in the
    // namespace that its own test reads.
    if (std::getenv ("HANDPAN_GOLDEN") != nullptr)
    {
        printTable ("energyLeft", result.energyLeft);
        printTable ("energyRight", result.energyRight);
        printTable ("probeLeft", result.probeLeft);
        printTable ("probeRight", result.probeRight);
        return;
    }

    // The sizes are checked before the loops below index the vectors. A failed ASSERT leaves only
    // this function, which has to return void for that.
    ASSERT_EQ ((int) result.energyLeft.size(), blockCount);
    ASSERT_EQ ((int) result.probeLeft.size(), probeCount);
    double loudest = 0.0;
    // Takes the loudest block of both channels from the reference, not from the new render, so the
    // floor derived from it does not shift with the result being tested.
    for (int b = 0; b < blockCount; ++b)
        loudest = std::max ({ loudest, reference.energyLeft[b], reference.energyRight[b] });
    ASSERT_GT (loudest, 1.0) << "the performance is too quiet to tell anything";

    int mismatches = 0;
    auto check = [&] (double actual, double expected, double scale, const char* what, int index)
    {
        // Written as "within tolerance, so return" so that a NaN, for which every comparison is
        // false, counts as a mismatch.
        if (std::abs (actual - expected) <= 1e-5 * scale)
            return;
        // Only the first ten differences are reported one by one, since a changed sound can upset
        // nearly all 298 values. The rest are still counted for the check at the end.
        if (++mismatches <= 10)
            ADD_FAILURE() << what << "[" << index << "] = " << actual << ", expected " << expected;
    };
    // With the synthetic tables the loudest block is 2931.78, so the floor is about 2.93. Left
    // block 87, at 0.77, may then differ by 2.9e-5 instead of 7.7e-6, while the loudest block may
    // differ by 0.029.
    for (int b = 0; b < blockCount; ++b)
    {
        // Silent blocks compare against a floor, not relative to their own near-zero energy.
        check (result.energyLeft[(size_t) b], reference.energyLeft[b],
               std::max (reference.energyLeft[b], 1e-3 * loudest), "energyLeft", b);
        check (result.energyRight[(size_t) b], reference.energyRight[b],
               std::max (reference.energyRight[b], 1e-3 * loudest), "energyRight", b);
    }
    // Probes may land near a zero crossing, where a relative tolerance would shrink to nothing, so
    // the scale is at least 0.1. The synthetic left probe 13, at -0.005, is allowed 1e-6.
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
// Entry b is the sum of squares over block b. The four tables come from the same render and are
// only meaningful together, so replace them as a set.
const double energyLeft[] = {
    24.5858971, 165.323861, 480.671781, 783.640651, 690.468658, 327.26391,  1074.76432, 1514.99436,
    1610.32061, 1000.93116, 1515.39584, 2122.91473, 1524.88941, 1525.35179, 1467.93742, 2931.77548,
    981.827032, 1448.99306, 1079.62074, 1617.71341, 1125.54305, 1321.19731, 736.045344, 2254.9224,
    2258.76788, 752.377562, 1535.04693, 2452.67026, 1393.40692, 1671.03943, 1417.50354, 1316.88143,
    2269.3058,  1755.2885,  1927.71528, 2530.32359, 1843.60967, 1318.85451, 2197.8119,  497.993016,
    1131.16088, 1153.58124, 1716.40917, 1919.19893, 1982.789,   2081.40786, 875.995382, 701.480563,
    1941.6295,  2184.48528, 2474.20728, 2721.52077, 1434.25012, 1667.15565, 712.055943, 603.754917,
    389.56272,  276.507653, 817.888884, 1092.36776, 822.295463, 535.165928, 209.175573, 396.537111,
    352.393981, 243.429198, 153.840249, 278.774723, 313.242003, 204.954485, 49.9037553, 58.9798923,
    78.8811618, 109.552124, 156.814827, 211.051411, 117.876655, 124.874123, 250.374136, 191.625619,
    106.634748, 137.473633, 269.14367,  131.954971, 36.7756838, 26.7013204, 15.8779576, 0.768841199,
    1.93538547, 6.84554693, 19.9564747, 17.8600543, 65.9482806, 100.993717, 116.134035, 134.506313,
    117.878338, 88.8784008, 56.6436278, 151.127342, 145.115926, 141.520453, 191.554066, 144.414381,
    96.2781072, 133.77918,  232.166546, 409.515024, 619.899039, 862.967101, 734.201398, 421.709629,
    208.877022, 520.427638, 281.697794, 372.806427, 398.375027, 374.709289, 350.517872, 274.008173,
};
const double energyRight[] = {
    63.0005768, 507.209328, 976.134562, 872.447434, 1092.56539, 683.997215, 983.178362, 795.215829,
    1688.41796, 1570.5359,  1637.51858, 1787.49237, 1854.08711, 1644.00586, 724.687828, 2149.41404,
    982.749596, 734.630398, 486.319029, 1776.47024, 1517.44084, 1035.52091, 610.551241, 1881.19912,
    1854.63337, 969.141227, 1358.8244,  2092.27681, 1414.08091, 2090.33675, 814.467056, 1574.61459,
    2038.65245, 1833.80356, 1661.2309,  2734.77481, 2614.44466, 1463.7044,  1650.8724,  852.873124,
    1168.63957, 1673.19175, 1890.96284, 1371.84192, 1582.72948, 1522.66304, 937.379407, 1658.97631,
    2325.0646,  2165.62819, 1653.55586, 1656.5868,  1469.96822, 1393.38237, 1246.22746, 804.333601,
    344.420075, 255.566181, 476.484661, 1000.48448, 855.857072, 430.302035, 144.728792, 223.560006,
    157.99837,  543.013471, 275.533443, 343.544944, 327.844218, 249.12232,  57.5647733, 58.9243613,
    142.593326, 141.236112, 75.7500292, 146.498247, 160.113304, 121.422241, 151.963409, 113.56605,
    150.737822, 132.984777, 241.64141,  137.970118, 36.6541029, 25.0419958, 11.5741584, 1.61554153,
    6.55356959, 30.6645073, 63.3926748, 21.4251797, 57.1895295, 102.75261,  129.148553, 138.728716,
    147.195235, 113.043471, 74.7234486, 157.196863, 173.00734,  156.349804, 156.266935, 109.777083,
    108.750126, 90.4940492, 219.291627, 365.14507,  549.137354, 802.582491, 664.905973, 347.520071,
    222.006806, 343.193561, 236.229001, 363.329255, 340.841097, 335.799645, 300.275875, 304.18895,
};
// Entry p is the sample at 2400 + 4801 * p; entry 13, for example, is sample 64813.
const float probeLeft[] = {
    1.09623408f,   -0.312616199f,   -0.383531302f, -0.393573105f, 0.297084123f,  1.22103095f,
    -1.37887132f,  1.29856539f,     1.56790936f,   0.187334448f,  -0.355127126f, -1.52719283f,
    0.0893137082f, -0.00497871265f, -0.481564254f, 0.267030001f,  -0.465294659f, -0.350369424f,
    -0.38223511f,  -0.660781324f,   0.0966217965f, 0.183668584f,  0.184609339f,  0.0481564701f,
    0.0589331388f, -0.606409907f,   0.500412643f,  0.404978096f,  -0.41332671f,
};
const float probeRight[] = {
    1.84248018f,   0.00812891405f, -0.312488377f, -0.188604966f, -0.993772686f, 1.07827413f,
    -2.41823626f,  0.521046221f,   0.753598154f,  0.460184127f,  -1.03967369f,  -0.735362291f,
    -0.104214244f, 1.40318394f,    0.226485997f,  0.23394981f,   -0.407449126f, -0.410611093f,
    -0.327423871f, -0.480398804f,  -0.147442266f, 0.150847599f,  0.237204686f,  0.00175619044f,
    0.0802816004f, -0.53619951f,   0.573478341f,  0.602891326f,  -0.245758265f,
};
} // namespace synthetic

namespace shipped
{
// Recorded at 44.1 kHz with the same script, so the indices stand for the same sample numbers as
// in the synthetic tables.
const double energyLeft[] = {
    7.5822657,  113.292493, 290.122087, 407.964408, 390.689292, 340.620747, 485.717448, 843.942141,
    537.32211,  335.184225, 377.510794, 697.874441, 302.587736, 371.674802, 304.49203,  314.578269,
    222.953862, 468.635199, 567.969135, 451.892136, 274.947962, 149.619534, 152.380348, 190.028565,
    175.602577, 197.540875, 238.924188, 315.298008, 243.405768, 293.447182, 254.946144, 227.132499,
    325.683253, 252.318645, 409.735904, 437.870568, 479.587762, 375.794294, 299.624578, 231.088093,
    213.165465, 290.495293, 153.618814, 221.807319, 222.750039, 292.767465, 401.847709, 227.203393,
    256.625136, 227.216327, 215.76249,  210.183204, 181.942609, 136.116087, 74.8617485, 48.3812528,
    71.6354209, 52.0042031, 54.3574822, 53.0733545, 85.3243519, 36.2680272, 102.784148, 118.732472,
    77.6183526, 99.3616165, 79.8828556, 72.1452582, 98.4720817, 62.8355368, 11.1745896, 42.2648936,
    49.0840511, 45.7077372, 119.058224, 76.2198016, 51.7056437, 43.3170256, 132.799589, 107.246582,
    95.6480501, 66.0797104, 92.0811318, 69.5707669, 17.9193595, 14.0044688, 7.04976633, 0.682983338,
    1.65643617, 6.79901064, 11.6441725, 14.378434,  36.7982722, 38.7981885, 36.0406853, 34.3748191,
    42.6879345, 34.8799922, 33.0924645, 21.5998013, 5.74019764, 7.56765652, 19.8686882, 42.2249196,
    37.9142966, 53.3517406, 54.9298685, 85.0647615, 64.1467505, 142.612305, 101.66844,  99.0356322,
    97.5874121, 75.0642919, 76.3510913, 55.4336221, 48.3571878, 38.6647262, 38.4788529, 19.829955,
};
const double energyRight[] = {
    10.373659,  292.330004, 541.530913, 391.223556, 432.549258, 517.343724, 337.867863, 320.693245,
    387.928274, 448.817802, 268.48775,  414.110881, 312.395026, 372.626244, 200.645325, 218.938872,
    298.556535, 389.336232, 269.175348, 349.025066, 464.28288,  104.618778, 156.153907, 225.805786,
    185.239513, 238.445073, 252.758935, 336.405843, 224.282704, 272.735271, 256.768737, 230.671994,
    248.914641, 179.985496, 270.186369, 580.394747, 413.3513,   328.56081,  270.737574, 250.850311,
    175.777457, 142.0921,   139.501325, 99.3222392, 146.346243, 165.631124, 292.970901, 219.82176,
    204.658166, 217.449991, 208.568549, 194.024017, 141.79134,  144.587899, 102.039178, 76.9288846,
    80.7613322, 48.5574027, 67.8811864, 68.7171829, 95.1411601, 52.648026,  84.1800545, 49.8469466,
    33.9989601, 220.383605, 143.022875, 87.1204722, 100.563029, 80.8381882, 16.0055524, 31.4614404,
    74.8580646, 71.0215447, 57.2320187, 27.4172612, 70.0087264, 40.962958,  80.7726812, 56.3557115,
    133.293418, 63.8931454, 72.0576592, 58.4851588, 13.6905001, 12.5542902, 4.77757114, 1.06440184,
    5.26159503, 24.0340524, 32.4501543, 9.93129373, 27.3511161, 35.8625404, 40.2014446, 35.8587122,
    41.6111284, 35.2570907, 36.3082552, 24.4965328, 6.89933607, 7.37341158, 10.6064963, 28.2150118,
    26.2478381, 54.0264494, 47.2770176, 84.1277136, 75.2619566, 128.765717, 76.1108966, 71.0165232,
    58.2135661, 59.8711036, 51.3602346, 35.5350281, 40.3756912, 20.523242,  28.8088091, 10.8845313,
};
const float probeLeft[] = {
    -0.259381562f, -0.0976386592f, -0.120475501f, 0.753650069f,   -0.836567879f,  -0.840871394f,
    0.511787713f,  -0.295584381f,  -0.070617646f, -0.0170510747f, -0.602276683f,  0.385922819f,
    -0.302064866f, 0.0592078604f,  0.180790693f,  0.182200685f,   -0.127838731f,  -0.0316491313f,
    -0.304733455f, 0.101426005f,   0.0632827282f, 0.035478808f,   -0.14268288f,   0.218323797f,
    0.13796629f,   0.0171908699f,  -0.191312343f, 0.18299222f,    -0.0320801735f,
};
const float probeRight[] = {
    -0.818568707f, 0.261823535f,   -0.443021983f, 0.833456755f,  -0.935382247f, -0.769285679f,
    0.290454715f,  -0.498684376f,  0.445171446f,  0.182071075f,  0.0951325968f, 0.539922714f,
    -0.596539199f, -0.0986874178f, 0.207406357f,  0.192700475f,  0.0988230184f, -0.350746423f,
    -0.18847394f,  -0.228700116f,  0.197252274f,  0.0885360017f, -0.170080304f, 0.176463321f,
    0.175477162f,  0.0991863981f,  -0.187819004f, 0.0463562198f, 0.160463944f,
};
} // namespace shipped
} // namespace

// Needs no sample files, as its bank is computed here. If this test passes and the shipped one
// fails, look first at the recordings, their decoding or the 44.1 kHz rate.
TEST (EngineGolden, SyntheticBankPerformanceMatchesRecording)
{
    const auto bank = makeGoldenBank();
    compareWithReference (
        renderPerformance (*bank, 48000.0),
        { synthetic::energyLeft, synthetic::energyRight, synthetic::probeLeft, synthetic::probeRight });
}

// Checks for a load error first, so that a bank that could not be loaded stops the test with its
// own message and not with a long list of wrong energies.
TEST (EngineGolden, ShippedBankPerformanceMatchesRecording)
{
    juce::SharedResourcePointer<SampleBank> bank;
    ASSERT_TRUE (bank->error.isEmpty()) << bank->error;
    bank->waitUntilDecoded(); // the render runs far faster than the background decoding
    compareWithReference (renderPerformance (*bank, 44100.0), { shipped::energyLeft, shipped::energyRight,
                                                                shipped::probeLeft, shipped::probeRight });
}
