#include "SoundModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace handpan::soundset
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** splitmix64: a fixed, portable generator, so that the sound set never depends on the
    standard library's distributions. */
class Dice
{
public:
    explicit Dice (std::uint64_t seed) : state (seed) {}

    double uniform() { return (double) (next() >> 11) * 0x1.0p-53; }
    double range (double low, double high) { return low + (high - low) * uniform(); }

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state;
};

double gainFromDb (double db)
{
    return std::pow (10.0, db / 20.0);
}
double centsRatio (double cents)
{
    return std::pow (2.0, cents / 1200.0);
}
double equalTempered (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

using Channel = std::vector<double>;

/** The time constant of an exponential decay that falls by 60 dB in t60 seconds. */
double timeConstant (double t60)
{
    return t60 / std::log (1000.0);
}

/** Adds a struck mode: a sine from zero phase at startSeconds (the response of the field to the
    finger's impulse), rising with a very short bloom and decaying exponentially. A recursive
    rotation keeps this cheap for long takes; the loop ends once the mode is far below the 24-bit
    floor. */
void addMode (Channel& out, double hz, double level, double decaySeconds, double bloomSeconds,
              double startSeconds, double startPhase = 0.0)
{
    const auto size = (int) out.size();
    const auto first = std::max (0, (int) std::ceil (startSeconds * sampleRate));

    if (first >= size || level <= 0.0)
        return;

    const auto audible = (int) (decaySeconds * std::log (level / 1.0e-9) * sampleRate);
    const auto last = std::min (size, first + std::max (0, audible));
    const auto offset = first / sampleRate - startSeconds;
    const auto decayStep = std::exp (-1.0 / (decaySeconds * sampleRate));
    const auto angleStep = twoPi * hz / sampleRate;
    const auto stepCos = decayStep * std::cos (angleStep);
    const auto stepSin = decayStep * std::sin (angleStep);
    const auto startAmplitude = level * std::exp (-offset / decaySeconds);
    auto re = startAmplitude * std::cos (startPhase + twoPi * hz * offset);
    auto im = startAmplitude * std::sin (startPhase + twoPi * hz * offset);
    const auto bloomStep = std::exp (-1.0 / (bloomSeconds * sampleRate));
    auto bloomRest = std::exp (-offset / bloomSeconds);

    for (int n = first; n < last; ++n)
    {
        out[(size_t) n] += im * (1.0 - bloomRest);
        const auto nextRe = re * stepCos - im * stepSin;
        im = re * stepSin + im * stepCos;
        re = nextRe;
        bloomRest *= bloomStep;
    }
}

/** RBJ band-pass (constant peak gain) as a direct-form-I biquad. */
class BandPass
{
public:
    BandPass (double centreHz, double q)
    {
        const auto w = twoPi * centreHz / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const auto y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** RBJ low-pass as a direct-form-I biquad. */
class LowPass
{
public:
    LowPass (double cutoffHz, double q)
    {
        const auto w = twoPi * cutoffHz / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        b1 = (1.0 - std::cos (w)) / a0;
        b0 = b2 = 0.5 * b1;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** A mode above the third partial. Field modes move with the field (ratio to its fundamental);
    the skirt's belong to the shell and sit at fixed frequencies. */
struct UpperMode
{
    double ratioOrHz = 0.0;
    double db = 0.0;      // initial level against the fundamental, for a strike of middle strength
    double seconds = 0.0; // T60, for the skirt's modes; the field's follow the field's decay
    double landing = 0.0; // how the finger's landing point shifts its level (a phase, 0 to 1)
    std::array<double, 2> micDb {};
    std::array<double, 2> micPhase {}; // 0 or pi: the microphones sit on either side of a node line
};

/** Fixed per-pan character: where the microphones stand and how the shell of each field rings.
    Drawn once from its own seed so that every take of a field shares it. */
struct PanCharacter
{
    // Microphone B's balance against A for fundamental, octave, fifth and fourth harmonic (dB).
    std::array<double, 4> micBPartialDb { 0.0, -1.8, 1.6, 2.2 };
    std::array<double, 9> shellRatios {};
    std::array<std::array<double, 9>, 2> shellDb {};
    std::array<double, 9> shellSeconds {};
    std::vector<UpperMode> fieldModes, skirtModes;
};

UpperMode upperMode (double ratioOrHz, double db, Dice& dice)
{
    UpperMode mode;
    mode.ratioOrHz = ratioOrHz;
    mode.db = db;
    mode.landing = dice.uniform();
    mode.micDb = { 0.0, dice.range (-4.0, 4.0) };
    mode.micPhase = { 0.0, dice.uniform() < 0.3 ? juce::MathConstants<double>::pi : 0.0 };
    return mode;
}

PanCharacter panCharacter (int pad)
{
    // Inharmonic shell and field modes, clear of the tuned harmonic lines: a few milliseconds of
    // metallic sparkle in the attack, gone before the tone settles.
    constexpr std::array<double, 9> shellBase { 1.47, 2.41, 3.56, 4.68, 5.93, 6.87, 8.24, 9.71, 11.38 };
    constexpr std::array<double, 9> shellBaseDb { -31.0, -33.0, -34.0, -36.0, -38.0,
                                                  -40.0, -42.0, -44.0, -46.0 };

    Dice dice (0x6B656C766F000000ull + (std::uint64_t) pad * 0x1000193ull);
    PanCharacter pan;

    for (size_t i = 0; i < shellBase.size(); ++i)
    {
        pan.shellRatios[i] = shellBase[i] * (1.0 + dice.range (-0.015, 0.015));
        pan.shellDb[0][i] = shellBaseDb[i] + dice.range (-2.0, 2.0);
        pan.shellDb[1][i] = shellBaseDb[i] + dice.range (-3.0, 3.0);
        pan.shellSeconds[i] = dice.range (0.004, 0.012) * (i < 4 ? 2.0 : 1.0);
    }

    // The field's upper modes: its 4th to 6th harmonics, which the tuner's hammer pulls close to
    // the partials below, then untuned modes about three to an octave up to 14 kHz, their level
    // falling with height like a steel pan's skirt (20 to 40 dB under the note). Above 5 kHz the
    // finger's soft, millisecond-long contact drives the modes less and less.
    const auto hz = equalTempered (fieldVoices[(size_t) pad].note);
    const auto contactDb = [] (double modeHz) { return -14.0 * std::max (0.0, std::log2 (modeHz / 5000.0)); };
    const auto untunedDb = [&] (double modeHz)
    { return -27.0 - 3.5 * std::log2 (modeHz / 880.0) + contactDb (modeHz); };
    constexpr std::array<double, 3> tunedDb { -26.0, -30.0, -33.0 };

    for (size_t k = 0; k < tunedDb.size(); ++k)
        pan.fieldModes.push_back (upperMode ((4.0 + (double) k) * centsRatio (dice.range (-4.0, 4.0)),
                                             tunedDb[k] + dice.range (-1.5, 1.5), dice));

    for (auto modeHz = std::max (6.5 * hz, untunedFloorHz) * std::pow (2.0, dice.range (0.0, 0.3));
         modeHz < 14000.0; modeHz *= std::pow (2.0, dice.range (0.25, 0.45)))
        pan.fieldModes.push_back (upperMode (modeHz / hz, untunedDb (modeHz) + dice.range (-3.0, 3.0), dice));

    // The skirt's modes are the shell's, the same for every field; how strongly a strike drives
    // each depends on where the field sits on the shell.
    Dice skirt (0x736B697274000000ull);

    for (auto modeHz = 2100.0 * std::pow (2.0, skirt.range (0.0, 0.3)); modeHz < 13000.0;
         modeHz *= std::pow (2.0, skirt.range (0.35, 0.6)))
    {
        auto mode = upperMode (
            modeHz, -37.0 - 3.0 * std::log2 (modeHz / 2000.0) + contactDb (modeHz) + dice.range (-5.0, 3.0),
            dice);
        mode.seconds = 0.9 * std::pow (2000.0 / modeHz, upperDecayLaw) * skirt.range (0.7, 1.2);
        pan.skirtModes.push_back (mode);
    }

    return pan;
}

/** The strengths of a field's takes, layer by layer: each alternate a little off its layer's
    strength, as a player's strikes are, rounded to what the manifest states. */
std::vector<double> strikeStrengths (Dice& dice)
{
    std::vector<double> strengths;

    for (auto layer : strengthLayers)
        for (int i = 0; i < alternatesPerLayer; ++i)
            strengths.push_back (std::round ((layer + dice.range (-0.025, 0.025)) * 1000.0) / 1000.0);

    return strengths;
}

/** Adds a principal partial as a pair of closely spaced modes (the shimmer of a real field):
    the stronger mode sits at hz, where the field is tuned, its weaker twin splitHz above. */
void addSplitPartial (std::array<Channel, 2>& mics, double hz, std::array<double, 2> level, double splitHz,
                      double pairRatio, double decaySeconds, double bloomSeconds,
                      std::array<double, 2> startSeconds, Dice& dice)
{
    for (size_t mic = 0; mic < 2; ++mic)
    {
        // Each microphone sits at a different point of the two mode shapes.
        const auto micRatio = pairRatio * (mic == 0 ? 1.0 : dice.range (0.85, 1.15));
        const auto main = level[mic] / (1.0 + micRatio);
        addMode (mics[mic], hz, main, decaySeconds, bloomSeconds, startSeconds[mic]);
        addMode (mics[mic], hz + splitHz, main * micRatio, decaySeconds * 0.8, bloomSeconds,
                 startSeconds[mic]);
    }
}

/** How a stroke differs from the plain finger tone: factors on the decay times, levels in dB
    added to the tone's, and the contact's shape. The defaults are the tone itself. */
struct Stroke
{
    double gainDb = 0.0; // the whole strike
    double fundamentalDb = 0.0, octaveDb = 0.0, fifthDb = 0.0;
    double fundamentalT60 = 1.0, octaveT60 = 1.0, fifthT60 = 1.0;
    // The upper modes: tilt in dB per octave above the fifth; upperT60 scales the field's modes
    // against the stroke's fifth, and shortens the skirt's (which a hand on the field never
    // lengthens).
    double upperDb = 0.0, upperTiltDb = 0.0, upperT60 = 1.0;
    double sparkleDb = 0.0; // the brief inharmonic attack modes
    double bloom = 1.0;     // rise time of the modes
    double patDb = 0.0, patSeconds = 1.0, patHz = 1.0, clickDb = 0.0;
    double shellDb = -400.0;  // the shell's own low modes, as a knuckle beside the field drives them
    double cavityDb = -400.0; // the cavity tone, as the palm at the port drives it
    double endBelowPeakDb = soundset::endBelowPeakDb;
    double spareSeconds = 0.0; // rendered beyond the ring's estimate, for the skirt to die in
};

/** The finger's contact: a short pat of band-limited noise, and within its first millisecond
    the skin's click, a shorter burst whose energy reaches 16 kHz. Harder strikes are shorter,
    louder and brighter. patRms is the pat's level averaged over the first 5 ms; strength runs
    from -1 (the softest layer) to +1 (the hardest). */
void addPat (std::array<Channel, 2>& mics, double strength, double start, double patRms,
             std::array<double, 2> micDelay, Dice& dice, const Stroke& stroke)
{
    const auto seconds = (0.0024 - 0.0008 * strength + dice.range (-0.0002, 0.0002)) * stroke.patSeconds;
    const auto centreHz = 1700.0 * std::pow (2.0, 0.8 * strength) * dice.range (0.9, 1.1) * stroke.patHz;
    const auto clickSeconds = 0.0008 - 0.0002 * strength + dice.range (-0.0001, 0.0001);
    const auto clickHz = 12000.0 * std::pow (2.0, 0.5 * strength) * dice.range (0.9, 1.1);
    const auto clickShare = gainFromDb (-9.0 + 3.0 * strength + dice.range (-0.5, 0.5) + stroke.clickDb);
    const auto length = (int) std::ceil ((seconds + 0.003) * sampleRate);
    std::vector<double> shared ((size_t) length), own ((size_t) length);

    for (size_t i = 0; i < shared.size(); ++i)
    {
        shared[i] = dice.uniform() + dice.uniform() - 1.0;
        own[i] = dice.uniform() + dice.uniform() - 1.0;
    }

    const auto burst = [] (double t, double span)
    { return t < span ? std::pow (std::sin (juce::MathConstants<double>::pi * t / span), 2.0) : 0.0; };

    for (size_t mic = 0; mic < 2; ++mic)
    {
        BandPass low (centreHz, 0.8), high (centreHz * 2.3, 1.1);
        LowPass skin (clickHz, 0.7);
        std::vector<double> pat ((size_t) length), click ((size_t) length);
        double energy = 0.0, clickEnergy = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto noise =
                (mic == 0 ? 0.85 : 0.7) * shared[(size_t) i] + (mic == 0 ? 0.15 : 0.3) * own[(size_t) i];
            const auto x = noise * burst (t, seconds);
            pat[(size_t) i] = low.process (x) + 0.6 * high.process (x);
            click[(size_t) i] = skin.process (noise * burst (t, clickSeconds));
            energy += pat[(size_t) i] * pat[(size_t) i];
            clickEnergy += click[(size_t) i] * click[(size_t) i];
        }

        const auto gain = patRms * std::sqrt (0.005 * sampleRate / energy) * (mic == 0 ? 1.0 : 0.9);
        const auto clickGain = clickShare * patRms * std::sqrt (0.005 * sampleRate / clickEnergy);
        const auto first = (int) std::ceil ((start + micDelay[mic]) * sampleRate);
        auto& out = mics[mic];

        for (int i = 0; i < length && first + i < (int) out.size(); ++i)
            out[(size_t) (first + i)] += gain * pat[(size_t) i] + clickGain * click[(size_t) i];
    }
}

/** The longest ring of the shell's own modes under a knuckle, and of the cavity under the palm. */
constexpr double knockShellT60 = 0.3;
constexpr double guCavityT60 = 1.0;

/** The shell's own modes: the same under every field, since they belong to the shell. The
    lower ones lie between the pan's notes, so that a knock is heard as no note of the scale. */
constexpr std::array<double, 10> shellModeHz { 255.0, 370.0,  494.0,  554.0,  720.0,
                                               960.0, 1330.0, 1850.0, 2600.0, 3500.0 };

/** The shell's modes, as a knuckle beside a field or the palm near the port drives them, a
    little louder or softer by where the field sits. The lowest rings longest; level is the
    strongest mode's. */
void addShell (std::array<Channel, 2>& mics, double level, int pad, std::array<double, 2> starts, Dice& dice)
{
    Dice shell (0x7368656C6C000000ull);
    Dice where (0x6B6E6F636B000000ull + (std::uint64_t) pad * 0x9E3779B1ull);

    for (size_t i = 0; i < shellModeHz.size(); ++i)
    {
        const auto modeHz = shellModeHz[i];
        const auto db = -2.0 * (double) i + where.range (-3.0, 3.0) + dice.range (-1.0, 1.0);
        const auto t60 = knockShellT60 * std::pow (shellModeHz[0] / modeHz, 0.6) * shell.range (0.8, 1.0);

        for (size_t mic = 0; mic < 2; ++mic)
            addMode (mics[mic], modeHz, level * gainFromDb (db + (mic == 0 ? 0.0 : where.range (-3.0, 3.0))),
                     timeConstant (t60), 0.0003, starts[mic], mic == 1 && i % 3 == 1 ? twoPi / 2.0 : 0.0);
    }
}

/** The cavity's Helmholtz tone, one low mode that the palm at the port drives. */
void addCavity (std::array<Channel, 2>& mics, double level, std::array<double, 2> starts, Dice& dice)
{
    const auto hz = cavityHz * centsRatio (dice.range (-3.0, 3.0));
    const auto t60 = guCavityT60 * dice.range (0.95, 1.0);

    for (size_t mic = 0; mic < 2; ++mic)
        addMode (mics[mic], hz, level * (mic == 0 ? 1.0 : gainFromDb (dice.range (-1.5, -0.5))),
                 timeConstant (t60), 0.004, starts[mic]);
}

/** Removes any offset with a one-pole high-pass well below the cavity tone. */
void removeDc (Channel& channel)
{
    const auto pole = 1.0 - twoPi * 8.0 / sampleRate;
    double previousIn = 0.0, previousOut = 0.0;

    for (auto& sample : channel)
    {
        const auto out = sample - previousIn + pole * previousOut;
        previousIn = sample;
        previousOut = out;
        sample = out;
    }
}

double largestMagnitude (const std::array<Channel, 2>& mics, size_t i)
{
    return std::max (std::abs (mics[0][i]), std::abs (mics[1][i]));
}

/** The index after which the take stays at least belowPeakDb under its peak. */
size_t quietFrom (const std::array<Channel, 2>& mics, double peak, double belowPeakDb)
{
    const auto threshold = peak * gainFromDb (-belowPeakDb);
    auto i = mics[0].size();

    while (i > 0 && largestMagnitude (mics, i - 1) <= threshold)
        --i;

    return i;
}

/** Ends the take once it is endDb under its peak. From 40 dB down, the decay's slope
    bends gradually towards 1.7 times its own, so the take gets there sooner without a cliff;
    the last 2 ms glide to exact zero far below hearing. */
void shapeEnding (std::array<Channel, 2>& mics, double fundamentalT60, double endDb)
{
    double peak = 0.0;

    for (size_t i = 0; i < mics[0].size(); ++i)
        peak = std::max (peak, largestMagnitude (mics, i));

    const auto bendStart = quietFrom (mics, peak, 40.0);
    const auto extraRate = 0.7 * 60.0 / fundamentalT60; // dB/s the bend adds at its steepest
    const auto bendSeconds = 0.4 * fundamentalT60;      // time over which the extra rate builds up

    for (auto i = bendStart; i < mics[0].size(); ++i)
    {
        const auto t = (double) (i - bendStart) / sampleRate;
        const auto extraDb =
            t < bendSeconds ? extraRate * t * t / (2.0 * bendSeconds) : extraRate * (t - 0.5 * bendSeconds);

        for (auto& mic : mics)
            mic[i] *= gainFromDb (-extraDb);
    }

    const auto end =
        std::min (mics[0].size(), quietFrom (mics, peak, endDb) +
                                      (size_t) (std::min (0.1, 0.25 * fundamentalT60) * sampleRate) + 1);
    const auto glide = (size_t) (0.002 * sampleRate);

    for (auto& mic : mics)
    {
        mic.resize (end);

        for (size_t i = 0; i < glide; ++i)
            mic[end - 1 - i] *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / glide);
    }
}

/** How each technique differs from the tone (see Stroke). */
Stroke strokeOf (Technique technique)
{
    Stroke s;
    s.spareSeconds = technique == Technique::tone ? 0.0 : 1.0;

    switch (technique)
    {
        case Technique::tone:
            break;
        case Technique::slap:
            // Slapped on and lifted: the flat hand drives the high modes and the skin hard, and
            // its brief rest on the field takes the ring away.
            s.gainDb = -4.5;
            s.fundamentalDb = -2.0;
            s.octaveDb = -1.0;
            s.fundamentalT60 = 0.045;
            s.octaveT60 = s.fifthT60 = 0.06;
            s.upperDb = 16.0;
            s.upperTiltDb = 1.5;
            s.upperT60 = 4.0;
            s.sparkleDb = 6.0;
            s.bloom = 0.6;
            s.patDb = 2.0;
            s.patSeconds = 0.7;
            s.patHz = 1.5;
            s.clickDb = 6.0;
            s.endBelowPeakDb = 60.0;
            break;
        case Technique::ghost:
            // A light grace touch that stays a moment: soft, a little dark, soon gone.
            s.gainDb = -15.0;
            s.upperDb = -3.0;
            s.upperTiltDb = -1.0;
            s.fundamentalT60 = s.octaveT60 = s.fifthT60 = 0.13;
            s.upperT60 = 0.7;
            s.patDb = -2.0;
            s.patHz = 0.8;
            s.bloom = 1.5;
            s.endBelowPeakDb = 60.0;
            break;
        case Technique::muted:
            // The other hand rests on the field: the note speaks and stops, its highs first.
            s.octaveDb = -4.0;
            s.fifthDb = -6.0;
            s.fundamentalT60 = 0.03;
            s.octaveT60 = 0.035;
            s.fifthT60 = 0.04;
            s.upperDb = -10.0;
            s.upperTiltDb = -2.0;
            s.upperT60 = 0.4;
            s.sparkleDb = -4.0;
            s.patDb = 2.0;
            s.patHz = 0.8;
            s.endBelowPeakDb = 60.0;
            break;
        case Technique::harmonic:
            // A finger on the centre, where the fundamental moves most and the octave's nodal line
            // runs: the fundamental is held down, the octave rings on, a little damped.
            s.fundamentalDb = -12.0;
            s.octaveDb = 4.0;
            s.fifthDb = -4.0;
            s.fundamentalT60 = 0.04;
            s.octaveT60 = 0.3;
            s.fifthT60 = 0.2;
            s.upperDb = -6.0;
            s.upperT60 = 0.5;
            s.endBelowPeakDb = 60.0;
            break;
        case Technique::thumb:
            // The fleshy thumb: a longer, softer contact that reaches the high modes far less,
            // and rests a little longer on the field.
            s.octaveDb = -5.0;
            s.fifthDb = -8.0;
            s.fundamentalT60 = 0.45;
            s.octaveT60 = s.fifthT60 = 0.45;
            s.upperDb = -12.0;
            s.upperTiltDb = -3.0;
            s.sparkleDb = -10.0;
            s.bloom = 6.0;
            s.patDb = 1.0;
            s.patSeconds = 3.0;
            s.patHz = 0.45;
            s.clickDb = -18.0;
            s.endBelowPeakDb = 60.0;
            break;
        case Technique::knock:
            // A knuckle on the shell beside the field: the shell's own modes and a hard click; the
            // field barely answers.
            s.fundamentalDb = -34.0;
            s.octaveDb = s.fifthDb = -28.0;
            s.fundamentalT60 = s.octaveT60 = s.fifthT60 = 0.05;
            s.upperDb = -6.0;
            s.upperT60 = 0.3;
            s.sparkleDb = 2.0;
            s.patDb = 0.0;
            s.patSeconds = 0.5;
            s.patHz = 1.1;
            s.clickDb = 3.0;
            s.shellDb = -12.0;
            s.endBelowPeakDb = 60.0;
            break;
        case Technique::gu:
            // The palm near the bottom port: a dull thump, the cavity's tone, the shell and the
            // Ding (which couples most to the cavity) answering faintly.
            s.fundamentalDb = -14.0;
            s.octaveDb = s.fifthDb = -6.0;
            s.fundamentalT60 = s.octaveT60 = s.fifthT60 = 0.1;
            s.upperDb = -25.0;
            s.upperT60 = 0.3;
            s.sparkleDb = -15.0;
            s.patDb = 12.0;
            s.patSeconds = 4.0;
            s.patHz = 0.1;
            s.clickDb = -30.0;
            s.shellDb = -12.0;
            s.cavityDb = 0.0;
            s.endBelowPeakDb = 60.0;
            break;
    }

    return s;
}

/** One strike of the field at strikeStrength (the engine's 0 to 1 scale). */
std::array<Channel, 2> renderTake (int pad, double strikeStrength, const PanCharacter& pan, Dice& dice,
                                   const Stroke& stroke = {})
{
    const auto& voice = fieldVoices[(size_t) pad];

    // The model's own scale: -1 at the softest layer, +1 at the hardest.
    const auto strength = (strikeStrength - strengthLayers[1]) / (strengthLayers[2] - strengthLayers[1]);

    // Harder strikes ring longer (the field's damping falls with the strength of its motion).
    const auto t60 = voice.decaySeconds * (1.0 + 0.11 * strength) * dice.range (0.99, 1.01);
    // The longest ring of the stroke: the fundamental's for the tone, the octave's for a harmonic.
    const auto ringT60 = std::max (
        { t60 * stroke.fundamentalT60, t60 * std::pow (2.0, -partialDecayLaw) * stroke.octaveT60,
          t60 * std::pow (3.0, -partialDecayLaw) * stroke.fifthT60,
          stroke.shellDb > -100.0 ? knockShellT60 : 0.0, stroke.cavityDb > -100.0 ? guCavityT60 : 0.0 });
    const auto length = (int) std::ceil (
        (0.2 + ringT60 * (stroke.endBelowPeakDb + 10.0) / 60.0 + stroke.spareSeconds) * sampleRate);
    std::array<Channel, 2> mics { Channel ((size_t) length, 0.0), Channel ((size_t) length, 0.0) };

    const auto hz = equalTempered (voice.note) * centsRatio (dice.range (-1.2, 1.2));
    // The field's swing grows as the square root of the strike: 6 dB from the softest layer to
    // the hardest, before the partials that hard strikes add.
    const auto strikeGain = std::sqrt (strikeStrength / strengthLayers[1]) *
                            gainFromDb (dice.range (-0.2, 0.2)) * gainFromDb (stroke.gainDb);
    const auto position = dice.uniform(); // where on the field the finger lands
    const auto start = dice.range (0.002, 0.0045);

    // Microphone B hears the field a fraction of a millisecond later: about 0.4 rad of the
    // fundamental, so the pair stays coherent but not identical.
    const std::array<double, 2> micDelay { 0.0, 0.42 / (twoPi * hz) * dice.range (0.85, 1.15) };
    const std::array<double, 2> starts { start, start + micDelay[1] };

    const auto decay = timeConstant (t60);
    const auto bloom = 0.00025 * (1.0 - 0.3 * strength) * stroke.bloom;

    const auto micLevels = [&] (double db, size_t partial)
    {
        const auto level = strikeGain * gainFromDb (db);
        return std::array<double, 2> { level, level * gainFromDb (pan.micBPartialDb[partial] +
                                                                  dice.range (-0.4, 0.4)) };
    };
    const auto partialDecay = [&] (double k) { return decay * std::pow (k, -partialDecayLaw); };

    // The three tuned partials, each a split pair. Harder strikes carry more octave and fifth and
    // beat more deeply; the landing point shifts the balance between octave and fifth a little.
    addSplitPartial (mics, hz, micLevels (stroke.fundamentalDb, 0), dice.range (0.45, 0.9),
                     0.23 + 0.05 * strength + dice.range (-0.01, 0.01), decay * stroke.fundamentalT60, bloom,
                     starts, dice);

    const auto octaveDb = voice.octaveDb + 2.4 * strength + 1.0 * (position - 0.5) + dice.range (-0.3, 0.3);
    addSplitPartial (mics, 2.0 * hz * centsRatio (dice.range (-1.8, 1.8)),
                     micLevels (octaveDb + stroke.octaveDb, 1), dice.range (0.7, 1.4), 0.3 + 0.08 * strength,
                     partialDecay (2.0) * stroke.octaveT60, bloom * 0.75, starts, dice);

    const auto fifthDb = voice.fifthDb + 2.5 * strength + 1.5 * (0.5 - position) + dice.range (-0.3, 0.3);
    addSplitPartial (mics, 3.0 * hz * centsRatio (dice.range (-1.8, 1.8)),
                     micLevels (fifthDb + stroke.fifthDb, 2), dice.range (1.0, 1.9), 0.35 + 0.1 * strength,
                     partialDecay (3.0) * stroke.fifthT60, bloom * 0.5, starts, dice);

    // The modes above the fifth. Harder strikes drive them harder, the more the higher they lie
    // (a shorter contact reaches higher); the landing point tilts each one's level.
    const auto fifthT60 = t60 * std::pow (3.0, -partialDecayLaw) * stroke.fifthT60;
    const auto addUpper = [&] (const UpperMode& mode, double modeHz, double t60Seconds)
    {
        const auto octavesUp = std::log2 (modeHz / (3.0 * hz));
        const auto db = mode.db + (1.0 + 0.8 * std::max (0.0, octavesUp)) * strength +
                        1.5 * std::sin (twoPi * (position + mode.landing)) + dice.range (-0.5, 0.5) +
                        stroke.upperDb + stroke.upperTiltDb * std::max (0.0, octavesUp);

        for (size_t mic = 0; mic < 2; ++mic)
            addMode (mics[mic], modeHz, strikeGain * gainFromDb (db + mode.micDb[mic]),
                     timeConstant (t60Seconds * stroke.upperT60), bloom * 0.4, starts[mic],
                     mode.micPhase[mic]);
    };

    for (const auto& mode : pan.fieldModes)
    {
        const auto modeHz = hz * mode.ratioOrHz;
        addUpper (mode, modeHz, fifthT60 * std::pow (modeHz / (3.0 * hz), -upperDecayLaw));
    }

    for (const auto& mode : pan.skirtModes)
        addUpper (mode, mode.ratioOrHz,
                  mode.seconds * (1.0 + 0.11 * strength) * std::min (1.0, 1.0 / stroke.upperT60));

    // Weak inharmonic shell modes: the metallic sparkle of the attack, brighter for hard strikes.
    for (size_t i = 0; i < pan.shellRatios.size(); ++i)
    {
        const auto shellHz = hz * pan.shellRatios[i];
        const auto shellDb =
            (2.0 + 0.3 * (double) i) * strength + 3.0 * std::sin (twoPi * (position + 0.23 * (double) i));

        for (size_t mic = 0; mic < 2; ++mic)
            addMode (mics[mic], shellHz,
                     strikeGain * gainFromDb (pan.shellDb[mic][i] + shellDb + stroke.sparkleDb),
                     pan.shellSeconds[i], 0.0002, starts[mic]);
    }

    // No cavity tone: the shell's Helmholtz resonance belongs to the instrument, not to a field,
    // and must not move when a field is retuned.

    const auto toneRms = strikeGain * std::sqrt (0.5 * (1.0 + std::pow (gainFromDb (octaveDb), 2.0) +
                                                        std::pow (gainFromDb (fifthDb), 2.0)));
    // The pat's share falls with pitch: the small high fields are stiffer under the finger.
    const auto patDb = -17.8 - 4.7 * std::log2 (hz / 220.0) + 0.8 * strength + dice.range (-0.4, 0.4);
    addPat (mics, strength, start, toneRms * gainFromDb (patDb + stroke.patDb), micDelay, dice, stroke);

    if (stroke.shellDb > -100.0)
        addShell (mics, strikeGain * gainFromDb (stroke.shellDb + 1.5 * strength), pad, starts, dice);

    if (stroke.cavityDb > -100.0)
        addCavity (mics, strikeGain * gainFromDb (stroke.cavityDb + 1.0 * strength), starts, dice);

    for (auto& mic : mics)
        removeDc (mic);

    shapeEnding (mics, ringT60, stroke.endBelowPeakDb);
    return mics;
}
Take scaled (const std::array<Channel, 2>& mics, double gain, double strength, Technique technique)
{
    juce::AudioBuffer<float> buffer (2, (int) mics[0].size());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (float) (mics[(size_t) channel][(size_t) i] * gain));

    return { std::move (buffer), strength, technique };
}

/** The takes of one technique on the field, softest layer first, at the field's gain. Each
    technique draws from its own seeds, so that adding one changes no other take. */
std::vector<Take> renderTechnique (int pad, const TechniqueTakes& layout, const PanCharacter& pan,
                                   double gain)
{
    Dice techniqueDice (0x746563686E000000ull + (std::uint64_t) pad * 0x9E3779B1ull +
                        (std::uint64_t) layout.technique * 0x1000193ull);
    const auto stroke = strokeOf (layout.technique);
    std::vector<double> layers;

    if (layout.layers == 1)
        layers = { strengthLayers[1] };
    else
        layers = { strengthLayers.front(), strengthLayers.back() };

    std::vector<Take> rendered;

    for (auto layer : layers)
        for (int i = 0; i < layout.alternates; ++i)
        {
            const auto strength =
                std::round ((layer + techniqueDice.range (-0.025, 0.025)) * 1000.0) / 1000.0;
            Dice dice (techniqueDice.next());
            rendered.push_back (
                scaled (renderTake (pad, strength, pan, dice, stroke), gain, strength, layout.technique));
        }

    return rendered;
}
} // namespace

std::vector<Take> renderField (int pad)
{
    const auto pan = panCharacter (pad);
    Dice fieldDice (0x68616E6470616E00ull + (std::uint64_t) pad * 0x9E3779B1ull);
    const auto strengths = strikeStrengths (fieldDice);

    std::vector<std::array<Channel, 2>> takes;
    double loudest = 0.0;

    for (auto strength : strengths)
    {
        Dice dice (fieldDice.next());
        takes.push_back (renderTake (pad, strength, pan, dice));

        for (const auto& mic : takes.back())
            for (auto sample : mic)
                loudest = std::max (loudest, std::abs (sample));
    }

    const auto gain = gainFromDb (loudestTakeDb) / loudest;
    std::vector<Take> rendered;

    for (size_t t = 0; t < takes.size(); ++t)
        rendered.push_back (scaled (takes[t], gain, strengths[t], Technique::tone));

    // The Gu is struck on the Ding's shell, so it comes with the Ding's takes.
    for (const auto& layout : techniqueTakes)
        if (layout.technique != Technique::gu || pad == 0)
            for (auto& take : renderTechnique (pad, layout, pan, gain))
                rendered.push_back (std::move (take));

    return rendered;
}

const char* techniqueName (Technique technique)
{
    switch (technique)
    {
        case Technique::tone:
            return "tone";
        case Technique::slap:
            return "slap";
        case Technique::ghost:
            return "ghost";
        case Technique::muted:
            return "muted";
        case Technique::harmonic:
            return "harmonic";
        case Technique::thumb:
            return "thumb";
        case Technique::knock:
            return "knock";
        case Technique::gu:
            return "gu";
    }

    return "tone";
}
} // namespace handpan::soundset
