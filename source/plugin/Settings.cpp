/*
 * Parameter values flow out of the processor here as plain records: percentages and MIDI-style
 * strengths become fractions, choices become integers, and runs of adjacent parameters become
 * arrays. The chord and pad queries build on those records and add what the performer and engine
 * report as sounding. Tuning changes go the other way, from a preset through host gestures into
 * the parameters. The name, notes and cents of the current tuning are remembered beside the
 * parameters under tuningLock, and the name is reported only while the parameters still match the
 * remembered values.
 */
#include "plugin/Processor.h"

// Conversion of the parameters into the settings records of the engine, the performer and the
// effects chain, and the processor's tuning and chord queries. The settings functions read
// atomics only, so the audio thread calls them too.

namespace handpan
{
namespace
{
// As a power of a value between 0 and 1, 0.65 lifts 0.5 to about 0.64 and 1.65 lowers it to about
// 0.32. Any choice other than 0 and 2 gives the straight line.
float velocityExponentFor (float curveChoice)
{
    switch ((int) curveChoice) // truncated toward zero
    {
        case 0:
            return 0.65f;
        case 2:
            return 1.65f;
        default:
            return 1.0f;
    }
}
} // namespace

std::array<int, padCount> HandpanProcessor::tuningNotes() const
{
    std::array<int, padCount> notes {};
    // Relies on the tuning parameters standing next to each other in the index, in pad order from
    // tuneFirst.
    for (int pad = 0; pad < padCount; ++pad)
        notes[(size_t) pad] = rounded ((param::Index) (param::tuneFirst + pad));
    return notes;
}

FieldCents HandpanProcessor::tuningCents() const
{
    FieldCents cents {};
    for (int pad = 0; pad < padCount; ++pad)
        cents[(size_t) pad] = raw ((param::Index) (param::centsFirst + pad));
    return cents;
}

double HandpanProcessor::concertPitch() const
{
    // To a thousandth of a hertz: through the parameter's normalised form 440 comes back as
    // 439.99997, which would detune every field by a hair at the default.
    return std::round ((double) raw (param::concertPitch) * 1000.0) / 1000.0;
}

PlayingSettings HandpanProcessor::playingSettings() const
{
    PlayingSettings settings;
    settings.strike = raw (param::strike) / 127.0f;
    settings.human = raw (param::human) / 100.0f;
    settings.damping = raw (param::dampingAmount) / 100.0f;
    settings.releaseMs = raw (param::release);
    settings.velocityExponent = velocityExponentFor (raw (param::velocityCurve));
    settings.impact = raw (param::impact) * 0.01f;
    settings.sympathy = raw (param::sympathy) * 0.01f;
    settings.technique = techniqueAt (rounded (param::technique));
    settings.letRing = switchOn (param::ring);
    settings.mapping = rounded (param::mapping);
    settings.baseKey = rounded (param::base);
    settings.transpose = rounded (param::transpose);
    // The notes go in untransposed; the transposition travels in its own field.
    settings.notes = tuningNotes();
    settings.cents = tuningCents();
    settings.concertHz = concertPitch();
    return settings;
}

HarmonySettings HandpanProcessor::harmonySettings() const
{
    HarmonySettings settings;
    settings.midiPlay = rounded (param::midiPlay);
    settings.chordRoot = rounded (param::chordRoot);
    settings.chordQuality = rounded (param::chordQuality);
    settings.chordVoicing = rounded (param::chordVoicing);
    // Shifted down by one, so choice 0 becomes -1 and choice 1 becomes 0.
    settings.chordBass = rounded (param::chordBass) - 1;
    settings.chordOctave = rounded (param::chordOctave);
    settings.chordTuning = rounded (param::chordTuning);
    settings.stroke = rounded (param::stroke);
    settings.arpPattern = rounded (param::arpPattern);
    settings.arpRate = rounded (param::arpRate);
    settings.arp = switchOn (param::arp);
    settings.arpHold = switchOn (param::arpHold);
    settings.smoothChords = switchOn (param::smoothChords);
    settings.ring = switchOn (param::ring);
    settings.strumTime = raw (param::strumTime);
    settings.arpStrength = raw (param::arpStrength) / 127.0f;
    settings.strike = raw (param::strike) / 127.0f;
    settings.swing = raw (param::swing) / 100.0f;
    settings.gate = raw (param::gate) / 100.0f;
    settings.human = raw (param::human) / 100.0f;
    // Not a parameter but the processor's own atomic, which holds 100 until another tempo is
    // stored.
    settings.tempo = tempo.load();
    // One bit per tone, tone 0 lowest: with tones 0, 2 and 3 switched on the mask is 1 + 4 + 8 =
    // 13.
    std::uint16_t voices = 0;
    for (int tone = 0; tone < padCount; ++tone)
        if (switchOn ((param::Index) (param::voiceFirst + tone)))
            voices = (std::uint16_t) (voices | (1u << tone));
    settings.voices = voices;
    settings.tuning = tuningNotes();
    return settings;
}

FxSettings HandpanProcessor::effectSettings() const
{
    FxSettings settings;
    // Values are passed in their parameters' own units, without the scaling the playing settings
    // get.
    for (int row = 0; row < fxParameterCount; ++row)
        settings.values[(size_t) row] = raw ((param::Index) (param::fxFirst + row));
    for (int page = 0; page < fxPageCount; ++page)
        settings.enabled[(size_t) page] = switchOn ((param::Index) (param::enableFirst + page));
    settings.driveType = rounded (param::driveType);
    settings.modType = rounded (param::modType);
    settings.reverbType = rounded (param::reverbType);
    settings.delaySync = rounded (param::delaySync);
    settings.tempo = tempo.load();
    return settings;
}

//==============================================================================
ChordShape HandpanProcessor::selectedChord() const
{
    const auto h = harmonySettings();
    auto root = h.chordRoot;
    auto key = -1;
    // In this mode the chord being sounded overrides the chosen root: key 62 gives root 2. With no
    // chord sounding the key is -1, which must not reach the remainder, since -1 % 12 is -1 in
    // C++; the chosen root then stands.
    if (h.midiPlay == 1)
    {
        key = performance.currentChordKey();
        if (key >= 0)
            root = key % 12;
    }
    return chords->shape (chordRequest (h, root, key, rounded (param::transpose)));
}

int HandpanProcessor::padNote (int pad) const
{
    // A pad number outside the instrument gives -1 instead of reading past the arrays.
    if (pad < 0 || pad >= padCount)
        return -1;

    // A pad that still rings reports the note it was struck with, even if the tuning or chord has
    // changed since. At a level of 0.03 or less the answer comes from the settings instead.
    if (engine.padLevel (pad) > 0.03f)
        return engine.padNote (pad);

    if (switchOn (param::midiPlay))
    {
        const auto chord = selectedChord();
        // The first chord tone placed on the pad decides; a pad the chord leaves out falls through
        // to its tuning note.
        for (int i = 0; i < chord.count; ++i)
            if (chord.tones[(size_t) i].pad == pad)
                return chord.tones[(size_t) i].note;
    }

    return rounded ((param::Index) (param::tuneFirst + pad)) + rounded (param::transpose);
}

juce::String HandpanProcessor::tuningName() const
{
    const juce::ScopedLock lock (tuningLock);
    const auto notes = tuningNotes();
    const auto cents = tuningCents();
    // The remembered name comes before the library search, so of two entries with equal notes and
    // cents the one loaded keeps its name. An empty name, as deleteTuning leaves it, goes on to
    // the search.
    if (notes == currentTuningNotes && sameCents (cents, currentTuningCents) &&
        currentTuningName.isNotEmpty())
        return currentTuningName;

    for (const auto& preset : tunings.presets())
        if (preset.notes == notes && sameCents (preset.cents, cents))
            return preset.name;

    return "Custom tuning";
}

TuningPreset HandpanProcessor::currentTuning() const
{
    return { tuningName(), tuningNotes(), tuningCents() };
}

void HandpanProcessor::loadTuning (int index)
{
    // Held across the list access and the call below; playTuning takes the same lock again, which
    // works because a JUCE CriticalSection is re-entrant.
    const juce::ScopedLock lock (tuningLock);
    const auto& list = tunings.presets();
    if (index < 0 || index >= (int) list.size())
        return;

    playTuning (list[(size_t) index]);
}

void HandpanProcessor::playTuning (const TuningPreset& preset)
{
    const juce::ScopedLock lock (tuningLock);
    // Raised before the first value is written and again after the last, for example from 0 to 1
    // to 2, so the count shows whether a set is half written.
    tuningSequence.fetch_add (1, std::memory_order_acq_rel);
    // The host is given normalised values, hence the conversion from the plain one. The ID must
    // exist in the layout, as the pointer is used unchecked.
    const auto set = [this] (const char* id, float plainValue)
    {
        auto* parameter = parameters.getParameter (id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    };
    for (int pad = 0; pad < padCount; ++pad)
    {
        set (tuningIds[(size_t) pad], (float) preset.notes[(size_t) pad]);
        set (centsIds[(size_t) pad], preset.cents[(size_t) pad]);
    }
    currentTuningName = preset.name;
    currentTuningNotes = preset.notes;
    currentTuningCents = preset.cents;
    tuningSequence.fetch_add (1, std::memory_order_acq_rel);
}

bool HandpanProcessor::saveTuning (const juce::String& name, const std::array<int, padCount>& notes,
                                   const FieldCents& cents)
{
    // Saving leaves the parameters alone, so the new name shows only if the stored notes and cents
    // are also the ones in use. When the library refuses, the remembered tuning stays as it was.
    const juce::ScopedLock lock (tuningLock);
    if (!tunings.save (name, notes, cents))
        return false;
    currentTuningName = name.trim();
    currentTuningNotes = notes;
    currentTuningCents = cents;
    return true;
}

bool HandpanProcessor::renameTuning (const juce::String& name, const juce::String& newName)
{
    const juce::ScopedLock lock (tuningLock);
    if (!tunings.rename (name, newName))
        return false;
    // Compared without regard to case, so renaming "moon" also updates a current tuning called
    // "Moon".
    if (currentTuningName.equalsIgnoreCase (name))
        currentTuningName = newName.trim();
    return true;
}

bool HandpanProcessor::deleteTuning (const juce::String& name)
{
    const juce::ScopedLock lock (tuningLock);
    if (!tunings.remove (name))
        return false;
    // The notes stay; they are named again by whatever list entry still matches them.
    if (currentTuningName.equalsIgnoreCase (name))
        currentTuningName.clear();
    return true;
}
} // namespace handpan
