/*
 * Turns MIDI messages and direct strike calls into voices that play recorded takes. A strike
 * chooses a take, makes sure its attack is decoded, and reaches startVoice(), which claims a slot,
 * fixes pitch and gain and excites the cavity and the sympathetic fields. Key-ups, pedals, chord
 * changes and new tunings then act on the same voice array by its held and releasing flags, each
 * fade carrying its own coefficient. Values derived from the sample rate are set in prepare(),
 * those derived from the settings in applySettings(), so a change to either must pass through
 * these. The takes chosen last and the random state are shared by successive strikes and outlive
 * stop().
 */
#include "engine/Engine.h"

#include "core/ChordShape.h"
#include "engine/FieldPlacement.h"
#include "engine/TakeChoice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <thread>

namespace handpan
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float ln1000 = 6.907755f; // exp(-ln1000 / n) falls by 60 dB in n samples
constexpr double vibratoRateHz = 5.2;
// Time constant, not total length: at 48 kHz the coefficient is exp(-1/96), about 0.9896 per
// sample.
constexpr double factorGlideSeconds = 0.002;

// The recording pointer alone marks a slot as taken, so resetting a voice to its defaults is
// enough to free it.
bool isBusy (const Engine::Voice& voice) noexcept
{
    return voice.recording != nullptr;
}

// JUCE reports channel 0 for messages without a channel; clamping to 1 keeps the "channel - 1"
// indices in range.
int clampChannel (int channel) noexcept
{
    return std::clamp (channel, 1, Engine::midiChannels);
}
} // namespace

Engine::TechniqueTakes Engine::TechniqueTakes::on (const std::vector<Recording>& takes, Technique wanted)
{
    // A field without takes of the technique plays its plain tones; a bank of no plain tones,
    // everything it has. Indices are bytes: a field holds fewer than 256 takes in all.
    TechniqueTakes found;
    // Only a pointer is kept, so the vector must outlive the result.
    found.all = &takes;
    const int indexable = std::min ((int) takes.size(), 256);
    for (const auto technique : { wanted, Technique::tone })
    {
        // Takes beyond the capacity are left out. When the plain tone is the wanted technique, the
        // second pass merely repeats an empty search.
        for (int i = 0; i < indexable && found.count < capacity; ++i)
            if (takes[(size_t) i].technique == technique)
                found.indices[(size_t) found.count++] = (std::uint8_t) i;
        if (found.count > 0)
            return found;
    }
    // Positions and indices coincide here, so the table stays unused and the count may exceed its
    // capacity.
    found.everyTake = true;
    found.count = (int) takes.size();
    return found;
}

// Translates an index in the field's full list to a position among the chosen takes: with indices
// 2, 5, 7, take 5 gives 1 and take 3 gives -1. That happens when the last strike used another
// technique; a negative index, meaning no earlier take, passes through.
int Engine::TechniqueTakes::positionOf (int index) const noexcept
{
    if (everyTake || index < 0)
        return index;
    for (int position = 0; position < count; ++position)
        if (indices[(size_t) position] == index)
            return position;
    return -1;
}

Engine::Engine (const SampleBank& sampleBank) : bank (sampleBank)
{
    lastTake.fill (-1);
    keySwitched.fill (-1);
    for (auto& level : padLevels)
        level.store (0.0f);
    for (auto& note : padNotes)
        note.store (0);

    // Until prepare() the engine runs at its default 48 kHz; pad level and vibrato smoothing keep
    // their initial 0.999.
    impactLowPass = (float) std::exp (-twoPi * 700.0 / rate);
    // One minus the pole gives the one-pole low-pass unity gain for a constant input.
    impactInputGain = 1.0f - impactLowPass;
    // The fade-in lasts 0.7 ms: 33.6 samples at 48 kHz, so a step of about 0.0298.
    fadeInStep = (float) (1.0 / (rate * 0.0007));
    factorGlide = (float) std::exp (-1.0 / (factorGlideSeconds * rate));
    vibratoPhaseStep = twoPi * vibratoRateHz / rate;
    recomputeCoefficients();
}

// Per-sample factor that falls by 60 dB in the given time: 25 ms at 48 kHz is 1200 samples, so
// exp(-6.907755 / 1200), about 0.99426. The time must be above zero, which both callers ensure; a
// negative one would make the voice grow.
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
    // Full damping takes a further factor of e^-9, about 78 dB, per second; zero damping gives
    // exactly 1 and no extra decay.
    dampingDecay = (float) std::exp (-9.0 * damping / rate);
    // The cutoff runs linearly from 18 kHz undamped to 2.5 kHz fully damped; damping 0.5 gives
    // 10.25 kHz.
    dampingLowPass = (float) std::exp (-twoPi * (18000.0 - 15500.0 * damping) / rate);
    dampingInputGain = 1.0f - dampingLowPass;
}

// The rate must be set before anything else, since every coefficient below reads it. Sounding
// voices are dropped because their increments belong to the old rate.
void Engine::prepare (double sampleRate)
{
    // A NaN rate fails this comparison too and falls back to 48 kHz.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    padLevelDecay = (float) std::exp (-1.0 / (0.14 * rate));
    vibratoSmoothing = (float) std::exp (-1.0 / (0.02 * rate));
    impactLowPass = (float) std::exp (-twoPi * 700.0 / rate);
    impactInputGain = 1.0f - impactLowPass;
    fadeInStep = (float) (1.0 / (rate * 0.0007));
    factorGlide = (float) std::exp (-1.0 / (factorGlideSeconds * rate));
    vibratoPhaseStep = twoPi * vibratoRateHz / rate;
    controls.prepare (rate);

    impact.rampLength = (int) std::floor (0.008 * rate);
    // The glide starts settled on its target, so the applySettings() call below finds nothing to
    // ramp.
    impact.current = impact.target = impactAmount (current.impact);
    impact.stepsLeft = 0;
    impact.step = 0.0f;

    cavity.prepare (rate);
    sympathy.prepare (rate);
    stop();
    // Called directly because setSettings() would skip settings equal to those in force. No
    // difference is found, so nothing is retuned, but all derived values are computed for the new
    // rate.
    applySettings (current);
}

void Engine::setSettings (const PlayingSettings& newSettings)
{
    // Every block hands the settings over; most of the time they are the ones in force.
    if (newSettings != current)
        applySettings (newSettings);
}

// Differences are taken against the settings still in force, so everything that compares old with
// new must stand before current is overwritten. The derived coefficients and pitches come after
// it.
void Engine::applySettings (const PlayingSettings& newSettings)
{
    dropPlainState();
    const bool remapped = newSettings.mapping != current.mapping || newSettings.baseKey != current.baseKey;
    const bool retuned = remapped || newSettings.transpose != current.transpose ||
                         newSettings.notes != current.notes || newSettings.cents != current.cents ||
                         newSettings.concertHz != current.concertHz;
    if (retuned)
    {
        // The Gu keeps its pitch through a new tuning; only a new key for it ends it.
        for (auto& v : voices)
            if (isBusy (v) && (remapped || v.pad != guPad))
            {
                // Clearing held as well keeps the flags consistent: the key may still be down, but
                // its voice no longer belongs to it.
                v.held = false;
                v.releasing = true;
                v.releaseCoefficient = fastReleaseCoeff;
            }
    }

    // Voices whose keys went up while letRing was on are still sounding; they start their release
    // now unless a pedal holds them.
    if (current.letRing && !newSettings.letRing)
        releaseUnheld (everyChannel);

    // The latest choice wins: a technique chosen on the parameter holds for every channel again.
    if (newSettings.technique != current.technique)
        keySwitched.fill (-1);

    current = newSettings;
    recomputeCoefficients();

    // Offset in semitones: twice the standard concert pitch gives 12. A value of zero or below has
    // no logarithm and counts as no offset.
    const auto concertShift =
        current.concertHz > 0.0 ? 12.0 * std::log2 (current.concertHz / standardConcertHz) : 0.0;
    std::array<float, padCount> fieldPitches {};
    for (int p = 0; p < padCount; ++p)
    {
        // Fractional semitones: 25 cents at the standard concert pitch give 0.25. Strikes add this
        // to their whole-number pitch.
        pitchShift[(size_t) p] = current.cents[(size_t) p] / 100.0 + concertShift;
        fieldPitches[(size_t) p] =
            (float) (current.notes[(size_t) p] + current.transpose + pitchShift[(size_t) p]);
    }
    // Both resonators take the decay just computed, so this must follow recomputeCoefficients().
    cavity.setDamping (dampingDecay);
    sympathy.setFields (fieldPitches, current.sympathy, dampingDecay);

    // Compared with the target, not the current value, so handing over other settings during a
    // glide does not restart it.
    const float newTarget = impactAmount (current.impact);
    if (newTarget != impact.target)
    {
        // Turning the contact down (or back up from below 0) glides longer: a quick change of the
        // (1 + m)³ gain would be heard as a step.
        const double seconds = (newTarget < 0.0f || impact.current < 0.0f) ? 0.032 : 0.008;
        impact.rampLength = (int) std::floor (rate * seconds);
        // Ends a running glide where it stands; the new one starts from that value, without a
        // jump.
        impact.target = impact.current;
        impact.stepsLeft = 0;
        if (!juce::approximatelyEqual (newTarget, impact.current))
        {
            // Rates too low for one whole sample of ramp jump to the target, which also avoids
            // dividing by zero below.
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

// Changing the body silences both resonators, so ringing from the earlier body cannot carry into
// the new one.
void Engine::setBody (Body newBody)
{
    if (newBody != body)
    {
        cavity.stop();
        sympathy.stop();
    }
    body = newBody;
}

// Puts the random sequence and the memory of last takes back to their start, so the same strikes
// draw the same variation again. Resonance that is still audible is left to ring.
void Engine::restartVariation()
{
    constexpr float inaudible = 3.0e-5f; // -90 dBFS
    if (cavity.level() < inaudible)
        cavity.stop();
    if (sympathy.level() < inaudible)
        sympathy.stop();
    randomState = randomSeed;
    lastTake.fill (-1);
    lastGuTake = -1;
}

// A 32-bit xorshift step; the top 24 bits fit a float exactly, so the result runs from 0 up to but
// not including 1. A zero state would stay zero, so the seed must not be zero. Each draw moves the
// shared sequence on, so an added or removed call alters all later variation.
float Engine::random()
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return (float) (randomState >> 8) * (1.0f / 16777216.0f);
}

void Engine::strikePad (int pad, float strength, int channel, int keyNote, int pitch, int tag)
{
    strikePad (techniqueOn (channel), pad, strength, channel, keyNote, pitch, tag);
}

// The tag marks voices of a harmony, and pitch may differ from the key that releases the voice.
// Out-of-range pads and fields without takes are ignored.
void Engine::strikePad (Technique technique, int pad, float strength, int channel, int keyNote, int pitch,
                        int tag)
{
    channel = clampChannel (channel);
    // Written as a negated comparison so that a NaN strength is rejected along with zero and
    // below.
    if (pad < 0 || pad >= padCount || !(strength > 0.0f))
        return;

    const auto& takes = bank.recordings[(size_t) pad];
    const auto played = TechniqueTakes::on (takes, technique);
    if (played.size() == 0)
        return;

    // The chooser works in positions among the played takes, so the last take is translated on the
    // way in and the choice back to a list index on the way out.
    const int choice =
        TakeChoice::choose (played, std::min (strength, 1.0f), played.positionOf (lastTake[(size_t) pad]),
                            [this] { return random(); });
    const int take = played.indexOf (choice);
    // Remembered before the attack check, so a strike dropped for want of decoded audio still
    // counts as the last take.
    lastTake[(size_t) pad] = take;
    if (!attackReady (takes[(size_t) take]))
        return;
    // The level of a layered take follows its layer's peaks: an offline render that decodes only
    // what it plays decodes them first.
    if (waitsForDecoding && TakeChoice::hasStrengths (played))
        for (int i = 0; i < played.size(); ++i)
            attackReady (played[(size_t) i]);
    startVoice (takes[(size_t) take], TakeChoice::normalisation (played, choice), pad, strength, channel,
                keyNote, pitch, tag);
}

// Returns whether the take can start now. Without waiting it counts a stall and the strike is
// dropped; with waiting it blocks the calling thread until the first frames are readable.
bool Engine::attackReady (const Recording& recording)
{
    if (recording.readableFrames() > 0)
        return true;
    // Only a bank that decodes what is played has takes without their attack; an offline render
    // waits for it, a live one cannot play the take yet.
    bank.want (recording);
    if (!waitsForDecoding)
    {
        // Relaxed order is enough for a plain tally that no other data depends on.
        stallCount.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    // When decodeHere() declines, the thread yields and looks again.
    while (recording.readableFrames() == 0)
        if (!bank.decodeHere (recording))
            std::this_thread::yield();
    return true;
}

void Engine::strikeGu (float strength, int channel, int keyNote)
{
    channel = clampChannel (channel);
    const int takeCount = (int) bank.gu.size();
    if (takeCount == 0 || !(strength > 0.0f))
        return;

    const int take =
        TakeChoice::choose (bank.gu, std::min (strength, 1.0f), lastGuTake, [this] { return random(); });
    lastGuTake = take;
    // When waiting is allowed all Gu takes are decoded, since the normalisation may follow their
    // peaks; otherwise only the chosen one is checked.
    if (waitsForDecoding)
        for (const auto& recording : bank.gu)
            attackReady (recording);
    else if (!attackReady (bank.gu[(size_t) take]))
        return;
    startVoice (bank.gu[(size_t) take], TakeChoice::normalisation (bank.gu, take), guPad, strength, channel,
                keyNote >= 0 ? keyNote : guKey(), guNote, noHarmony);
}

// Fills one voice slot from the chosen take. The channel arrives as 1 to 16; a negative keyNote or
// pitch stands for the pad's own tuned note.
void Engine::startVoice (const Recording& recording, float normalisation, int pad, float strength,
                         int channel, int keyNote, int pitch, int tag)
{
    const bool gu = pad == guPad;
    int index = -1;
    for (int i = 0; i < maxVoices; ++i)
        if (!isBusy (voices[(size_t) i]))
        {
            index = i;
            break;
        }
    if (index < 0)
    {
        // With no free slot the oldest voice gives way: serials rise with each start, so the
        // smallest is the earliest. It must be retired before its slot is overwritten.
        index = 0;
        for (int i = 1; i < maxVoices; ++i)
            if (voices[(size_t) i].serial < voices[(size_t) index].serial)
                index = i;
        retire (voices[(size_t) index]);
    }
    slots = std::max (slots, index + 1);

    const int padTuned = gu ? guNote : current.notes[(size_t) pad] + current.transpose;
    Voice& v = voices[(size_t) index];
    // Starting from defaults keeps envelope, position and flags of the slot's former voice out of
    // the new one.
    v = Voice {};
    v.recording = &recording;
    v.channel = channel - 1;
    v.pad = pad;
    v.keyNote = keyNote >= 0 ? keyNote : padTuned;
    v.pitch = pitch >= 0 ? pitch : padTuned;
    // Reads the voice's channel and key note, so both must be set by now.
    v.vibratoTarget = vibratoTargetOf (v);
    vibratoWanted = true;
    v.tag = tag;
    v.held = true;
    v.releasing = false;
    v.serial = ++serialCounter;
    v.envelopeFactor = dampingDecay;

    enterTier (v, 0);
    v.scale = recording.scale;
    // Past this the reader's window holds only the zeros after the audio.
    v.lastReadable = (double) (recording.length + TakeReader::before);
    v.readableUntil = 0.0;
    // The impact window spans 90 ms in frames of the recording, not output samples: 3969 frames at
    // 44.1 kHz.
    const double window = 0.09 * recording.sampleRate;
    v.impactOnset = (double) recording.onset;
    v.impactScale = 1.0 / window;
    v.impactEnd = v.impactOnset + window;

    // The Gu is the cavity's own voice: it keeps its pitch whatever the fields are tuned to.
    const double transposition =
        gu ? 1.0 : std::pow (2.0, (v.pitch + pitchShift[(size_t) pad] - originalNotes[(size_t) pad]) / 12.0);
    // Recording frames per output sample: an octave up from a 44.1 kHz take at 48 kHz gives 2 ×
    // 0.91875 = 1.8375.
    v.increment = transposition * (recording.sampleRate / rate);
    bank.want (recording);
    refreshReadable (v);

    // Every take is brought to the level of the reference strike and then to the strike's own:
    // loudness follows the velocity curve alone, and the layer a strike plays decides its colour.
    const float velocity = std::min (strength, 1.0f);
    // The floor of 0.001 keeps the base of the power above zero. With an exponent of 2, velocity
    // 0.5 becomes 0.25.
    const float curved = std::pow (std::max (velocity, 0.001f), current.velocityExponent);
    // At full setting the level varies between 0.85 and 1.15. The number is drawn even at zero, so
    // this setting does not shift the random sequence.
    const float human = 1.0f + (random() - 0.5f) * current.human * 0.3f;
    v.gain = normalisation * human * curved;
    const auto place = fieldPlacement (gu ? 0 : pad); // the port lies under the Ding
    v.placeLeft = place.left;
    v.placeRight = place.right;

    if (gu)
        return; // the take is the cavity's answer; no field is struck

    // The body answers with the strike's level as the take's peak plays it.
    if (body == Body::sounding)
    {
        const float level = v.gain * recording.peak * controls.heard (v.channel).gain;
        // The last argument is the time to the take's onset in output samples: 441 frames at an
        // increment of 0.91875 are 480 samples.
        cavity.strike (pad, level, (double) recording.onset / v.increment);
        sympathy.strike (pad, (float) (v.pitch + pitchShift[(size_t) pad]), level);
    }

    // The pad shows the strike's strength before the velocity curve and the random variation.
    padLevels[(size_t) pad].store (velocity);
    padLevelsDecaying = true;
    padNotes[(size_t) pad].store (v.pitch);
}

// Reaches every voice of this key and channel, repeated strikes included. Under letRing or a pedal
// they only lose their held mark and ring on until releaseUnheld() finds them.
void Engine::releaseNote (int keyNote, int channel)
{
    // Only the voices it releases change, and release() sends each of them off its plain path.
    const int channelIndex = clampChannel (channel) - 1;
    const bool releases = !current.letRing && !controls.sustained (channelIndex);
    for (auto& v : voices)
        if (isBusy (v) && v.keyNote == keyNote && v.channel == channelIndex)
        {
            v.held = false;
            if (releases && !v.releasing)
                release (v, -1.0f);
        }
}

// Fades the voices of one tag regardless of letRing and pedal. A negative pitch matches all
// pitches, and a time of zero or below means the release setting.
void Engine::releaseHarmony (int tag, int channel, int pitch, float releaseMs)
{
    dropPlainState();
    for (auto& v : voices)
        if (isBusy (v) && v.tag == tag && v.channel == channel - 1 && (pitch < 0 || v.pitch == pitch))
            release (v, releaseMs);
}

// Lets voices that already sound a wanted tone carry on into the next chord instead of being
// struck again. Returns the bits of the tones carried: with mask 0b111 and tones 0 and 2 still
// ringing it returns 0b101, leaving tone 1 to be struck.
unsigned Engine::connectChord (const ChordShape& shape, unsigned mask, int tag, int channel)
{
    dropPlainState();
    const int channelIndex = channel - 1;
    const int toneCount = std::clamp ((int) shape.count, 0, padCount);
    // Each voice can serve one tone only, so two equal notes in the shape need two voices.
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
            // Voices with a negative tag lie outside harmonies. One that has faded to 0.05 or
            // played 85 % of its take is too near its end to carry a tone.
            if (claimed[(size_t) i] || !isBusy (v) || v.tag < 0 || v.channel != channelIndex ||
                v.pitch != note || !(v.envelope > 0.05f) ||
                !(v.position < 0.85 * (double) (v.recording->length + 4)))
                continue;
            claimed[(size_t) i] = true;
            v.tag = tag;
            // A tag below 128 serves as the key note, so the key-up of that number releases the
            // voice. It must be set before the vibrato target, which reads it.
            v.keyNote = tag < 128 ? tag : v.pitch;
            v.vibratoTarget = vibratoTargetOf (v);
            v.held = true;
            // A voice already fading is caught at its present envelope level.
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
            // Harmony voices without a place in the new chord leave within the quick 25 ms fade.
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

// Starts the release of voices whose key is up, in the channels of the mask. The pedal is asked
// again per voice, because a zone master's pedal may still hold a channel whose own pedal went up.
void Engine::releaseUnheld (unsigned channelMask)
{
    // A voice already fading keeps its own fade: a quick 25 ms fade (retuning, chord change) must
    // not be stretched back to the release time by a later key-up, pedal-up or letRing change.
    for (auto& v : voices)
    {
        if (!isBusy (v) || v.held || v.releasing)
            continue;
        if (channelMask == everyChannel
                ? !controls.sustained (v.channel)
                : ((channelMask >> v.channel) & 1u) != 0 && !controls.sustained (v.channel))
            release (v, -1.0f);
    }
}

// Turns the control into the amount m by which the contact is raised. Below zero it is linear, so
// -1 brings 1 + m to zero; above, it follows decibels up to 12: 0.5 is 6 dB, so m is about 0.995.
float Engine::impactAmount (float impactControl)
{
    // Only NaN differs from itself; it counts as neutral.
    if (!(impactControl == impactControl))
        return 0.0f;
    const float x = std::clamp (impactControl, -1.0f, 1.0f);
    if (x < 0.0f)
        return x;
    return std::pow (10.0f, 12.0f * x / 20.0f) - 1.0f;
}

// Stays at 1 up to the onset and falls to 0 over the next 90 ms, passing 0.5 halfway. The cubic
// has zero slope at both ends, so the contact blends out without a corner.
float Engine::impactWindow (const Recording& recording, double position)
{
    const auto a =
        (float) std::clamp ((position - recording.onset) / (0.09 * recording.sampleRate), 0.0, 1.0);
    return (1.0f - a) * (1.0f - a) * (1.0f + 2.0f * a);
}

void Engine::freeVoice (Voice& voice)
{
    voice = Voice {};
}

// Must be called when something changes that sounding voices would otherwise not notice on their
// plain path.
void Engine::dropPlainState() noexcept
{
    vibratoWanted = true;
    for (auto& v : voices)
        v.plainUntil = 0.0;
}

float Engine::vibratoTargetOf (const Voice& v) const
{
    // The key note is clamped because a voice's key note need not be a valid MIDI note, and it
    // indexes the pressure table.
    const float keyAmount = keyPressure[(size_t) v.channel][(size_t) std::clamp (v.keyNote, 0, 127)];
    // Channel and key amounts add up to at most 1: full modulation (0.75) with key pressure 0.5 is
    // held at 1.
    return std::clamp (controls.vibratoAmount (v.channel) + keyAmount, 0.0f, 1.0f);
}

void Engine::refreshVibratoTargets (int channelIndex)
{
    for (auto& v : voices)
        if (isBusy (v) && v.channel == channelIndex)
            v.vibratoTarget = vibratoTargetOf (v);
}

// Silences everything at once, without fades, and returns the controllers to rest. Settings,
// random state and last takes remain.
void Engine::stop()
{
    dropPlainState();
    for (auto& v : voices)
        freeVoice (v);
    slots = 0;
    controls.stop();
    for (auto& pressures : keyPressure)
        pressures.fill (0.0f);
    keySwitched.fill (-1);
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

// With mapping 1 the pads lie on consecutive keys from baseKey: key baseKey + 2 is pad 2.
// Otherwise a key plays the pad tuned to it, the lowest pad winning when two share a note; -1
// means no pad.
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
    // Notes start and release voices of their own; every other message may change how sounding
    // voices play.
    if (!message.isNoteOnOrOff())
        dropPlainState();
    const int channel = clampChannel (message.getChannel());
    const auto channelIndex = (size_t) (channel - 1);

    // A note-on of velocity 0 is refused here and accepted as a note-off below, as MIDI running
    // status uses it.
    if (message.isNoteOn (false))
    {
        const int key = message.getNoteNumber();
        const int pad = padForNote (key);
        // Pads come before the Gu, and both before key switches, so a tuning that reaches into the
        // switch keys still plays.
        if (pad >= 0)
            strikePad (pad, message.getFloatVelocity() * current.strike, channel, key, tunedNote, noHarmony);
        else if (key == guKey())
            strikeGu (message.getFloatVelocity() * current.strike, channel, key);
        else if (const int chosen = keySwitchFor (key); chosen >= 0)
            keySwitched[channelIndex] = chosen;
    }
    else if (message.isNoteOff (true))
    {
        releaseNote (message.getNoteNumber(), channel);
    }
    else if (message.isAftertouch())
    {
        keyPressure[channelIndex][(size_t) (message.getNoteNumber() & 127)] =
            (float) message.getAfterTouchValue() / 127.0f;
        refreshVibratoTargets ((int) channelIndex);
    }
    else if (message.isAllSoundOff())
    {
        // All sound off and all notes off are themselves controllers (120 and 123), so their
        // branches must come before the general controller branch.
        for (auto& v : voices)
            if (isBusy (v) && v.channel == (int) channelIndex)
                retire (v);
        // The resonators are shared by all channels, so a message on one channel quietens them for
        // all.
        cavity.quieten();
        sympathy.quieten();
    }
    else if (message.isAllNotesOff())
    {
        for (auto& v : voices)
            if (isBusy (v) && v.channel == (int) channelIndex && !v.releasing)
                release (v, -1.0f);
    }
    else if (message.isPitchWheel() || message.isChannelPressure() || message.isController())
    {
        // Key pressures live in the engine, not in the controls. They are cleared first so that
        // the vibrato targets refreshed below no longer include them.
        if (message.isController() && message.getControllerNumber() == 121)
            keyPressure[channelIndex].fill (0.0f);

        // The effects are channel masks because a message on a zone master can change its member
        // channels too.
        const auto effects = controls.handle (message);
        for (int c = 0; c < midiChannels; ++c)
            if ((effects.vibrato >> c) & 1u)
                refreshVibratoTargets (c);
        if (effects.released != 0 && !current.letRing)
            releaseUnheld (effects.released);
    }
}

// With mapping 1 the Gu sits on the key just below the first pad.
int Engine::guKey() const
{
    return current.mapping == 1 ? current.baseKey - 1 : guNote;
}

// Returns the technique's number counted from the first switch key, or -1. Keys that play a pad or
// the Gu are never switches.
int Engine::keySwitchFor (int key) const
{
    if (key < firstKeySwitch || key > lastKeySwitch || padForNote (key) >= 0 || key == guKey())
        return -1;
    return key - firstKeySwitch;
}

// A key switch on the channel overrides the technique setting until the setting itself changes or
// stop() clears it.
Technique Engine::techniqueOn (int channel) const
{
    const auto switched = keySwitched[(size_t) (clampChannel (channel) - 1)];
    return switched >= 0 ? techniqueAt (switched) : current.technique;
}

// Relaxed loads suffice, as each level stands alone; a pad out of range reads as silent.
float Engine::padLevel (int pad) const
{
    return pad >= 0 && pad < padCount ? padLevels[(size_t) pad].load (std::memory_order_relaxed) : 0.0f;
}

int Engine::padNote (int pad) const
{
    return pad >= 0 && pad < padCount ? padNotes[(size_t) pad].load (std::memory_order_relaxed) : 0;
}
} // namespace handpan
