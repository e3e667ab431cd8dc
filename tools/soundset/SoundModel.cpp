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

/** One exponentially decaying mode as the two microphones hear it. */
struct Mode
{
    double hz = 0.0;
    std::array<double, 2> level {};
    double decaySeconds = 1.0;
    double attackSeconds = 0.001;
};

using Channel = std::vector<double>;

/** Adds a struck mode: a sine from zero phase at startSeconds, rising with a short exponential
    bloom and decaying exponentially. A recursive rotation keeps this cheap for long takes. */
void addMode (Channel& out, double hz, double level, double decaySeconds, double attackSeconds,
              double startSeconds)
{
    const auto size = (int) out.size();
    const auto first = std::max (0, (int) std::ceil (startSeconds * sampleRate));

    if (first >= size || level == 0.0)
        return;

    const auto offset = first / sampleRate - startSeconds;
    const auto decayStep = std::exp (-1.0 / (decaySeconds * sampleRate));
    const auto angleStep = twoPi * hz / sampleRate;
    const auto stepCos = decayStep * std::cos (angleStep);
    const auto stepSin = decayStep * std::sin (angleStep);
    const auto startAmplitude = level * std::exp (-offset / decaySeconds);
    auto re = startAmplitude * std::cos (twoPi * hz * offset);
    auto im = startAmplitude * std::sin (twoPi * hz * offset);
    const auto attackStep = std::exp (-1.0 / (attackSeconds * sampleRate));
    auto attackRest = std::exp (-offset / attackSeconds);

    for (int n = first; n < size; ++n)
    {
        out[(size_t) n] += im * (1.0 - attackRest);
        const auto nextRe = re * stepCos - im * stepSin;
        im = re * stepSin + im * stepCos;
        re = nextRe;
        attackRest *= attackStep;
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

/** Fixed per-pan character: where the microphones stand and how the shell of each field rings.
    Drawn once from its own seed so that every take of a field shares it. */
struct PanCharacter
{
    // Microphone B's balance against A for fundamental, octave, fifth and fourth harmonic (dB).
    std::array<double, 4> micBPartialDb { 0.0, -1.8, 1.6, 2.2 };
    std::array<double, 9> shellRatios {};
    std::array<std::array<double, 9>, 2> shellDb {};
    std::array<double, 9> shellDecayShare {};
};

PanCharacter panCharacter (int pad)
{
    // Inharmonic shell and field modes, clear of the tuned 1:2:3:4 lines; the high ones are the
    // brief metallic sparkle of the attack.
    constexpr std::array<double, 9> shellBase { 1.47, 2.41, 3.56, 4.68, 5.93, 6.87, 8.24, 9.71, 11.38 };
    constexpr std::array<double, 9> shellBaseDb { -31.0, -33.0, -34.0, -36.0, -38.0,
                                                  -40.0, -42.0, -44.0, -46.0 };
    constexpr std::array<double, 9> shellDecayLow { 0.07, 0.07, 0.07, 0.07, 0.07, 0.03, 0.03, 0.025, 0.02 };
    constexpr std::array<double, 9> shellDecayHigh { 0.16, 0.16, 0.16, 0.16, 0.16, 0.06, 0.05, 0.045, 0.04 };

    Dice dice (0x6B656C766F000000ull + (std::uint64_t) pad * 0x1000193ull);
    PanCharacter pan;

    for (size_t i = 0; i < shellBase.size(); ++i)
    {
        pan.shellRatios[i] = shellBase[i] * (1.0 + dice.range (-0.015, 0.015));
        pan.shellDb[0][i] = shellBaseDb[i] + dice.range (-2.0, 2.0);
        pan.shellDb[1][i] = shellBaseDb[i] + dice.range (-3.0, 3.0);
        pan.shellDecayShare[i] = dice.range (shellDecayLow[i], shellDecayHigh[i]);
    }

    return pan;
}

/** The strike strengths of a field's takes, -1 (softest) to +1 (hardest), in a fixed shuffled
    order so that neighbouring takes differ in strength. */
std::vector<double> strikeStrengths (int takes, Dice& dice)
{
    std::vector<double> strengths;

    for (int i = 0; i < takes; ++i)
        strengths.push_back (-1.0 + 2.0 * i / (takes - 1));

    for (int i = takes - 1; i > 0; --i)
        std::swap (strengths[(size_t) i], strengths[(size_t) (dice.next() % (std::uint64_t) (i + 1))]);

    return strengths;
}

/** Adds a principal partial as a pair of closely spaced modes (the shimmer of a real field):
    the stronger mode sits at hz, where the field is tuned, its weaker twin splitHz above. */
void addSplitPartial (std::array<Channel, 2>& mics, double hz, std::array<double, 2> level, double splitHz,
                      double pairRatio, double decaySeconds, double attackSeconds,
                      std::array<double, 2> startSeconds, Dice& dice)
{
    const auto lowHz = hz;
    const auto highHz = hz + splitHz;

    for (size_t mic = 0; mic < 2; ++mic)
    {
        // Each microphone sits at a different point of the two mode shapes.
        const auto micRatio = pairRatio * (mic == 0 ? 1.0 : dice.range (0.75, 1.25));
        const auto main = level[mic] / (1.0 + micRatio);
        addMode (mics[mic], lowHz, main, decaySeconds, attackSeconds, startSeconds[mic]);
        addMode (mics[mic], highHz, main * micRatio, decaySeconds * 0.82, attackSeconds, startSeconds[mic]);
    }
}

/** The finger's contact: a few milliseconds of band-limited knock and a low thump. */
void addContact (std::array<Channel, 2>& mics, double strength, double contactStart, double contactLength,
                 std::array<double, 2> micDelay, Dice& dice)
{
    const auto knockLevel = 0.20 * gainFromDb (2.5 * strength) * dice.range (0.8, 1.2);
    const auto thumpLevel = 0.17 * gainFromDb (1.5 * strength) * dice.range (0.8, 1.2);
    const auto thumpHz = dice.range (105.0, 150.0);
    const auto thumpSeconds = dice.range (0.0022, 0.0032);
    const auto knockHz = 1700.0 * (1.0 + 0.25 * strength) * dice.range (0.85, 1.15);

    // The knock's noise, shared by both microphones with a little of each one's own.
    const auto knockLength = (int) std::ceil ((contactLength + 0.004) * sampleRate);
    std::vector<double> shared ((size_t) knockLength), own ((size_t) knockLength);

    for (size_t i = 0; i < shared.size(); ++i)
    {
        shared[i] = dice.uniform() + dice.uniform() - 1.0;
        own[i] = dice.uniform() + dice.uniform() - 1.0;
    }

    for (size_t mic = 0; mic < 2; ++mic)
    {
        auto& out = mics[mic];
        const auto start = contactStart + micDelay[mic];
        BandPass lowBand (knockHz, 0.9), highBand (knockHz * 2.3, 1.2);
        std::vector<double> knock ((size_t) knockLength);
        double knockPeak = 0.0;

        for (int i = 0; i < knockLength; ++i)
        {
            const auto t = i / sampleRate;
            const auto window =
                t < contactLength
                    ? std::pow (std::sin (juce::MathConstants<double>::pi * t / contactLength), 2.0)
                    : 0.0;
            const auto noise =
                (mic == 0 ? 0.85 : 0.7) * shared[(size_t) i] + (mic == 0 ? 0.15 : 0.3) * own[(size_t) i];
            const auto x = noise * window;
            knock[(size_t) i] = lowBand.process (x) + 0.5 * highBand.process (x);
            knockPeak = std::max (knockPeak, std::abs (knock[(size_t) i]));
        }

        const auto first = (int) std::ceil (start * sampleRate);
        const auto micGain = mic == 0 ? 1.0 : 0.85;

        for (int i = 0; i < knockLength && first + i < (int) out.size(); ++i)
            out[(size_t) (first + i)] += micGain * knockLevel * knock[(size_t) i] / knockPeak;

        // The thump: the field giving way under the finger, one smooth low bump.
        const auto thumpEnd = std::min ((int) out.size(), first + (int) (0.03 * sampleRate));

        for (int n = first; n < thumpEnd; ++n)
        {
            const auto t = n / sampleRate - start;

            if (t < 0.0)
                continue;

            const auto shape = (t / thumpSeconds) * std::exp (1.0 - t / thumpSeconds);
            out[(size_t) n] += thumpLevel * shape * std::sin (twoPi * thumpHz * t);
        }
    }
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

/** A raised-cosine fade over the end so that the take arrives at exact silence. */
void fadeOut (Channel& channel, double seconds)
{
    const auto length = std::min ((int) channel.size(), (int) (seconds * sampleRate));
    const auto start = (int) channel.size() - length;

    for (int i = 0; i < length; ++i)
    {
        const auto remaining = (double) (length - 1 - i) / (length - 1);
        channel[(size_t) (start + i)] *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * remaining);
    }
}

std::array<Channel, 2> renderTake (int pad, double strength, const PanCharacter& pan, Dice& dice)
{
    const auto& voice = fieldVoices[(size_t) pad];
    const auto isDing = pad == 0;
    const auto seconds = std::clamp (voice.seconds + 0.17 * strength + dice.range (-0.05, 0.05), 1.6, 4.62);
    const auto length = (int) std::round (seconds * sampleRate);
    std::array<Channel, 2> mics { Channel ((size_t) length, 0.0), Channel ((size_t) length, 0.0) };

    const auto hz = equalTempered (voice.note) * centsRatio (dice.range (-1.2, 1.2));
    const auto strikeGain = gainFromDb (1.7 * strength + dice.range (-0.2, 0.2));
    const auto position = dice.uniform(); // where on the field the finger lands
    const auto contactStart = dice.range (0.002, 0.0045);
    const auto contactLength = 0.0045 - 0.0012 * strength + dice.range (-0.0004, 0.0004);
    const auto toneStart = contactStart + 0.5 * contactLength;

    // Microphone B hears the field a fraction of a millisecond later: about 0.4 rad of the
    // fundamental, so the pair stays coherent but not identical.
    const std::array<double, 2> micDelay { 0.0, 0.42 / (twoPi * hz) * dice.range (0.85, 1.15) };
    const std::array<double, 2> toneStarts { toneStart, toneStart + micDelay[1] };

    const auto decay = voice.seconds / 6.0 * (1.0 + 0.04 * strength);
    const auto bloom = (isDing ? 0.005 : 0.004) * (1.0 - 0.2 * strength);

    const auto micLevels = [&] (double db, size_t partial)
    {
        const auto level = strikeGain * gainFromDb (db);
        return std::array<double, 2> { level, level * gainFromDb (pan.micBPartialDb[partial] +
                                                                  dice.range (-0.4, 0.4)) };
    };

    // The three tuned partials, each a split pair; harder strikes and the landing point change
    // the balance between them.
    addSplitPartial (mics, hz, micLevels (0.0, 0), dice.range (0.45, 0.9), dice.range (0.18, 0.35), decay,
                     bloom, toneStarts, dice);

    const auto octaveDb = voice.octaveDb + 1.5 * strength + 4.0 * (position - 0.5) + dice.range (-1.0, 1.0);
    addSplitPartial (mics, 2.0 * hz * centsRatio (dice.range (-1.8, 1.8)), micLevels (octaveDb, 1),
                     dice.range (0.7, 1.4), dice.range (0.25, 0.5), decay * 0.55, bloom * 0.75, toneStarts,
                     dice);

    const auto fifthDb = voice.fifthDb + 2.5 * strength + 3.0 * (0.5 - position) + dice.range (-1.0, 1.0);
    addSplitPartial (mics, 3.0 * hz * centsRatio (dice.range (-1.8, 1.8)), micLevels (fifthDb, 2),
                     dice.range (1.0, 1.9), dice.range (0.3, 0.6), decay * 0.38, bloom * 0.5, toneStarts,
                     dice);

    const auto fourth = micLevels (-27.0 + 2.0 * strength + dice.range (-1.5, 1.5), 3);
    const auto fourthHz = 4.0 * hz * centsRatio (dice.range (-8.0, 8.0));

    for (size_t mic = 0; mic < 2; ++mic)
        addMode (mics[mic], fourthHz, fourth[mic], decay * 0.22, bloom * 0.3, toneStarts[mic]);

    // Weak inharmonic shell modes: short-lived, they mainly colour the attack.
    for (size_t i = 0; i < pan.shellRatios.size(); ++i)
    {
        const auto shellHz = hz * pan.shellRatios[i];
        const auto positionDb = 3.0 * std::sin (twoPi * (position + 0.23 * (double) i));

        for (size_t mic = 0; mic < 2; ++mic)
            addMode (mics[mic], shellHz,
                     strikeGain * gainFromDb (pan.shellDb[mic][i] + 3.0 * strength + positionDb),
                     decay * pan.shellDecayShare[i], 0.0006, toneStarts[mic]);
    }

    // The shell's cavity answers every strike a little; the Ding drives it hardest.
    const auto cavityLevel =
        strikeGain * gainFromDb ((isDing ? -27.0 : -32.0) + 2.0 * strength + dice.range (-1.0, 1.0));
    const auto cavity = cavityHz * (1.0 + dice.range (-0.003, 0.003));

    for (size_t mic = 0; mic < 2; ++mic)
        addMode (mics[mic], cavity, cavityLevel * (mic == 0 ? 1.0 : 0.9), 0.32, 0.006, toneStarts[mic]);

    // A neighbour rings in sympathy: the Ding under a tone field, the first field under the Ding.
    const auto sympatheticHz = equalTempered (fieldVoices[isDing ? 1 : 0].note);
    const auto sympatheticLevel = strikeGain * gainFromDb ((isDing ? -42.0 : -40.0) + dice.range (-2.0, 2.0));

    for (size_t mic = 0; mic < 2; ++mic)
        addMode (mics[mic], sympatheticHz, sympatheticLevel * (mic == 0 ? 0.8 : 1.0), 1.1, 0.07,
                 toneStarts[mic]);

    addContact (mics, strength, contactStart, contactLength, micDelay, dice);

    for (auto& mic : mics)
    {
        removeDc (mic);
        fadeOut (mic, 0.09);
    }

    return mics;
}
} // namespace

std::vector<juce::AudioBuffer<float>> renderField (int pad)
{
    const auto& voice = fieldVoices[(size_t) pad];
    const auto pan = panCharacter (pad);
    Dice fieldDice (0x68616E6470616E00ull + (std::uint64_t) pad * 0x9E3779B1ull);
    const auto strengths = strikeStrengths (voice.takes, fieldDice);

    std::vector<std::array<Channel, 2>> takes;
    double loudest = 0.0;

    for (int take = 0; take < voice.takes; ++take)
    {
        Dice dice (fieldDice.next());
        takes.push_back (renderTake (pad, strengths[(size_t) take], pan, dice));

        for (const auto& mic : takes.back())
            for (auto sample : mic)
                loudest = std::max (loudest, std::abs (sample));
    }

    const auto gain = gainFromDb (loudestTakeDb) / loudest;
    std::vector<juce::AudioBuffer<float>> buffers;

    for (const auto& mics : takes)
    {
        juce::AudioBuffer<float> buffer (2, (int) mics[0].size());

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (float) (mics[(size_t) channel][(size_t) i] * gain));

        buffers.push_back (std::move (buffer));
    }

    return buffers;
}
} // namespace handpan::soundset
