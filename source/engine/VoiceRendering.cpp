// The engine's voices as they sound: reading a take through its tiers, the plain path that runs a
// voice through a whole run of samples, the shaped path for fades, stalls and gliding controllers,
// and the retiring fade into the tail.

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <type_traits>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace handpan
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float silentEnvelope = 0.00001f;
constexpr float vibratoDepth = 0.0202f;
constexpr int stallSamples = 256; // length of the fades around frames not yet decoded (5 ms)
constexpr float stallStep = 1.0f / (float) stallSamples;
constexpr float factorSettled = 5.0e-5f; // beyond the few hundred steps of rounding where the glide may stall

// How far past its position, in frames of the take, the reader's window reaches in the coarsest
// tier a take may have.
constexpr int windowAhead = (TakeReader::taps - TakeReader::before) << (Recording::maxTiers - 1);

/** Window of the impact shaping at a read position, from the take's onset and
    1 / (90 ms in the take's samples). */
forcedinline float windowAt (double position, double onset, double scale) noexcept
{
    const auto a = (float) std::clamp ((position - onset) * scale, 0.0, 1.0);
    return (1.0f - a) * (1.0f - a) * (1.0f + 2.0f * a);
}

float windowAt (const Engine::Voice& voice, double position) noexcept
{
    return windowAt (position, voice.impactOnset, voice.impactScale);
}

// Each sample of a run's mix has eight lanes: the even ones add up to the left channel, the odd
// ones to the right, so that the wide read's products are summed once for all voices.
constexpr int mixStride = 8;

/** What a plain voice keeps in registers while it runs, and its step from sample to sample. */
struct PlainRun
{
    const std::int16_t* frames = nullptr;
    float scale = 1.0f;
    double tierStep = 1.0, tierBase = 0.0;
    float weightGain = 0.0f, factor = 1.0f;
    double plainStep = 0.0, increment = 1.0;
    bool vibrato = false;
    float smoothing = 0.0f, vibratoInput = 0.0f, bend = 1.0f;
    const float* lfo = nullptr;

    double position = 0.0;
    float envelope = 0.0f;
    float vibratoAmount = 0.0f;

    forcedinline void advance (int n) noexcept
    {
        double step = plainStep;
        if (vibrato)
        {
            // Once both are 0 this gives exactly the plain step, so no re-check is needed.
            vibratoAmount = smoothing * vibratoAmount + vibratoInput;
            step = (double) ((1.0f + vibratoAmount * lfo[n]) * bend) * increment;
        }
        position += step;
        envelope *= factor;
    }
};

#if JUCE_USE_SSE_INTRINSICS
/** Adds the low two lanes (left, right) to a sample of the mix. */
forcedinline void addPair (float* mix, __m128 y) noexcept
{
    auto* const pair = reinterpret_cast<__m64*> (mix);
    _mm_storel_pi (pair, _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), pair), y));
}
#endif

#if HANDPAN_READER_WIDE
/** One plain voice's samples on the wide path: its position in fixed point within the tier, the
    damping's state in the read's eight lanes, the envelope in every lane. */
struct WideSamples
{
    static constexpr int phaseShift = 32 - 6; ///< the position's bits above it are frames and phase
    static_assert (TakeReader::phases == 64, "six bits of phase");

    const std::int16_t* frames = nullptr;
    std::int64_t position = 0;
    __m256 state, envelope, placeWeight, low, factor;
    __m256 impact, impactLow, impactInput; ///< the impact shaping's low-pass, in lanes like the state

    HANDPAN_WIDE_TARGET float envelopeNow() const noexcept { return _mm256_cvtss_f32 (envelope); }

    /** Adds the sample at the position into a sample of the mix and steps on. */
    HANDPAN_WIDE_TARGET void sample (float* slot, std::int64_t step) noexcept
    {
        add (slot, dampedRead(), step);
    }

    /** sample() with the impact shaping of the given amount: every lane of it is linear too. */
    HANDPAN_WIDE_TARGET void shapedSample (float* slot, std::int64_t step, float amount) noexcept
    {
        const __m256 damped = dampedRead();
        impact = _mm256_fmadd_ps (impactLow, impact, _mm256_mul_ps (impactInput, damped));
        __m256 y;
        if (amount < 0.0f)
        {
            const float g = std::max (amount + 1.0f, 0.0f);
            y = _mm256_mul_ps (damped, _mm256_set1_ps (g * g * g));
        }
        else
        {
            y = _mm256_fmadd_ps (_mm256_set1_ps (amount),
                                 _mm256_fnmadd_ps (_mm256_set1_ps (0.65f), impact, damped), damped);
        }
        add (slot, y, step);
    }

private:
    /** The read at the position, through the damping. */
    HANDPAN_WIDE_TARGET __m256 dampedRead() noexcept
    {
        const auto index = position >> 32;
        const auto phase = (int) ((position >> phaseShift) & (TakeReader::phases - 1));
        const auto fraction = (float) ((position >> (phaseShift - 16)) & 0xffff) * (1.0f / 65536.0f);
        state = _mm256_fmadd_ps (low, state, TakeReader::readWideTermsAt (frames, index, phase, fraction));
        return state;
    }

    /** Adds a shaped read into a sample of the mix with its weight, and steps on. */
    HANDPAN_WIDE_TARGET void add (float* slot, __m256 y, std::int64_t step) noexcept
    {
        _mm256_store_ps (slot,
                         _mm256_fmadd_ps (y, _mm256_mul_ps (placeWeight, envelope), _mm256_load_ps (slot)));
        position += step;
        envelope = _mm256_mul_ps (envelope, factor);
    }
};

/** What the impact shaping of a plain voice reads on the wide path. */
struct WideShaping
{
    double end = 0.0; ///< where its window reaches 0
    double onset = 0.0, scale = 0.0;
    float timbre = 0.0f;            ///< the channel's impact amount, added to the control's
    const float* amounts = nullptr; ///< the impact control, sample by sample
    float low = 0.0f, input = 1.0f; ///< its low-pass
    float* state = nullptr;         ///< the low-pass state, left and right
};

/** The plain voice from sample n up to `until` or count, shaped within its impact window: the
    damping, the impact shaping and the weights act on the read's eight unsummed lanes (all of
    it is linear), which go into the mix as they are. The position runs in fixed point within the
    tier, so that the reader's frame, phase and fraction are a few integer operations away.
    damped holds the damping's state in its low two lanes, before and after. Returns the sample
    where it stopped. */
HANDPAN_WIDE_TARGET inline int plainWide (Engine::Voice& v, PlainRun& run, const WideShaping& shaping, int n,
                                          int count, double until, float* mix, __m128& damped, __m128 place,
                                          float lowPass, float inputGain) noexcept
{
    constexpr double unit = 4294967296.0; // 2^32 steps of position per tier frame
    const auto toFixed = [&run, unit] (double position)
    { return (std::int64_t) ((position * run.tierStep - run.tierBase) * unit); };
    if (!(n < count && run.position < until && run.envelope >= silentEnvelope))
        return n; // nothing to render, nothing to round

    // The damping runs on the read's unscaled lanes, divided by its input gain, so that one
    // multiply-add is all it costs; the gain goes into the weight instead.
    const float inputScale = inputGain * run.scale;

    // Where this path stopped before and nothing moved the voice since, it goes on exactly.
    const bool resumes = v.wideTier == v.tier && v.wideLeftAt == run.position && v.wideInput == inputScale &&
                         v.wideLeftDamp[0] == v.dampLeft && v.wideLeftDamp[1] == v.dampRight &&
                         v.wideLeftImpact[0] == shaping.state[0] && v.wideLeftImpact[1] == shaping.state[1];
    const std::int64_t end = toFixed (until);
    std::int64_t position = resumes ? v.wideAt : toFixed (run.position);
    if (position >= end)
    {
        // Closer to the end than the fixed point tells: the voice is there.
        run.position = until;
        return n;
    }
    const std::int64_t plainStep = (std::int64_t) (run.plainStep * run.tierStep * unit);

    WideSamples w;
    const __m128 pairs = _mm_movelh_ps (damped, _mm_setzero_ps()); // the two lanes, then zeros
    w.state =
        resumes ? _mm256_load_ps (v.wideDamp)
                : _mm256_insertf128_ps (_mm256_setzero_ps(), _mm_div_ps (pairs, _mm_set1_ps (inputScale)), 0);
    const __m128 placePairs = _mm_movelh_ps (place, place);
    const __m256 placeLanes = _mm256_insertf128_ps (_mm256_castps128_ps256 (placePairs), placePairs, 1);
    w.placeWeight = _mm256_mul_ps (placeLanes, _mm256_set1_ps (run.weightGain * inputScale));
    w.low = _mm256_set1_ps (lowPass);
    w.factor = _mm256_set1_ps (run.factor);
    w.envelope = _mm256_set1_ps (run.envelope);
    w.frames = run.frames;
    w.position = position;
    const __m128 impactPairs = _mm_setr_ps (shaping.state[0], shaping.state[1], 0.0f, 0.0f);
    w.impact = resumes ? _mm256_load_ps (v.wideImpact)
                       : _mm256_insertf128_ps (_mm256_setzero_ps(),
                                               _mm_div_ps (impactPairs, _mm_set1_ps (inputScale)), 0);
    w.impactLow = _mm256_set1_ps (shaping.low);
    w.impactInput = _mm256_set1_ps (shaping.input);

    // The vibrato in locals: the stores into the mix could otherwise be the run's floats.
    const bool vibrato = run.vibrato;
    float vibratoAmount = run.vibratoAmount;
    const float smoothing = run.smoothing, vibratoInput = run.vibratoInput, bend = run.bend;
    const float* const lfo = run.lfo;
    const double stepUnits = run.increment * run.tierStep * unit;
    const auto stepAt = [&] (int sample, std::int64_t steady)
    {
        if (!vibrato)
            return steady;
        vibratoAmount = smoothing * vibratoAmount + vibratoInput;
        return (std::int64_t) ((double) ((1.0f + vibratoAmount * lfo[sample]) * bend) * stepUnits);
    };
    if (run.position < shaping.end)
    {
        const std::int64_t shapedEnd = std::min (end, toFixed (shaping.end));
        for (; n < count && w.position < shapedEnd && w.envelopeNow() >= silentEnvelope; ++n)
        {
            const double at = ((double) w.position / unit + run.tierBase) / run.tierStep;
            const float amount =
                windowAt (at, shaping.onset, shaping.scale) * (shaping.amounts[n] + shaping.timbre);
            w.shapedSample (mix + mixStride * n, stepAt (n, plainStep), amount);
        }
    }
    if (vibrato)
    {
        for (; n < count && w.position < end && w.envelopeNow() >= silentEnvelope; ++n)
            w.sample (mix + mixStride * n, stepAt (n, plainStep));
    }
    else
    {
        // A steady step reaches the end after a number of samples known at once.
        const auto toEnd =
            plainStep > 0 ? (end - w.position + plainStep - 1) / plainStep : (std::int64_t) count;
        const int stop = (int) std::min<std::int64_t> (count, n + toEnd);
        // And a steady envelope stays above silence for a number of samples known as well: those
        // need no check (two short of the count, for the rounding of the products).
        int unchecked = stop - n;
        if (run.factor < 1.0f)
        {
            const double audible =
                std::log ((double) silentEnvelope / w.envelopeNow()) / std::log ((double) run.factor);
            unchecked = (int) std::clamp (audible - 2.0, 0.0, (double) unchecked);
        }
        for (const int sure = n + unchecked; n < sure; ++n)
            w.sample (mix + mixStride * n, plainStep);
        for (; n < stop && w.envelopeNow() >= silentEnvelope; ++n)
            w.sample (mix + mixStride * n, plainStep);
    }
    run.vibratoAmount = vibratoAmount;
    position = w.position;
    const __m256 state = w.state;
    const __m256 envelope = w.envelope;
    run.position = ((double) position / unit + run.tierBase) / run.tierStep;
    run.envelope = _mm256_cvtss_f32 (envelope);
    const __m128 halves = _mm_add_ps (_mm256_castps256_ps128 (state), _mm256_extractf128_ps (state, 1));
    damped = _mm_mul_ps (_mm_add_ps (halves, _mm_movehl_ps (halves, halves)), _mm_set1_ps (inputScale));
    const __m128 impactHalves =
        _mm_add_ps (_mm256_castps256_ps128 (w.impact), _mm256_extractf128_ps (w.impact, 1));
    _mm_storel_pi (reinterpret_cast<__m64*> (shaping.state),
                   _mm_mul_ps (_mm_add_ps (impactHalves, _mm_movehl_ps (impactHalves, impactHalves)),
                               _mm_set1_ps (inputScale)));

    v.wideAt = position;
    v.wideTier = v.tier;
    v.wideLeftAt = run.position;
    v.wideInput = inputScale;
    _mm_storel_pi (reinterpret_cast<__m64*> (v.wideLeftDamp), damped);
    _mm256_store_ps (v.wideDamp, state);
    v.wideLeftImpact[0] = shaping.state[0];
    v.wideLeftImpact[1] = shaping.state[1];
    _mm256_store_ps (v.wideImpact, w.impact);
    return n;
}
#endif
} // namespace

void Engine::enterTier (Voice& v, int k) const noexcept
{
    const auto& tier = v.recording->tier (k);
    v.tier = k;
    v.frames = tier.frames;
    v.tierStep = std::ldexp (1.0, -tier.shift);
    v.tierBase = (double) (tier.from >> tier.shift);
    v.tierUntil =
        k + 1 < v.recording->tierCount() ? (double) tier.until : std::numeric_limits<double>::infinity();
}

void Engine::followTiers (Voice& v) const noexcept
{
    while (v.position >= v.tierUntil)
        enterTier (v, v.tier + 1);
}

forcedinline TakeReader::Stereo Engine::readTake (const Voice& v, double position) noexcept
{
    // The first tier reads the position itself (its step is 1 and its base 0).
    const double local = position * v.tierStep - v.tierBase;
    const auto index = (std::int64_t) local; // never negative; a signed conversion is one instruction
    const auto frac = (float) (local - (double) index);
    return TakeReader::read (v.frames, index, frac, v.scale);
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
    const float d = dampingLowPass;
    const float dInput = dampingInputGain;

    followTiers (v);
    const auto x = readTake (v, v.position);
    v.dampLeft = d * v.dampLeft + dInput * x.left;
    v.dampRight = d * v.dampRight + dInput * x.right;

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

    // Frames not yet decoded: fade out over the margin that is, hold still, and fade back in once
    // they are there, so that a late decoder leaves a gap but never a click.
    if (position >= v.readableUntil)
        refreshReadable (v);
    if (position >= v.readableUntil)
    {
        if (!v.stalled)
        {
            v.stalled = true;
            stallCount.fetch_add (1, std::memory_order_relaxed);
        }
        v.stallGain = std::max (0.0f, v.stallGain - stallStep);
        if (v.stallGain <= 0.0f)
            return {};
    }
    else if (v.stalled)
    {
        v.stallGain = std::min (1.0f, v.stallGain + stallStep);
        v.stalled = v.stallGain < 1.0f;
    }

    const ChannelControls::Heard& ch = controls.heard (v.channel);
    followTiers (v);
    const auto x = readTake (v, position);
    const float dampLeft = d * v.dampLeft + dInput * x.left;
    const float dampRight = d * v.dampRight + dInput * x.right;
    v.dampLeft = dampLeft;
    v.dampRight = dampRight;

    float yLeft = dampLeft, yRight = dampRight;
    v.fadeIn = std::min (1.0f, v.fadeIn + fadeStep);
    const float weight = envelope * v.gain * v.fadeIn * v.stallGain * ch.gain;
    // Past the window its low-pass state is never read again (the position only moves on).
    if (position < v.impactEnd)
    {
        const float m = windowAt (v, position) * (impactNow + ch.timbre);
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
    // The envelope's factor glides to the one asked for, so that a release bends the decay
    // instead of breaking it.
    const float wanted = v.releasing ? v.releaseCoefficient : decay;
    float factor = v.envelopeFactor;
    if (factor != wanted)
    {
        factor = wanted + factorGlide * (factor - wanted);
        if (std::abs (factor - wanted) < factorSettled)
            factor = wanted;
        v.envelopeFactor = factor;
    }
    v.position = position + step;
    v.envelope = envelope * factor;

    // Once the fade-in is exactly 1 its product drops out of the weight, and the plain path
    // takes over, unless a controller or the envelope's factor is still on its way.
    if (v.fadeIn >= 1.0f && !v.stalled && factor == wanted && !controls.isMoving (v.channel))
    {
        v.plainUntil = v.readableUntil;
        v.plainVibrato = v.vibratoTarget + v.vibrato != 0.0f;
        v.plainStep = (double) ch.bend * v.increment;
        v.plainBend = ch.bend;
        v.plainGain = v.gain * ch.gain;
        v.plainFactor = factor;
        v.plainTimbre = ch.timbre;
    }
    return result;
}

void Engine::render (float* left, float* right, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (runLength, numSamples - done);
        float* const l = left + done;
        float* const r = right + done;
        // Nothing sounds, nothing fades out of the tail and no meter moves: only the controllers'
        // glides and the shared oscillator's phase go on.
        if (slots == 0 && tailSamplesLeft == 0 && !padLevelsDecaying && impact.stepsLeft == 0)
        {
            std::fill (l, l + count, 0.0f);
            std::fill (r, r + count, 0.0f);
            for (int i = 0; i < count; ++i)
            {
                controls.advance();
                vibratoPhase += vibratoPhaseStep;
                if (vibratoPhase > twoPi)
                    vibratoPhase -= twoPi;
            }
        }
        else
        {
            renderVoices (l, r, count);
        }
        if (body == Body::sounding)
            for (int i = 0; i < count; ++i)
            {
                cavity.addTo (l[i], r[i]);
                sympathy.addTo (l[i], r[i]);
            }
        done += count;
    }
}

void Engine::renderVoices (float* left, float* right, int count)
{
#if HANDPAN_READER_WIDE
    if (wideReads)
    {
        renderVoicesWide (left, right, count);
        return;
    }
#endif
    renderVoicesWith<false> (left, right, count);
}

#if HANDPAN_READER_WIDE
// flatten: the loops and the wide read inlined into this one function built for AVX2.
HANDPAN_WIDE_TARGET __attribute__ ((flatten)) void Engine::renderVoicesWide (float* left, float* right,
                                                                             int count)
{
    renderVoicesWith<true> (left, right, count);
}
#endif

template <bool wide>
void Engine::renderVoicesWith (float* left, float* right, int count)
{
    alignas (32) float mix[mixStride * runLength];
    float impactNow[runLength];
    float lfo[runLength];

    // Per sample: what the tail still holds, the impact ramp and the shared oscillator, which is
    // only evaluated when some voice may have vibrato to apply it to.
    const bool vibratoOn = vibratoWanted;
    for (int i = 0; i < count; ++i)
    {
        float* const lanes = mix + mixStride * i;
        std::fill (lanes, lanes + mixStride, 0.0f);
        lanes[0] = tail[0][(size_t) tailPosition];
        lanes[1] = tail[1][(size_t) tailPosition];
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
        impactNow[i] = impact.current;

        lfo[i] = vibratoOn ? vibratoDepth * (float) std::sin (vibratoPhase) : 0.0f;
        vibratoPhase += vibratoPhaseStep;
        if (vibratoPhase > twoPi)
            vibratoPhase -= twoPi;
    }

    // Every plain voice through the run at once; a voice that leaves the plain path (a fade, a
    // stall, its end) goes on sample by sample from where it left.
    std::array<int, maxVoices> shapedFrom;
    bool anyShaped = false;
    const int used = slots; // renderShaped() frees voices but never moves slots
    for (int i = 0; i < used; ++i)
    {
        Voice& v = voices[(size_t) i];
        shapedFrom[(size_t) i] =
            v.recording == nullptr ? count : renderPlain<wide> (v, mix, 0, count, impactNow, lfo);
        anyShaped = anyShaped || shapedFrom[(size_t) i] < count;
    }

    // The shaped voices hear the controllers as they glide, sample by sample, until they turn
    // plain again.
    for (int n = 0; n < count; ++n)
    {
        controls.advance();
        if (!anyShaped)
            continue;
        for (int i = 0; i < used; ++i)
            if (shapedFrom[(size_t) i] == n)
            {
                Voice& v = voices[(size_t) i];
                const auto y = renderShaped (v, impactNow[n], lfo[n]);
                mix[mixStride * n] += y.left;
                mix[mixStride * n + 1] += y.right;
                shapedFrom[(size_t) i] =
                    v.plainUntil > 0.0 ? renderPlain<wide> (v, mix, n + 1, count, impactNow, lfo) : n + 1;
            }
    }

    // Only calls between runs raise a vibrato target; they set vibratoWanted themselves.
    bool vibratoLeft = false;
    for (int i = 0; i < used; ++i)
        vibratoLeft = vibratoLeft || (voices[(size_t) i].plainVibrato && voices[(size_t) i].plainUntil > 0.0);
    vibratoWanted = vibratoLeft || shapedVibrato;
    shapedVibrato = false;

    while (slots > 0 && voices[(size_t) slots - 1].recording == nullptr)
        --slots;

    if (padLevelsDecaying)
    {
        padLevelsDecaying = false;
        for (auto& level : padLevels)
        {
            float value = level.load (std::memory_order_relaxed);
            if (value > 0.0f)
            {
                for (int n = 0; n < count; ++n)
                    value *= padLevelDecay;
                level.store (value, std::memory_order_relaxed);
                padLevelsDecaying = padLevelsDecaying || value > 0.0f;
            }
        }
    }

    for (int n = 0; n < count; ++n)
    {
        const float* const lanes = mix + mixStride * n;
        left[n] = (lanes[0] + lanes[4]) + (lanes[2] + lanes[6]);
        right[n] = (lanes[1] + lanes[5]) + (lanes[3] + lanes[7]);
    }
}

template <bool wide>
int Engine::renderPlain (Voice& v, float* mix, int first, int count, const float* impactNow, const float* lfo)
{
    int n = first;
    while (n < count)
    {
        if (!(v.position < v.plainUntil) && v.plainUntil > 0.0 && v.position < v.lastReadable)
        {
            // Only the decoded frames ran out: move on with them here, so that when the decoder
            // happens to be is never heard (renderShaped() rounds a little differently).
            refreshReadable (v);
            v.plainUntil = v.position < v.readableUntil ? v.readableUntil : 0.0;
        }
        if (!(v.position < v.plainUntil))
            return n;
        followTiers (v);

        // Until the next tier, the end of the decoded frames or the end of the sound, with the
        // voice's state in locals: the stores into the mix could otherwise be any of its floats.
        const double limit = std::min (v.plainUntil, v.tierUntil);
        PlainRun run;
        run.frames = v.frames;
        run.scale = v.scale;
        run.tierStep = v.tierStep;
        run.tierBase = v.tierBase;
        run.weightGain = v.plainGain;
        run.factor = v.plainFactor;
        run.plainStep = v.plainStep;
        run.vibrato = v.plainVibrato;
        run.smoothing = vibratoSmoothing;
        run.vibratoInput = (1.0f - vibratoSmoothing) * v.vibratoTarget;
        run.bend = v.plainBend;
        run.increment = v.increment;
        run.lfo = lfo;
        run.position = v.position;
        run.envelope = v.envelope;
        run.vibratoAmount = v.vibrato;
        const double impactOnset = v.impactOnset;
        const double impactScale = v.impactScale;
        const float timbre = v.plainTimbre;
        float impactLeft = v.impactLeft, impactRight = v.impactRight;
#if JUCE_USE_SSE_INTRINSICS
        static_assert (offsetof (Voice, dampRight) == offsetof (Voice, dampLeft) + sizeof (float));
        static_assert (offsetof (Voice, placeRight) == offsetof (Voice, placeLeft) + sizeof (float));
        auto* const dampState = reinterpret_cast<__m64*> (&v.dampLeft);
        __m128 damped = _mm_loadl_pi (_mm_setzero_ps(), dampState);
        const __m128 place = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (&v.placeLeft));
        const __m128 dLanes = _mm_set1_ps (dampingLowPass);
        const __m128 dInputLanes = _mm_set1_ps (dampingInputGain);
#else
        const float d = dampingLowPass;
        const float dInput = dampingInputGain;
        float dampLeft = v.dampLeft, dampRight = v.dampRight;
#endif
        // Samples up to `until`, with the impact shaping or (past its window) without it.
        const auto samples = [&] (auto shaping, double until)
        {
            constexpr bool shapes = decltype (shaping)::value;
            for (; n < count && run.position < until && run.envelope >= silentEnvelope; ++n)
            {
                const double local = run.position * run.tierStep - run.tierBase;
                const auto index = (std::int64_t) local;
                const auto frac = (float) (local - (double) index);
                const float weight = run.envelope * run.weightGain;
                float m = 0.0f;
                if constexpr (shapes)
                    m = windowAt (run.position, impactOnset, impactScale) * (impactNow[n] + timbre);
#if JUCE_USE_SSE_INTRINSICS
                __m128 x;
#if HANDPAN_READER_WIDE
                if constexpr (wide)
                    x = TakeReader::readWideLanes (run.frames, index, frac, run.scale);
                else
#endif
                    x = TakeReader::readLanes (run.frames, index, frac, run.scale);
                // Only the first two lanes carry values; the others are never read.
                damped = _mm_add_ps (_mm_mul_ps (dLanes, damped), _mm_mul_ps (dInputLanes, x));
                __m128 y = damped;
                if constexpr (shapes)
                    y = _mm_setr_ps (shapeImpact (_mm_cvtss_f32 (damped), impactLeft, m),
                                     shapeImpact (_mm_cvtss_f32 (_mm_shuffle_ps (damped, damped,
                                                                                 _MM_SHUFFLE (1, 1, 1, 1))),
                                                  impactRight, m),
                                     0.0f, 0.0f);
                addPair (mix + mixStride * n, _mm_mul_ps (y, _mm_mul_ps (place, _mm_set1_ps (weight))));
#else
                const auto x = TakeReader::read (run.frames, index, frac, run.scale);
                dampLeft = d * dampLeft + dInput * x.left;
                dampRight = d * dampRight + dInput * x.right;
                float yLeft = dampLeft, yRight = dampRight;
                if constexpr (shapes)
                {
                    yLeft = shapeImpact (dampLeft, impactLeft, m);
                    yRight = shapeImpact (dampRight, impactRight, m);
                }
                mix[mixStride * n] += yLeft * weight * v.placeLeft;
                mix[mixStride * n + 1] += yRight * weight * v.placeRight;
#endif
                run.advance (n);
            }
        };
#if HANDPAN_READER_WIDE
        if constexpr (wide)
        {
            float impactState[2] = { impactLeft, impactRight };
            const WideShaping shaping { v.impactEnd, impactOnset,   impactScale,     timbre,
                                        impactNow,   impactLowPass, impactInputGain, impactState };
            n = plainWide (v, run, shaping, n, count, limit, mix, damped, place, dampingLowPass,
                           dampingInputGain);
            impactLeft = impactState[0];
            impactRight = impactState[1];
        }
        else
#endif
        {
            samples (std::true_type {}, std::min (limit, v.impactEnd));
            samples (std::false_type {}, limit);
        }

        v.position = run.position;
        v.envelope = run.envelope;
        v.vibrato = run.vibratoAmount;
        v.impactLeft = impactLeft;
        v.impactRight = impactRight;
#if JUCE_USE_SSE_INTRINSICS
        _mm_storel_pi (dampState, damped);
#else
        v.dampLeft = dampLeft;
        v.dampRight = dampRight;
#endif
        if (!(run.envelope >= silentEnvelope))
            return n; // renderShaped() frees it
    }
    return count;
}

void Engine::retire (Voice& v)
{
    if (v.recording == nullptr)
        return;

    const ChannelControls::Heard& ch = controls.heard (v.channel);
    const float impactNow = impact.current + ch.timbre;
    const float envelopeFactor = v.envelopeFactor;
    const float channelGain = v.gain * v.fadeIn * v.stallGain * ch.gain;
    refreshReadable (v);
    for (int i = 0; i < tailLength; ++i)
    {
        if (v.position >= v.lastReadable || v.position >= v.readableUntil)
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

void Engine::refreshReadable (Voice& v)
{
    const Recording& take = *v.recording;
    for (;;)
    {
        const int readable = take.readableFrames();
        if (readable >= take.length)
        {
            v.readableUntil = v.lastReadable;
            return;
        }
        // The reader's window reaches past the position, and a fade-out of stallSamples more must
        // still find frames (with room for bend and vibrato).
        const double step = std::max (v.increment * (double) controls.heard (v.channel).bend, 0.0);
        const double margin = (double) stallSamples * step * 1.25 + 2.0;
        v.readableUntil = (double) (readable - windowAhead) - margin;
        if (!waitsForDecoding || v.position < v.readableUntil)
            return;
        bank.want (take);
        if (!bank.decodeHere (take))
            std::this_thread::yield();
    }
}
} // namespace handpan
