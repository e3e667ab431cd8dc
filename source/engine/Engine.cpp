#include "engine/Engine.h"

#include "core/ChordShape.h"
#include "engine/FieldPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace handpan
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float ln1000 = 6.907755f; // exp(-ln1000 / n) falls by 60 dB in n samples
constexpr float silentEnvelope = 0.00001f;
constexpr double vibratoRateHz = 5.2;
constexpr float vibratoDepth = 0.0202f;
constexpr int prefetchDistance = 64; // samples ahead of a voice's read position, four cache lines

bool isBusy (const Engine::Voice& voice) noexcept
{
    return voice.recording != nullptr;
}

int clampChannel (int channel) noexcept
{
    return std::clamp (channel, 1, Engine::midiChannels);
}

/** Window of the impact shaping at a read position, with the voice's precomputed onset and
    1 / (90 ms in the take's samples). */
float windowAt (const Engine::Voice& voice, double position) noexcept
{
    const auto a = (float) std::clamp ((position - voice.impactOnset) * voice.impactScale, 0.0, 1.0);
    return (1.0f - a) * (1.0f - a) * (1.0f + 2.0f * a);
}
} // namespace

Engine::Engine (const SampleBank& sampleBank) : bank (sampleBank)
{
    lastTake.fill (-1);
    for (auto& level : padLevels)
        level.store (0.0f);
    for (auto& note : padNotes)
        note.store (0);

    // Until prepare() the engine runs at its default 48 kHz; pad level and vibrato smoothing keep
    // their initial 0.999.
    impactLowPass = (float) std::exp (-twoPi * 700.0 / rate);
    impactInputGain = 1.0f - impactLowPass;
    fadeInStep = (float) (1.0 / (rate * 0.0007));
    vibratoPhaseStep = twoPi * vibratoRateHz / rate;
    recomputeCoefficients();
}

float Engine::coefficientForMs (float milliseconds) const
{
    return (float) std::exp (-ln1000 / ((double) milliseconds * rate * 0.001));
}

void Engine::recomputeCoefficients()
{
    // NaN or anything below 10 ms acts as 10 ms, so the coefficient is always a real decay.
    const float releaseMs = current.releaseMs >= 10.0f ? current.releaseMs : 10.0f;
    releaseCoeff = coefficientForMs (releaseMs);
    fastReleaseCoeff = coefficientForMs (25.0f);

    // Outside 0..1 the low-pass would turn unstable; the parameter never leaves that range.
    const double damping = current.damping > 0.0f ? std::min ((double) current.damping, 1.0) : 0.0;
    dampingDecay = (float) std::exp (-9.0 * damping / rate);
    dampingLowPass = (float) std::exp (-twoPi * (18000.0 - 15500.0 * damping) / rate);
    dampingInputGain = 1.0f - dampingLowPass;
}

void Engine::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    padLevelDecay = (float) std::exp (-1.0 / (0.14 * rate));
    vibratoSmoothing = (float) std::exp (-1.0 / (0.02 * rate));
    impactLowPass = (float) std::exp (-twoPi * 700.0 / rate);
    impactInputGain = 1.0f - impactLowPass;
    fadeInStep = (float) (1.0 / (rate * 0.0007));
    vibratoPhaseStep = twoPi * vibratoRateHz / rate;

    impact.rampLength = (int) std::floor (0.008 * rate);
    impact.current = impact.target = impactAmount (current.impact);
    impact.stepsLeft = 0;
    impact.step = 0.0f;

    cavity.prepare (rate);
    sympathy.prepare (rate);
    stop();
    setSettings (current);
}

void Engine::setSettings (const PlayingSettings& newSettings)
{
    dropPlainState();
    const bool retuned = newSettings.mapping != current.mapping || newSettings.baseKey != current.baseKey ||
                         newSettings.transpose != current.transpose || newSettings.notes != current.notes ||
                         newSettings.cents != current.cents || newSettings.concertHz != current.concertHz;
    if (retuned)
    {
        for (auto& v : voices)
            if (isBusy (v))
            {
                v.held = false;
                v.releasing = true;
                v.releaseCoefficient = fastReleaseCoeff;
            }
    }

    if (current.letRing && !newSettings.letRing)
        releaseUnheld (-1);

    current = newSettings;
    recomputeCoefficients();

    const auto concertShift =
        current.concertHz > 0.0 ? 12.0 * std::log2 (current.concertHz / standardConcertHz) : 0.0;
    std::array<float, padCount> fieldPitches {};
    for (int p = 0; p < padCount; ++p)
    {
        pitchShift[(size_t) p] = current.cents[(size_t) p] / 100.0 + concertShift;
        fieldPitches[(size_t) p] =
            (float) (current.notes[(size_t) p] + current.transpose + pitchShift[(size_t) p]);
    }
    cavity.setDamping (dampingDecay);
    sympathy.setFields (fieldPitches, current.sympathy, dampingDecay);

    const float newTarget = impactAmount (current.impact);
    if (newTarget != impact.target)
    {
        // Turning the contact down (or back up from below 0) glides longer: a quick change of the
        // (1 + m)³ gain would be heard as a step.
        const double seconds = (newTarget < 0.0f || impact.current < 0.0f) ? 0.032 : 0.008;
        impact.rampLength = (int) std::floor (rate * seconds);
        impact.target = impact.current;
        impact.stepsLeft = 0;
        if (!juce::approximatelyEqual (newTarget, impact.current))
        {
            if (impact.rampLength <= 0)
            {
                impact.current = impact.target = newTarget;
            }
            else
            {
                impact.target = newTarget;
                impact.stepsLeft = impact.rampLength;
                impact.step = (newTarget - impact.current) / (float) impact.rampLength;
            }
        }
    }
}

void Engine::setBody (Body newBody)
{
    if (newBody != body)
    {
        cavity.stop();
        sympathy.stop();
    }
    body = newBody;
}

void Engine::restartVariation()
{
    constexpr float inaudible = 3.0e-5f; // -90 dBFS
    if (cavity.level() < inaudible)
        cavity.stop();
    if (sympathy.level() < inaudible)
        sympathy.stop();
    randomState = randomSeed;
    lastTake.fill (-1);
}

float Engine::random()
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return (float) (randomState >> 8) * (1.0f / 16777216.0f);
}

void Engine::strikePad (int pad, float strength, int channel, int keyNote, int pitch, int tag)
{
    channel = clampChannel (channel);
    if (pad < 0 || pad >= padCount || !(strength > 0.0f))
        return;

    const auto& takes = bank.recordings[(size_t) pad];
    const int takeCount = (int) takes.size();
    if (takeCount == 0)
        return;

    // Products in double: in float, r × n can round up to n and repeat the previous take.
    int take = std::min ((int) std::floor ((double) random() * takeCount), takeCount - 1);
    if (takeCount >= 2 && take == lastTake[(size_t) pad])
        take = (take + (int) std::floor ((double) random() * (takeCount - 1)) + 1) % takeCount;
    lastTake[(size_t) pad] = take;
    const Recording& recording = takes[(size_t) take];

    int index = -1;
    for (int i = 0; i < maxVoices; ++i)
        if (!isBusy (voices[(size_t) i]))
        {
            index = i;
            break;
        }
    if (index < 0)
    {
        index = 0;
        for (int i = 1; i < maxVoices; ++i)
            if (voices[(size_t) i].serial < voices[(size_t) index].serial)
                index = i;
        retire (voices[(size_t) index]);
    }
    slots = std::max (slots, index + 1);

    const int padTuned = current.notes[(size_t) pad] + current.transpose;
    Voice& v = voices[(size_t) index];
    v = Voice {};
    v.recording = &recording;
    v.channel = channel - 1;
    v.pad = pad;
    v.keyNote = keyNote >= 0 ? keyNote : padTuned;
    v.pitch = pitch >= 0 ? pitch : padTuned;
    v.vibratoTarget = vibratoTargetOf (v);
    vibratoWanted = true;
    v.tag = tag;
    v.held = true;
    v.releasing = false;
    v.serial = ++serialCounter;

    const auto& buffer = recording.buffer;
    v.left = buffer.getReadPointer (0);
    v.right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    v.lastReadable = (double) buffer.getNumSamples() - 1.0;
    const double window = 0.09 * recording.sampleRate;
    v.impactOnset = (double) recording.onset;
    v.impactScale = 1.0 / window;
    v.impactEnd = v.impactOnset + window;

    v.increment = std::pow (2.0, (v.pitch + pitchShift[(size_t) pad] - originalNotes[(size_t) pad]) / 12.0) *
                  (recording.sampleRate / rate);

    const float velocity = std::min (strength, 1.0f);
    const float curved = std::pow (std::max (velocity, 0.001f), current.velocityExponent);
    const float human = 1.0f + (random() - 0.5f) * current.human * 0.3f;
    const float normalisation = std::min (0.55f / std::max (recording.peak, 0.1f), 3.0f);
    v.gain = normalisation * human * curved;
    const auto place = fieldPlacement (pad);
    v.placeLeft = place.left;
    v.placeRight = place.right;

    // The body answers with the strike's level as the take's peak plays it.
    if (body == Body::sounding)
    {
        const auto& ch = channels[(size_t) v.channel];
        const float level = v.gain * recording.peak * ch.volume * ch.expression;
        cavity.strike (pad, level, (double) recording.onset / v.increment);
        sympathy.strike (pad, (float) (v.pitch + pitchShift[(size_t) pad]), level);
    }

    padLevels[(size_t) pad].store (velocity);
    padLevelsDecaying = true;
    padNotes[(size_t) pad].store (v.pitch);
}

void Engine::releaseNote (int keyNote, int channel)
{
    dropPlainState();
    const int channelIndex = clampChannel (channel) - 1;
    const bool releases = !current.letRing && !channels[(size_t) channelIndex].sustain;
    for (auto& v : voices)
        if (isBusy (v) && v.keyNote == keyNote && v.channel == channelIndex)
        {
            v.held = false;
            if (releases && !v.releasing)
                release (v, -1.0f);
        }
}

void Engine::releaseHarmony (int tag, int channel, int pitch, float releaseMs)
{
    dropPlainState();
    for (auto& v : voices)
        if (isBusy (v) && v.tag == tag && v.channel == channel - 1 && (pitch < 0 || v.pitch == pitch))
            release (v, releaseMs);
}

unsigned Engine::connectChord (const ChordShape& shape, unsigned mask, int tag, int channel)
{
    dropPlainState();
    const int channelIndex = channel - 1;
    const int toneCount = std::clamp ((int) shape.count, 0, padCount);
    std::array<bool, maxVoices> claimed {};
    unsigned carried = 0;

    for (int tone = 0; tone < toneCount; ++tone)
    {
        if ((mask & (1u << tone)) == 0)
            continue;
        const int note = shape.tones[(size_t) tone].note;
        for (int i = maxVoices - 1; i >= 0; --i)
        {
            Voice& v = voices[(size_t) i];
            if (claimed[(size_t) i] || !isBusy (v) || v.tag < 0 || v.channel != channelIndex ||
                v.pitch != note || !(v.envelope > 0.05f) ||
                !(v.position < 0.85 * (double) v.recording->buffer.getNumSamples()))
                continue;
            claimed[(size_t) i] = true;
            v.tag = tag;
            v.keyNote = tag < 128 ? tag : v.pitch;
            v.vibratoTarget = vibratoTargetOf (v);
            v.held = true;
            v.releasing = false;
            carried |= 1u << tone;
            break;
        }
    }

    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = voices[(size_t) i];
        if (!claimed[(size_t) i] && isBusy (v) && v.tag >= 0 && v.channel == channelIndex)
        {
            v.held = false;
            v.releasing = true;
            v.releaseCoefficient = fastReleaseCoeff;
        }
    }
    return carried;
}

void Engine::release (Voice& voice, float releaseMs)
{
    voice.plainUntil = 0.0;
    voice.held = false;
    voice.releasing = true;
    voice.releaseCoefficient = releaseMs > 0.0f ? coefficientForMs (releaseMs) : releaseCoeff;
}

void Engine::releaseUnheld (int channelIndex)
{
    // A voice already fading keeps its own fade: a quick 25 ms fade (retuning, chord change) must
    // not be stretched back to the release time by a later key-up, pedal-up or letRing change.
    for (auto& v : voices)
    {
        if (!isBusy (v) || v.held || v.releasing)
            continue;
        if (channelIndex < 0 ? !channels[(size_t) v.channel].sustain : v.channel == channelIndex)
            release (v, -1.0f);
    }
}

float Engine::impactAmount (float impactControl)
{
    if (!(impactControl == impactControl))
        return 0.0f;
    const float x = std::clamp (impactControl, -1.0f, 1.0f);
    if (x < 0.0f)
        return x;
    return std::pow (10.0f, 12.0f * x / 20.0f) - 1.0f;
}

float Engine::impactWindow (const Recording& recording, double position)
{
    const auto a =
        (float) std::clamp ((position - recording.onset) / (0.09 * recording.sampleRate), 0.0, 1.0);
    return (1.0f - a) * (1.0f - a) * (1.0f + 2.0f * a);
}

float Engine::shapeImpact (float x, float& lowState, float amount) const
{
    lowState = impactLowPass * lowState + impactInputGain * x;
    if (amount < 0.0f)
    {
        const float g = std::max (amount + 1.0f, 0.0f);
        return x * g * g * g;
    }
    return x + amount * (x - 0.65f * lowState);
}

forcedinline Engine::StereoSample Engine::readVoice (Voice& v, float impactNow) const
{
    const auto index = (std::int64_t) v.position; // never negative; a signed conversion is one instruction
    const auto frac = (float) (v.position - (double) index);
    const float d = dampingLowPass;
    const float dInput = dampingInputGain;

    const float xLeft = v.left[index] + frac * (v.left[index + 1] - v.left[index]);
    const float xRight = v.right[index] + frac * (v.right[index + 1] - v.right[index]);
    v.dampLeft = d * v.dampLeft + dInput * xLeft;
    v.dampRight = d * v.dampRight + dInput * xRight;

    // Past the window the shaping is the identity and its low-pass state is never read again
    // (the read position only moves forward).
    if (v.position >= v.impactEnd)
        return { v.dampLeft, v.dampRight };

    const float m = windowAt (v, v.position) * impactNow;
    return { shapeImpact (v.dampLeft, v.impactLeft, m), shapeImpact (v.dampRight, v.impactRight, m) };
}

#if defined(_MSC_VER)
#define HANDPAN_NOINLINE __declspec(noinline)
#else
#define HANDPAN_NOINLINE __attribute__ ((noinline))
#endif

HANDPAN_NOINLINE Engine::StereoSample Engine::renderShaped (Voice& v, float impactNow, float lfo)
{
    const float s = vibratoSmoothing;
    const float sInput = 1.0f - s;
    const float d = dampingLowPass;
    const float dInput = dampingInputGain;
    const float decay = dampingDecay;
    const float fadeStep = fadeInStep;

    if (v.recording == nullptr)
        return {};
    const double position = v.position;
    const float envelope = v.envelope;
    if (position >= v.lastReadable || envelope < silentEnvelope)
    {
        freeVoice (v);
        return {};
    }

    const ChannelState& ch = channels[(size_t) v.channel];
    const auto index = (std::int64_t) position; // never negative; a signed conversion is one instruction
    const auto frac = (float) (position - (double) index);
    const float* const l = v.left + index;
    const float* const r = v.right + index;
    const float dampLeft = d * v.dampLeft + dInput * (l[0] + frac * (l[1] - l[0]));
    const float dampRight = d * v.dampRight + dInput * (r[0] + frac * (r[1] - r[0]));
    v.dampLeft = dampLeft;
    v.dampRight = dampRight;

    float yLeft = dampLeft, yRight = dampRight;
    v.fadeIn = std::min (1.0f, v.fadeIn + fadeStep);
    const float weight = envelope * v.gain * v.fadeIn * ch.volume * ch.expression;
    // Past the window its low-pass state is never read again (the position only moves on).
    if (position < v.impactEnd)
    {
        const float m = windowAt (v, position) * impactNow;
        yLeft = shapeImpact (dampLeft, v.impactLeft, m);
        yRight = shapeImpact (dampRight, v.impactRight, m);
    }
    const StereoSample result { yLeft * weight * v.placeLeft, yRight * weight * v.placeRight };

    double step = (double) ch.bend * v.increment;
    if (v.vibratoTarget + v.vibrato != 0.0f) // both are 0 or more
    {
        v.vibrato = s * v.vibrato + sInput * v.vibratoTarget;
        shapedVibrato = shapedVibrato || v.vibratoTarget + v.vibrato != 0.0f;
        step = (double) ((1.0f + v.vibrato * lfo) * ch.bend) * v.increment;
    }
    const float factor = v.releasing ? v.releaseCoefficient : decay;
    v.position = position + step;
    v.envelope = envelope * factor;

    // Once the fade-in is exactly 1 its product drops out of the weight, and the plain path
    // takes over.
    if (v.fadeIn >= 1.0f)
    {
        v.plainUntil = v.lastReadable;
        v.plainVibrato = v.vibratoTarget + v.vibrato != 0.0f;
        v.plainStep = (double) ch.bend * v.increment;
        v.plainBend = ch.bend;
        v.plainGain = v.gain * ch.volume * ch.expression;
        v.plainFactor = factor;
    }
    return result;
}

void Engine::renderVoices (float& left, float& right)
{
#if JUCE_USE_SSE_INTRINSICS
    // Left and right in the low two lanes: the same float operations, one instruction for both.
    __m128 out = _mm_setr_ps (tail[0][(size_t) tailPosition], tail[1][(size_t) tailPosition], 0.0f, 0.0f);
    const __m128 dLanes = _mm_set1_ps (dampingLowPass);
    const __m128 dInputLanes = _mm_set1_ps (dampingInputGain);
#else
    float outLeft = tail[0][(size_t) tailPosition];
    float outRight = tail[1][(size_t) tailPosition];
    const float d = dampingLowPass;
    const float dInput = dampingInputGain;
#endif
    tail[0][(size_t) tailPosition] = 0.0f;
    tail[1][(size_t) tailPosition] = 0.0f;
    tailPosition = (tailPosition + 1) & (tailLength - 1);
    if (tailSamplesLeft > 0)
        --tailSamplesLeft;

    if (impact.stepsLeft > 0)
    {
        if (--impact.stepsLeft == 0)
            impact.current = impact.target;
        else
            impact.current += impact.step;
    }
    const float impactNow = impact.current;

    // The shared oscillator is only evaluated when some voice may have vibrato to apply it to
    // (a voice without vibrato multiplies it by 0). Evaluated before the loop: a call inside it
    // would push the running sums out of registers.
    const float lfo = vibratoWanted ? vibratoDepth * (float) std::sin (vibratoPhase) : 0.0f;
    bool vibratoLeft = false;
    vibratoPhase += vibratoPhaseStep;
    if (vibratoPhase > twoPi)
        vibratoPhase -= twoPi;

    // Locals, so the stores into the voices do not force reloads of the engine's coefficients.
    const float s = vibratoSmoothing;
    const float sInput = 1.0f - s;

    const int used = slots; // renderShaped() frees voices but never moves slots
    for (int i = 0; i < used; ++i)
    {
        Voice& v = voices[(size_t) i];
        const double position = v.position;
        const float envelope = v.envelope;
        if (position < v.plainUntil && envelope >= silentEnvelope)
        {
            // renderShaped()'s arithmetic with the cached controllers and without the fade-in.
            const auto index = (std::int64_t) position;
            const auto frac = (float) (position - (double) index);
            const float* const l = v.left + index;
            const float* const r = v.right + index;
            const float weight = envelope * v.plainGain;
#if JUCE_USE_SSE_INTRINSICS
            // Sixty-four voices read 128 streams, more than the hardware prefetcher follows.
            _mm_prefetch (reinterpret_cast<const char*> (l + prefetchDistance), _MM_HINT_T1);
            _mm_prefetch (reinterpret_cast<const char*> (r + prefetchDistance), _MM_HINT_T1);
            const __m128 x0 = _mm_unpacklo_ps (_mm_load_ss (l), _mm_load_ss (r));
            const __m128 x1 = _mm_unpacklo_ps (_mm_load_ss (l + 1), _mm_load_ss (r + 1));
            const __m128 x = _mm_add_ps (x0, _mm_mul_ps (_mm_set1_ps (frac), _mm_sub_ps (x1, x0)));
            static_assert (offsetof (Voice, dampRight) == offsetof (Voice, dampLeft) + sizeof (float));
            auto* const state = reinterpret_cast<__m64*> (&v.dampLeft);
            const __m128 damped = _mm_add_ps (_mm_mul_ps (dLanes, _mm_loadl_pi (_mm_setzero_ps(), state)),
                                              _mm_mul_ps (dInputLanes, x));
            _mm_storel_pi (state, damped);
            __m128 y = damped;
            if (position < v.impactEnd)
            {
                const float m = windowAt (v, position) * impactNow;
                y = _mm_setr_ps (
                    shapeImpact (_mm_cvtss_f32 (damped), v.impactLeft, m),
                    shapeImpact (_mm_cvtss_f32 (_mm_shuffle_ps (damped, damped, _MM_SHUFFLE (1, 1, 1, 1))),
                                 v.impactRight, m),
                    0.0f, 0.0f);
            }
            static_assert (offsetof (Voice, placeRight) == offsetof (Voice, placeLeft) + sizeof (float));
            const __m128 place =
                _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (&v.placeLeft));
            out = _mm_add_ps (out, _mm_mul_ps (y, _mm_mul_ps (place, _mm_set1_ps (weight))));
#else
            const float dampLeft = d * v.dampLeft + dInput * (l[0] + frac * (l[1] - l[0]));
            const float dampRight = d * v.dampRight + dInput * (r[0] + frac * (r[1] - r[0]));
            v.dampLeft = dampLeft;
            v.dampRight = dampRight;
            float yLeft = dampLeft, yRight = dampRight;
            if (position < v.impactEnd)
            {
                const float m = windowAt (v, position) * impactNow;
                yLeft = shapeImpact (dampLeft, v.impactLeft, m);
                yRight = shapeImpact (dampRight, v.impactRight, m);
            }
            outLeft += yLeft * weight * v.placeLeft;
            outRight += yRight * weight * v.placeRight;
#endif

            double step = v.plainStep;
            if (v.plainVibrato)
            {
                // Once both are 0 this gives exactly the plain step, so no re-check is needed; the
                // oscillator then stays on (harmless) until the next call clears the cache.
                v.vibrato = s * v.vibrato + sInput * v.vibratoTarget;
                vibratoLeft = true;
                step = (double) ((1.0f + v.vibrato * lfo) * v.plainBend) * v.increment;
            }
            v.position = position + step;
            v.envelope = envelope * v.plainFactor;
            continue;
        }

        const auto y = renderShaped (v, impactNow, lfo);
#if JUCE_USE_SSE_INTRINSICS
        out = _mm_add_ps (out, _mm_setr_ps (y.left, y.right, 0.0f, 0.0f));
#else
        outLeft += y.left;
        outRight += y.right;
#endif
    }

    // Only calls between ticks raise a vibrato target; they set vibratoWanted themselves.
    vibratoWanted = vibratoLeft || shapedVibrato;
    shapedVibrato = false;

    while (slots > 0 && voices[(size_t) slots - 1].recording == nullptr)
        --slots;

    if (padLevelsDecaying)
    {
        padLevelsDecaying = false;
        for (auto& level : padLevels)
        {
            const float value = level.load (std::memory_order_relaxed);
            if (value > 0.0f)
            {
                level.store (value * padLevelDecay, std::memory_order_relaxed);
                padLevelsDecaying = true;
            }
        }
    }

#if JUCE_USE_SSE_INTRINSICS
    left = _mm_cvtss_f32 (out);
    right = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    left = outLeft;
    right = outRight;
#endif
}

void Engine::retire (Voice& v)
{
    if (!isBusy (v))
        return;

    const ChannelState& ch = channels[(size_t) v.channel];
    const float impactNow = impact.current;
    const float envelopeFactor = v.releasing ? v.releaseCoefficient : dampingDecay;
    const float channelGain = v.gain * v.fadeIn * ch.volume * ch.expression;
    for (int i = 0; i < tailLength; ++i)
    {
        if (v.position >= v.lastReadable)
            break;
        const auto slot = (size_t) ((tailPosition + i) & (tailLength - 1));
        const float fade = 1.0f - (float) i / (float) tailLength;
        const float weight = v.envelope * channelGain * fade;
        const auto y = readVoice (v, impactNow);
        tail[0][slot] += y.left * weight * v.placeLeft;
        tail[1][slot] += y.right * weight * v.placeRight;
        v.position += (double) ch.bend * v.increment;
        v.envelope *= envelopeFactor;
    }
    tailSamplesLeft = tailLength;
    freeVoice (v);
}

void Engine::freeVoice (Voice& voice)
{
    voice = Voice {};
}

void Engine::dropPlainState() noexcept
{
    vibratoWanted = true;
    for (auto& v : voices)
        v.plainUntil = 0.0;
}

void Engine::resetChannel (int channelIndex)
{
    channels[(size_t) channelIndex] = ChannelState {};
    keyPressure[(size_t) channelIndex].fill (0.0f);
}

float Engine::vibratoTargetOf (const Voice& v) const
{
    const auto& ch = channels[(size_t) v.channel];
    const float keyAmount = keyPressure[(size_t) v.channel][(size_t) std::clamp (v.keyNote, 0, 127)];
    return std::clamp (ch.modulation * 0.75f + ch.pressure + keyAmount, 0.0f, 1.0f);
}

void Engine::refreshVibratoTargets (int channelIndex)
{
    for (auto& v : voices)
        if (isBusy (v) && v.channel == channelIndex)
            v.vibratoTarget = vibratoTargetOf (v);
}

void Engine::stop()
{
    dropPlainState();
    for (auto& v : voices)
        freeVoice (v);
    slots = 0;
    for (int c = 0; c < midiChannels; ++c)
        resetChannel (c);
    for (auto& channel : tail)
        channel.fill (0.0f);
    tailPosition = 0;
    tailSamplesLeft = 0;
    vibratoPhase = 0.0;
    cavity.stop();
    sympathy.stop();
    for (int p = 0; p < padCount; ++p)
    {
        padLevels[(size_t) p].store (0.0f);
        padNotes[(size_t) p].store (current.notes[(size_t) p] + current.transpose);
    }
}

int Engine::padForNote (int key) const
{
    if (current.mapping == 1)
        return (key >= current.baseKey && key < current.baseKey + padCount) ? key - current.baseKey : -1;

    for (int p = 0; p < padCount; ++p)
        if (current.notes[(size_t) p] + current.transpose == key)
            return p;
    return -1;
}

void Engine::handle (const juce::MidiMessage& message)
{
    dropPlainState();
    const int channel = clampChannel (message.getChannel());
    const auto channelIndex = (size_t) (channel - 1);
    auto& state = channels[channelIndex];

    if (message.isNoteOn (false))
    {
        const int key = message.getNoteNumber();
        const int pad = padForNote (key);
        if (pad >= 0)
            strikePad (pad, message.getFloatVelocity() * current.strike, channel, key, tunedNote, noHarmony);
    }
    else if (message.isNoteOff (true))
    {
        releaseNote (message.getNoteNumber(), channel);
    }
    else if (message.isPitchWheel())
    {
        state.bend = (float) std::pow (2.0, (message.getPitchWheelValue() - 8192) / 49152.0);
    }
    else if (message.isChannelPressure())
    {
        state.pressure = (float) message.getChannelPressureValue() / 127.0f;
        refreshVibratoTargets ((int) channelIndex);
    }
    else if (message.isAftertouch())
    {
        keyPressure[channelIndex][(size_t) (message.getNoteNumber() & 127)] =
            (float) message.getAfterTouchValue() / 127.0f;
        refreshVibratoTargets ((int) channelIndex);
    }
    else if (message.isAllSoundOff())
    {
        for (auto& v : voices)
            if (isBusy (v) && v.channel == (int) channelIndex)
                retire (v);
        cavity.quieten();
        sympathy.quieten();
    }
    else if (message.isAllNotesOff())
    {
        for (auto& v : voices)
            if (isBusy (v) && v.channel == (int) channelIndex && !v.releasing)
                release (v, -1.0f);
    }
    else if (message.isController())
    {
        const float value = (float) message.getControllerValue() / 127.0f;
        switch (message.getControllerNumber())
        {
            case 1:
                state.modulation = value;
                refreshVibratoTargets ((int) channelIndex);
                break;
            case 7:
                state.volume = value;
                break;
            case 11:
                state.expression = value;
                break;
            case 64:
                state.sustain = message.getControllerValue() >= 64;
                if (!state.sustain && !current.letRing)
                    releaseUnheld ((int) channelIndex);
                break;
            case 121:
                resetChannel ((int) channelIndex);
                refreshVibratoTargets ((int) channelIndex);
                if (!current.letRing)
                    releaseUnheld ((int) channelIndex);
                break;
            default:
                break;
        }
    }
}

float Engine::padLevel (int pad) const
{
    return pad >= 0 && pad < padCount ? padLevels[(size_t) pad].load (std::memory_order_relaxed) : 0.0f;
}

int Engine::padNote (int pad) const
{
    return pad >= 0 && pad < padCount ? padNotes[(size_t) pad].load (std::memory_order_relaxed) : 0;
}
} // namespace handpan
