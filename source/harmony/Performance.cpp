/*
 * Turns chord keys and panel chords into timed engine strikes on a private sample clock. play()
 * picks a voicing, settles what happens to the previous chord, then either queues the strikes or
 * arms the running arpeggio. tick() adds arpeggio steps to the same time-sorted queue, fires what
 * is due and advances the clock. Harmony id and channel together identify the owner of a sound,
 * for queued events and engine releases alike. setSettings() and updateAfterRelease() re-enter
 * play() when a changed setting or a lifted key calls for another chord, so state describing the
 * old chord must be read before play() overwrites it.
 */
#include "harmony/Performance.h"

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace handpan
{
namespace
{
// Step length in beats, indexed by the arpeggio rate choice.
constexpr std::array<double, 7> rateBeats { 1.0, 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 0.75 };

// Named because makeOrder() shuffles for this pattern and tick() must recognise it to reshuffle
// after each cycle.
constexpr int randomPattern = 5;
constexpr float changeFadeMs = 25.0f; // a replaced chord or a switched-off voice
constexpr float transportFadeMs = 30.0f;
constexpr float normalRelease = -1.0f; // the voice's own release time
// At 48 kHz this is 1920 samples. A smooth chord arriving within that time after an arpeggio's key
// was released can still connect to it and keep its step grid.
constexpr double keepPulseWindowSeconds = 0.04;
// random() is centred before scaling, so with human at 1 a strike moves by at most 4 ms either
// way, 192 samples at 48 kHz.
constexpr double jitterSeconds = 0.008; // widest random displacement of a stroke's strike

// Rounds halves away from zero.
std::int64_t nearest (double x) noexcept
{
    return static_cast<std::int64_t> (std::llround (x));
}

// Callers subtract 1 from the result to index the per-channel arrays. JUCE reports channel 0 for
// messages without a channel; they count as channel 1 here.
int clampChannel (int midiChannel) noexcept
{
    return juce::jlimit (1, Performance::channelCount, midiChannel);
}

// Lists the settings that require the chord to be voiced or struck anew. Tempo, rate, swing,
// pattern and voice mask are absent because setSettings() adapts a sounding chord to them in
// place.
bool chordChanged (const HarmonySettings& a, const HarmonySettings& b) noexcept
{
    return a.midiPlay != b.midiPlay || a.chordRoot != b.chordRoot || a.chordQuality != b.chordQuality ||
           a.chordVoicing != b.chordVoicing || a.chordBass != b.chordBass || a.chordTuning != b.chordTuning ||
           a.chordOctave != b.chordOctave || a.stroke != b.stroke || a.tuning != b.tuning;
}
} // namespace

// The tuning is passed by address, so a request built from a temporary settings object must not
// outlive that object. play() passes the member settings.
ChordRequest chordRequest (const HarmonySettings& settings, int root, int key, int transpose) noexcept
{
    ChordRequest request;
    request.root = root;
    request.quality = settings.chordQuality;
    request.voicing = settings.chordVoicing;
    request.bass = settings.chordBass;
    request.chromatic = settings.chordTuning != 0;
    request.transpose = transpose;
    request.octave = settings.chordOctave;
    request.key = key;
    request.tuning = &settings.tuning;
    return request;
}

Performance::Performance (Engine& engineToDrive, const ChordLibrary& chordLibrary)
    : engine (engineToDrive), library (chordLibrary)
{
}

// Queued times and the next step are counted in samples of the old rate, so pending work is
// dropped together with it.
void Performance::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    stop();
}

// Sends nothing to the engine. A caller that wants sounding voices faded has to release the
// harmony first, since its id is lost here.
void Performance::stop()
{
    queueLength = 0;
    arpRunning = false;
    releasedSmooth = false;
    releasedAt = -1;
    harmony = -1;
    key = -1;
    currentKey.exchange (-1);
    for (auto& channelKeys : held)
        channelKeys.fill (HeldKey {});
    sustain.fill (false);
    step = 0;
    carried = 0;
}

void Performance::transportStopped()
{
    if (harmony >= 0)
        engine.releaseHarmony (harmony, channel, Engine::everyPitch, transportFadeMs);
    stop();
}

double Performance::stepLength (const HarmonySettings& s, double rate, int stepNumber) noexcept
{
    const auto beats = rateBeats[static_cast<size_t> (juce::jlimit (0, 6, s.arpRate))];
    const auto sigma = stepNumber % 2 == 0 ? 1.0 : -1.0;
    return rate * 60.0 / juce::jlimit (20.0, 400.0, s.tempo) * beats *
           (1.0 + sigma * static_cast<double> (s.swing) / 2.0);
}

double Performance::interval (int stepNumber) const noexcept
{
    return stepLength (settings, sampleRate, stepNumber);
}

// The upper bound matches the 16 bits of the voice mask.
bool Performance::voiceEnabled (const HarmonySettings& s, int toneIndex) noexcept
{
    return toneIndex >= 0 && toneIndex < 16 && ((s.voices >> toneIndex) & 1u) != 0;
}

// Collects tone indices in ascending order and returns how many; list entries beyond that count
// are left untouched. With three tones and bit 1 cleared, the list starts 0, 2.
int Performance::enabledTones (std::array<int, padCount>& list) const noexcept
{
    int n = 0;
    for (int i = 0; i < juce::jmin (chord.count, padCount); ++i)
        if (voiceEnabled (settings, i))
            list[static_cast<size_t> (n++)] = i;
    return n;
}

// A xorshift generator: the state must not be zero, or it would stay zero. The top 24 bits fit a
// float exactly, so the result stays below 1.
float Performance::random() noexcept
{
    auto x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return static_cast<float> (x >> 8) * (1.0f / 16777216.0f);
}

// The window is inclusive. play() clears releasedSmooth, so one release can be picked up by one
// following chord only.
bool Performance::recentlyReleased() const noexcept
{
    return releasedSmooth && releasedAt >= 0 &&
           clock - releasedAt <= static_cast<std::int64_t> (sampleRate * keepPulseWindowSeconds);
}

// Tests the key of the current chord; a panel chord has key -1 and gives false. A pressed pedal on
// the chord's channel counts as holding it.
bool Performance::keyStillHeld (bool arpHold) const noexcept
{
    if (key < 0 || key > 127)
        return false;
    const auto c = static_cast<size_t> (clampChannel (channel) - 1);
    if (held[c][static_cast<size_t> (key)].down || sustain[c])
        return true;
    return arpHold;
}

// When a chord ends, currentKey drops to -1 while key keeps its number, so both have to be tested.
bool Performance::chordKeyAlive (bool arpHold) const noexcept
{
    // A chord whose key was let go and ended stays ended, whatever the hold switch does later.
    return currentKey.load (std::memory_order_relaxed) >= 0 && keyStillHeld (arpHold);
}

void Performance::play (int stroke, bool panel, int midiKey, int midiChannel, float velocity, bool replay)
{
    midiChannel = clampChannel (midiChannel);
    const auto newKey = panel ? -1 : midiKey;
    // Reduces the key to a pitch class: key 62 gives 2, which is D.
    const auto root = panel ? settings.chordRoot : ((midiKey % 12) + 12) % 12;
    const auto shape = library.shape (chordRequest (settings, root, newKey, transpose));

    // Both answers concern the previous chord, so they are taken before releasedSmooth, key and
    // channel are overwritten below.
    const auto recent = recentlyReleased();
    const auto previousHeld = keyStillHeld (settings.arpHold);

    // Decides whether the new chord takes over common pitches from the old one. Panel chords and
    // replays do so whenever smooth chords are on and a chord exists; a different key does so
    // while the old one is held, its arpeggio runs or its release is recent.
    auto connect = false;
    if (settings.smoothChords && chord.count > 0 && harmony >= 0)
    {
        if (panel || replay)
            connect = true;
        else if (newKey == key)
            connect = false; // the same key again is a fresh chord
        else if (previousHeld)
            connect = true;
        else
            connect = arpRunning || recent;
    }

    const auto keepPulse = connect && stroke == 2 && (arpRunning || recent) && settings.arp;

    const auto previousHarmony = harmony;
    const auto previousChannel = channel;

    releasedSmooth = false;
    queueLength = 0;
    // Each panel chord gets a fresh id, whereas a key chord reuses its note number, so repeating a
    // key repeats the id.
    if (panel)
        harmony = nextHarmony++;
    else
        harmony = midiKey;
    // Ids wrap to 128 rather than 0, keeping them clear of the key range 0-127.
    if (nextHarmony > lastPanelHarmony)
        nextHarmony = firstPanelHarmony;
    channel = midiChannel;
    key = newKey;
    fromPanel = panel;
    chord = shape;
    strength = velocity * settings.strike;
    currentKey.exchange (newKey);

    // The result is read as a mask: bit t set means tone t already sounds, so the code below does
    // not strike it again. A running arpeggio ignores the mask.
    carried = connect ? static_cast<std::uint32_t> (engine.connectChord (
                            chord, static_cast<unsigned> (settings.voices), harmony, channel))
                      : 0u;

    if (previousHarmony >= 0)
    {
        // A connected chord sends a release only if the channel changed; an unconnected one leaves
        // the old sound alone when ring is on. Strikes of the new chord wait for tick(), so
        // releasing here cannot cut them even when a repeated key has the same id.
        const auto keepsSounding = connect ? previousChannel == channel : settings.ring;
        if (!keepsSounding)
            engine.releaseHarmony (previousHarmony, previousChannel, Engine::everyPitch, changeFadeMs);
    }

    makeOrder();
    if (chord.count <= 0 || orderCount == 0)
    {
        arpRunning = false;
        return;
    }

    if (stroke == 2)
    {
        arpRunning = settings.arp;
        // Steps that fell due in the meantime are skipped, not played late. With the next step at
        // 1000, the clock at 1500 and a length of 14400, the new chord enters at 15400, on the old
        // grid.
        if (keepPulse)
        {
            step %= orderCount;
            while (static_cast<double> (clock) > nextStep)
                nextStep += interval (step++);
        }
        else
        {
            step = 0;
            nextStep = static_cast<double> (clock);
        }

        // Without repeat, the whole pass is queued at once, with each gate end placed at a
        // fraction of its step: gate 0.8 of 14400 samples is 11520.
        if (!settings.arp)
        {
            auto start = static_cast<double> (clock);
            for (int i = 0; i < orderCount; ++i)
            {
                const auto t = order[static_cast<size_t> (i)];
                const auto length = interval (i);
                if ((carried & (1u << t)) == 0)
                {
                    scheduleStrike (nearest (start), t, strength * settings.arpStrength);
                    if (!settings.ring)
                        scheduleRelease (nearest (start + settings.gate * length), t);
                }
                // Time advances for carried tones too, so the remaining ones keep their places in
                // the rhythm.
                start += length;
            }
        }
        return;
    }

    arpRunning = false;
    std::array<int, padCount> tones {};
    const auto n = enabledTones (tones);
    // Only the first n entries are tone indices; the rest is filler and must stay out of the
    // reversal.
    if (stroke == 1)
        std::reverse (tones.begin(), tones.begin() + n);

    auto previousTime = clock;
    for (int k = 0; k < n; ++k)
    {
        const auto t = tones[static_cast<size_t> (k)];
        if ((carried & (1u << t)) != 0)
            continue;
        // A single tone would divide zero by zero. Positions count carried tones as well, which
        // leaves their slots silent.
        const auto position = n == 1 ? 0.0 : static_cast<double> (k) / static_cast<double> (n - 1);
        const auto jitter = k == 0 ? 0.0
                                   : static_cast<double> (settings.human) *
                                         (static_cast<double> (random()) - 0.5) * jitterSeconds * sampleRate;
        // Negative jitter could move a strike ahead of its neighbour; the maximum keeps the stroke
        // in order and no earlier than now. Without jitter, three tones over 60 ms at 48 kHz fall
        // at 0, 1440 and 2880 samples.
        const auto time = std::max (previousTime, clock + nearest (static_cast<double> (settings.strumTime) *
                                                                       position * 0.001 * sampleRate +
                                                                   jitter));
        previousTime = time;
        // Strikes weaken along the stroke, the last to 92 percent of the first.
        scheduleStrike (time, t, strength * static_cast<float> (1.0 - 0.08 * position));
    }
}

// Fills order with tone indices of the chord, not positions in the enabled list, so an entry can
// be used directly on chord.tones and the voice mask.
void Performance::makeOrder()
{
    std::array<int, padCount> base {};
    const auto n = enabledTones (base);
    orderCount = 0;
    auto push = [this] (int toneIndex) { order[static_cast<size_t> (orderCount++)] = toneIndex; };
    auto b = [&base] (int i) { return base[static_cast<size_t> (i)]; };

    switch (settings.arpPattern)
    {
        case 1: // descending
            for (int i = n - 1; i >= 0; --i)
                push (b (i));
            break;
        // Four tones give 0 1 2 3 2 1, so looping does not strike either end twice in a row. Nine
        // tones need 16 entries, the full size of order.
        case 2: // pendulum: up, then back down without repeating the ends
            for (int i = 0; i < n; ++i)
                push (b (i));
            if (n >= 3)
                for (int i = n - 2; i >= 1; --i)
                    push (b (i));
            break;
        // Five tones give 0 4 1 3 2; the inner test stops the middle tone from being added twice.
        case 3: // outside in
            for (int lo = 0, hi = n - 1; lo <= hi;)
            {
                push (b (lo++));
                if (lo <= hi)
                    push (b (hi--));
            }
            break;
        // Starts at the lower middle: five tones give 2 3 1 4 0, four give 1 2 0 3.
        case 4: // inside out
            for (int lo = (n - 1) / 2, hi = lo + 1; lo >= 0 || hi < n;)
            {
                if (lo >= 0)
                    push (b (lo--));
                if (hi < n)
                    push (b (hi++));
            }
            break;
        // A Fisher-Yates shuffle: each pass swaps the last open place with a random place at or
        // before it.
        case randomPattern:
            for (int i = 0; i < n; ++i)
                push (b (i));
            for (int j = n; j >= 2; --j)
            {
                const auto other = std::min (
                    static_cast<int> (std::floor (static_cast<double> (j) * static_cast<double> (random()))),
                    j - 1);
                std::swap (order[static_cast<size_t> (j - 1)], order[static_cast<size_t> (other)]);
            }
            break;
        default: // ascending
            for (int i = 0; i < n; ++i)
                push (b (i));
            break;
    }
}

bool Performance::schedule (const Event& event)
{
    if (queueLength >= queueCapacity)
        return false;

    auto position = queueLength;
    // Stopping at equal times keeps insertion order, so a gate end queued earlier for the same
    // sample fires before the next strike.
    while (position > 0 && queue[static_cast<size_t> (position - 1)].time > event.time)
    {
        queue[static_cast<size_t> (position)] = queue[static_cast<size_t> (position - 1)];
        --position;
    }
    queue[static_cast<size_t> (position)] = event;
    ++queueLength;
    return true;
}

// Copies the tone and its owner into the event, so an event still queued does not depend on the
// current chord. Releases carry no tone index.
void Performance::scheduleTone (std::int64_t time, int toneIndex, float strikeStrength, bool isRelease)
{
    Event event;
    event.time = time;
    event.tone = chord.tones[static_cast<size_t> (toneIndex)];
    event.key = key;
    event.harmony = harmony;
    event.channel = channel;
    event.strength = isRelease ? 0.0f : strikeStrength;
    event.release = isRelease;
    event.toneIndex = isRelease ? -1 : toneIndex;
    schedule (event);
}

void Performance::scheduleStrike (std::int64_t time, int toneIndex, float strikeStrength)
{
    scheduleTone (time, toneIndex, strikeStrength, false);
}

void Performance::scheduleRelease (std::int64_t time, int toneIndex)
{
    scheduleTone (time, toneIndex, 0.0f, true);
}

// remove_if keeps the remaining events in their order, so the queue stays sorted.
void Performance::cancelOwner (int harmonyId, int midiChannel)
{
    const auto end =
        std::remove_if (queue.begin(), queue.begin() + queueLength,
                        [=] (const Event& e) { return e.harmony == harmonyId && e.channel == midiChannel; });
    queueLength = static_cast<int> (end - queue.begin());
}

void Performance::fire (const Event& event)
{
    if (event.release)
    {
        // Read when the event fires: switching ring on cancels gate ends that are already queued.
        if (!settings.ring)
            engine.releaseHarmony (event.harmony, event.channel, event.tone.note, normalRelease);
        return;
    }

    // The mask is checked again here, so a voice disabled after scheduling stays silent.
    if (event.toneIndex == -1 || voiceEnabled (settings, event.toneIndex))
        engine.strikePad (event.tone.pad, event.strength, event.channel, event.key, event.tone.note,
                          event.harmony);
}

void Performance::tick()
{
    if (arpRunning && orderCount > 0 && clock >= nearest (nextStep))
    {
        const auto t = order[static_cast<size_t> (step % orderCount)];
        const auto u = random();
        // Queued at the current clock, this strike is fired by the loop below in the same call.
        // With human at 1 its strength varies by up to 10 percent either way.
        scheduleStrike (clock, t,
                        strength * settings.arpStrength * (1.0f + (u - 0.5f) * settings.human * 0.2f));
        const auto length = interval (step);
        if (!settings.ring)
            scheduleRelease (clock + nearest (settings.gate * length), t);
        // Kept as a fractional time and rounded only for comparison, so rounding errors do not add
        // up over many steps.
        nextStep += length;
        ++step;

        // A fresh shuffle per cycle, never repeating the tone just played across the boundary.
        if (settings.arpPattern == randomPattern && step % orderCount == 0)
        {
            makeOrder();
            if (orderCount > 1 && order[0] == t)
                std::swap (order[0], order[1]);
        }
    }

    while (queueLength > 0 && queue[0].time <= clock)
    {
        const auto event = queue[0];
        std::copy (queue.begin() + 1, queue.begin() + queueLength, queue.begin());
        --queueLength;
        fire (event);
    }

    ++clock;
}

// Must use the same conditions and rounding as tick(); otherwise skip() could jump past a step or
// event. With the clock at 1000 and the next step at 1240.4 it returns 240.
std::int64_t Performance::samplesUntilDue() const noexcept
{
    auto due = std::numeric_limits<std::int64_t>::max();
    if (arpRunning && orderCount > 0)
        due = std::max<std::int64_t> (0, nearest (nextStep) - clock);
    if (queueLength > 0)
        due = std::min (due, std::max<std::int64_t> (0, queue[0].time - clock));
    return due;
}

// Expects a channel of 1-16. The harmony id stays, but clearing currentKey marks a key chord as
// ended.
void Performance::clearChannel (int midiChannel)
{
    const auto c = static_cast<size_t> (midiChannel - 1);
    sustain[c] = false;
    held[c].fill (HeldKey {});
    const auto end = std::remove_if (queue.begin(), queue.begin() + queueLength,
                                     [=] (const Event& e) { return e.channel == midiChannel; });
    queueLength = static_cast<int> (end - queue.begin());
    if (midiChannel == channel)
    {
        arpRunning = false;
        currentKey.exchange (-1);
    }
}

// In chord-key mode a note-on that is no key switch is consumed here; every other message reaches
// the engine. A note-on with velocity 0 is treated as a note-off.
void Performance::handle (const juce::MidiMessage& message)
{
    const auto midiChannel = clampChannel (message.getChannel());
    const auto c = static_cast<size_t> (midiChannel - 1);
    const auto chordKeys = settings.midiPlay == 1;

    if (message.isNoteOn (false))
    {
        // Key switches choose the technique of the chords that follow; they play no chord.
        if (chordKeys && engine.keySwitchFor (message.getNoteNumber()) < 0)
        {
            const auto note = message.getNoteNumber();
            const auto velocity = message.getFloatVelocity();
            // Recorded before play() so the key counts as held, with a rising press number that
            // later identifies the most recent one.
            held[c][static_cast<size_t> (note)] = HeldKey { true, velocity, ++pressCounter };
            play (settings.stroke, keyChord, note, midiChannel, velocity, newChord);
            return;
        }
    }
    else if (message.isNoteOff (true))
    {
        held[c][static_cast<size_t> (message.getNoteNumber())] = HeldKey {};
    }

    auto followsRelease = message.isNoteOff (true);
    if (message.isController())
    {
        const auto number = message.getControllerNumber();
        if (number == 64)
        {
            sustain[c] = message.getControllerValue() > 63;
            followsRelease = true;
        }
        else if (number == 121)
        {
            sustain[c] = false;
            followsRelease = true;
        }
        else if (message.isAllSoundOff() || message.isAllNotesOff())
        {
            // followsRelease stays false, so a key held on another channel is not started as a
            // replacement.
            clearChannel (midiChannel);
        }
    }

    engine.handle (message);

    if (chordKeys && followsRelease)
        updateAfterRelease();
}

// Leaves the chord alone while its key, the pedal or the hold switch keeps it; otherwise falls
// back to another held key or ends it. Holding C, adding E and releasing E plays C again at its
// original velocity.
void Performance::updateAfterRelease()
{
    if (currentKey.load (std::memory_order_relaxed) < 0 || key < 0)
        return;
    if (keyStillHeld (settings.arpHold))
        return;

    int latestChannel = -1, latestNote = -1;
    std::uint64_t latestOrder = 0;
    for (int ch = 0; ch < channelCount; ++ch)
        for (int note = 0; note < 128; ++note)
        {
            const auto& entry = held[static_cast<size_t> (ch)][static_cast<size_t> (note)];
            if (entry.down && (latestNote < 0 || entry.order > latestOrder))
            {
                latestChannel = ch;
                latestNote = note;
                latestOrder = entry.order;
            }
        }

    if (latestNote >= 0)
    {
        const auto& entry = held[static_cast<size_t> (latestChannel)][static_cast<size_t> (latestNote)];
        play (settings.stroke, keyChord, latestNote, latestChannel + 1, entry.velocity, newChord);
        return;
    }

    // With ring on, a plain stroke keeps its queued strikes, so a quick tap on the key still
    // sounds the whole chord.
    if (arpRunning || !settings.ring)
        cancelOwner (harmony, channel);
    if (arpRunning)
    {
        // Opens the short window in which recentlyReleased() lets the next chord connect.
        releasedSmooth = settings.smoothChords;
        releasedAt = settings.smoothChords ? clock : -1;
    }
    else
    {
        releasedSmooth = false;
        releasedAt = -1;
    }
    arpRunning = false;
    currentKey.exchange (-1);
}

void Performance::startRunningArpeggio()
{
    queueLength = 0;
    makeOrder();
    step = 0;
    nextStep = static_cast<double> (clock);
    arpRunning = orderCount > 0;
}

// Compares old and new settings while the old ones are still stored, acts on the sounding chord,
// and only then stores the new ones. A chord that is still alive is replayed; a change of mode
// ends it instead.
void Performance::setSettings (const HarmonySettings& newSettings, int wholeInstrumentTranspose)
{
    const auto old = settings;
    const auto modeUnchanged = old.midiPlay == newSettings.midiPlay;
    const auto changed = chordChanged (old, newSettings) || transpose != wholeInstrumentTranspose;
    const auto chordAlive = arpRunning || chordKeyAlive (newSettings.arpHold);
    const auto replay = changed && modeUnchanged && chordAlive;

    if (changed && !replay)
    {
        queueLength = 0;
        arpRunning = false;
        // Comes before stop(), which clears the harmony id needed here. With ring on and the mode
        // unchanged, the old sound is left to ring.
        if (harmony >= 0 && !(modeUnchanged && newSettings.ring))
            engine.releaseHarmony (harmony, channel, Engine::everyPitch, changeFadeMs);
        if (!modeUnchanged)
            stop();
    }

    // Switched-off voices are faded even when ring is on; the old mask limits this to voices that
    // were enabled until now.
    if (harmony >= 0)
        for (int i = 0; i < juce::jmin (chord.count, padCount); ++i)
            if (voiceEnabled (old, i) && !voiceEnabled (newSettings, i))
                engine.releaseHarmony (harmony, channel, chord.tones[static_cast<size_t> (i)].note,
                                       changeFadeMs);

    // Switching repeat on restarts an arpeggio chord only if it came from the panel or its key
    // still keeps it alive.
    const auto startArp = !changed && !old.arp && newSettings.arp && newSettings.stroke == 2 &&
                          harmony >= 0 && (fromPanel || chordKeyAlive (newSettings.arpHold));
    if (old.arp && !newSettings.arp && arpRunning)
    {
        arpRunning = false;
        queueLength = 0;
    }

    settings = newSettings;
    transpose = wholeInstrumentTranspose;

    if (replay)
    {
        // play() multiplies by the new strike, so the old factor is divided out first; at zero
        // that is impossible and the stored strength is passed on.
        const auto velocity = old.strike > 0.0f ? strength / old.strike : strength;
        play (settings.stroke, fromPanel, key, channel, velocity, replayedChord);
        return;
    }

    if (startArp)
        startRunningArpeggio();

    // Taken before the wrap below, because swing makes a step's length depend on whether its
    // number is even.
    const auto stepBefore = step;
    if ((old.arpPattern != settings.arpPattern || old.voices != settings.voices) && chord.count > 0)
    {
        makeOrder();
        step = orderCount > 0 ? step % orderCount : 0;
    }

    // Scales the remaining wait instead of restarting it: with 6000 samples left, doubling the
    // tempo leaves 3000. An overdue step counts as zero wait.
    if (arpRunning &&
        (old.tempo != settings.tempo || old.arpRate != settings.arpRate || old.swing != settings.swing))
    {
        const auto oldLength = stepLength (old, sampleRate, stepBefore);
        const auto newLength = interval (step);
        if (oldLength > 0.0)
            nextStep = static_cast<double> (clock) +
                       std::max (nextStep - static_cast<double> (clock), 0.0) * newLength / oldLength;
    }
}
} // namespace handpan
