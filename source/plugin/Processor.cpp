#include "plugin/Processor.h"

#include "plugin/TailLength.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace handpan
{
namespace
{
/** The editor's strikes, keys and strokes play on MIDI channel 1. */
constexpr int editorChannel = 1;
constexpr float panelStrokeVelocity = 0.85f;

static_assert (Command::strokeUp - Command::strokeDown == strokeUp &&
                   Command::strokeArpeggio - Command::strokeDown == strokeArpeggio,
               "stroke commands follow the stroke numbers");
} // namespace

static_assert (param::count == HandpanProcessor::parameterCount, "parameter cache must hold every parameter");

HandpanProcessor::HandpanProcessor (juce::File tuningsFile, juce::File presetFolder)
    : juce::AudioProcessor (BusesProperties().withOutput ("Stereo", juce::AudioChannelSet::stereo(), true)),
      engine (*bank), performance (engine, *chords), tunings (tuningsFile), presets (presetFolder),
      parameters (*this, nullptr, "KelvoHandpanState", layout())
{
    fillParameterCache();
    for (auto& chosen : chosenEffectPresets)
        chosen.store (-1);

    // A damaged custom tunings file hides every custom tuning; the editor reports it once.
    if (tunings.lastError().isNotEmpty())
        tuningsProblem = tunings.lastError() + "\n\nFile: " + tunings.file().getFullPathName();

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters.addParameterListener (withId->getParameterID(), this);

    loadPreset (0);
    hostPrograms.waitOnHostThreads (wrapperType == wrapperType_VST3);
}

juce::String HandpanProcessor::takeTuningsProblem()
{
    return std::exchange (tuningsProblem, {});
}

HandpanProcessor::~HandpanProcessor()
{
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters.removeParameterListener (withId->getParameterID(), this);
}

void HandpanProcessor::fillParameterCache()
{
    auto put = [this] (int index, const juce::String& id)
    {
        cache[(size_t) index] = parameters.getRawParameterValue (id);
        auto* parameter = parameters.getParameter (id);
        jassert (cache[(size_t) index] != nullptr && parameter != nullptr);
        cacheDefaults[(size_t) index] = parameter->convertFrom0to1 (parameter->getDefaultValue());
    };

    for (const auto& row : fxParameters())
        put (param::fxFirst + row.index, row.id);
    for (const auto& row : parameterRows())
        put (row.index, parameterId (row));
}

juce::AudioProcessorValueTreeState::ParameterLayout HandpanProcessor::layout()
{
    return parameterLayout();
}

//==============================================================================
float HandpanProcessor::value (juce::StringRef id) const
{
    if (auto* rawValue = parameters.getRawParameterValue (id))
        return rawValue->load();
    return 0.0f;
}

void HandpanProcessor::setParameter (juce::StringRef id, float plainValue)
{
    if (auto* parameter = parameters.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

void HandpanProcessor::parameterChanged (const juce::String&, float)
{
    if (!applying.load())
        currentProgram.store (-1);
}

bool HandpanProcessor::enqueue (Command command)
{
    if (command.type == Command::panic)
    {
        panicRequest.store (true);
        return true;
    }

    return commandsToAudio.push (command);
}

//==============================================================================
bool HandpanProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void HandpanProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    engine.setSettings (playingSettings());
    engine.prepare (sampleRate);
    performance.prepare (sampleRate);
    effects.prepare (sampleRate, maximumBlockSize, effectSettings());
    setLatencySamples (effects.latencySamples());
    phrase.stop();
    level.store (0.0f);
    reduction.store (0.0f);
    hostWasPlaying = false;
    // Before the first block, so that the host hears the values with that block's output.
    announceParameters();
}

void HandpanProcessor::releaseResources()
{
    engine.stop();
    performance.stop();
    effects.reset();
    phrase.stop();
    level.store (0.0f);
    reduction.store (0.0f);
}

void HandpanProcessor::runCommand (const Command& command, float strikeSetting)
{
    switch (command.type)
    {
        case Command::padStrike:
            engine.strikePad (command.technique == Command::parameterTechnique
                                  ? engine.settings().technique
                                  : techniqueAt (command.technique),
                              command.pad, command.velocity * strikeSetting, editorChannel, command.note,
                              command.pitch, Engine::noHarmony);
            break;
        case Command::guStrike:
            engine.strikeGu (command.velocity * strikeSetting, editorChannel, Engine::tunedNote);
            break;
        case Command::guRelease:
            engine.releaseNote (engine.guKey(), editorChannel);
            break;
        case Command::keyRelease:
            engine.releaseNote (command.note, editorChannel);
            break;
        case Command::phraseStart:
            phrase.start();
            break;
        case Command::strokeDown:
        case Command::strokeUp:
        case Command::strokeArpeggio:
            phrase.stop();
            performance.play (command.type - Command::strokeDown, Performance::panelChord, Performance::noKey,
                              editorChannel, panelStrokeVelocity, Performance::newChord);
            break;
        case Command::keyNoteOn:
            performance.handle (juce::MidiMessage::noteOn (editorChannel, juce::jlimit (0, 127, command.note),
                                                           command.velocity));
            break;
        case Command::keyNoteOff:
            performance.handle (
                juce::MidiMessage::noteOff (editorChannel, juce::jlimit (0, 127, command.note)));
            break;
        default:
            break; // unknown types are ignored
    }
}

void HandpanProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    hostPrograms.noteAudioThread();

    buffer.clear();
    if (buffer.getNumChannels() < 2)
        return;
    // An offline export waits for takes still being decoded; live playing never does.
    engine.setOffline (isNonRealtime());

    // 1. A state restore in progress: stay silent rather than read a half-written state.
    const auto stateAtStart = stateSequence.load (std::memory_order_acquire);
    if ((stateAtStart & 1u) != 0)
    {
        midi.clear();
        return;
    }

    // 2. Tempo and transport.
    double tempoNow = raw (param::tempo);
    bool transportStopped = false, transportStarted = false;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
                tempoNow = *bpm;
            transportStopped = !position->getIsPlaying() && hostWasPlaying;
            transportStarted = position->getIsPlaying() && !hostWasPlaying;
            hostWasPlaying = position->getIsPlaying();
        }
    }
    tempo.store (tempoNow);

    // 3. Settings; the nine tuning notes are taken only as a complete set.
    const auto tuningAtStart = tuningSequence.load (std::memory_order_acquire);
    auto playing = playingSettings();
    // The parameter reads are relaxed, and a plain load may be performed before them on a weakly
    // ordered CPU, so that a tuning load begun meanwhile would go unnoticed. A read-modify-write
    // with release ordering keeps every read above it.
    if ((tuningAtStart & 1u) == 0 && tuningAtStart == tuningSequence.fetch_add (0, std::memory_order_acq_rel))
    {
        audioTuning = playing.notes;
        audioCents = playing.cents;
    }
    playing.notes = audioTuning;
    playing.cents = audioCents;

    auto harmony = harmonySettings();
    harmony.tuning = audioTuning;
    const auto fx = effectSettings();

    if (stateSequence.fetch_add (0, std::memory_order_acq_rel) != stateAtStart) // as for the tuning counter
    {
        midi.clear();
        return;
    }

    engine.setSettings (playing);
    performance.setSettings (harmony, playing.transpose);
    effects.setSettings (fx);

    if (transportStopped && wrapperType != wrapperType_Standalone)
        performance.transportStopped();
    // A run that starts in silence plays its part exactly as the last run from silence did, so
    // that two exports of a song agree; a run started over sounding notes carries on.
    if (transportStarted && engine.slotsInUse() == 0)
    {
        engine.restartVariation();
        performance.restartVariation();
    }

    // 4. Panic and reset stop everything and drop queued commands; otherwise run the commands.
    const bool panic = panicRequest.exchange (false);
    const bool reset = resetRequest.exchange (false);
    if (panic || reset)
    {
        engine.stop();
        performance.stop();
        effects.reset();
        phrase.stop();
        commandsToAudio.discard();
    }
    else
    {
        const auto strikeSetting = playing.strike;
        commandsToAudio.drain ([this, strikeSetting] (const Command& command)
                               { runCommand (command, strikeSetting); });
    }

    // 5. In runs between what happens: due MIDI, the audition phrase's and the performer's
    //    strikes, each at its sample; the engine renders the samples between them at once.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto phraseTempo = juce::jlimit (20.0, 400.0, tempoNow);
    const auto numSamples = buffer.getNumSamples();

    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();
    for (int i = 0; i < numSamples;)
    {
        for (; event != lastEvent && (*event).samplePosition <= i; ++event)
        {
            const auto metadata = *event;
            if (metadata.numBytes > 3)
                continue;
            performance.handle (
                juce::MidiMessage (metadata.data, metadata.numBytes, metadata.samplePosition));
        }

        auto run = (std::int64_t) (numSamples - i);
        if (event != lastEvent)
            run = std::min<std::int64_t> (run, (*event).samplePosition - i);
        run = std::min ({ run, phrase.samplesUntilDue(), performance.samplesUntilDue() });
        if (run > 0)
        {
            phrase.skip ((int) run);
            performance.skip ((int) run);
            engine.render (left + i, right + i, (int) run);
            i += (int) run;
            continue;
        }

        if (const auto strike = phrase.advance (sampleRate, phraseTempo); strike.pad >= 0)
            engine.strikePad (strike.pad, strike.accent * playing.strike, editorChannel, Engine::tunedNote,
                              Engine::tunedNote, Engine::noHarmony);

        performance.tick();
        engine.tick (left[i], right[i]);
        ++i;
    }

    effects.process (buffer, 0, -1);
    phraseRunning.store (phrase.running(), std::memory_order_relaxed);

    // 6. Output level: a peak hold with a 0.12 s decay. A block that is not finite never leaves:
    //    it is replaced by silence and everything that could hold the fault starts afresh (the
    //    effects' limiter already turned non-finite samples into silence and reports them).
    float peak = 0.0f;
    bool finite = !effects.takeNonFiniteInput();
    if (numSamples > 0 && !buffer.hasBeenCleared())
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < numSamples; ++i)
            {
                finite = finite && std::isfinite (samples[i]);
                peak = juce::jmax (peak, std::abs (samples[i]));
            }
        }
    if (!finite)
    {
        buffer.clear();
        peak = 0.0f;
        resetRequest.store (true);
    }
    auto newLevel = juce::jmax (peak, level.load() * (float) std::exp (numSamples / (sampleRate * -0.12)));
    level.store (newLevel <= 0.00001f ? 0.0f : newLevel);

    // The limiter's reduction: held, decaying by a factor e in 0.25 s.
    const auto blockReduction = -juce::Decibels::gainToDecibels (effects.takeLimiterGain(), -100.0f);
    const auto heldReduction =
        juce::jmax (blockReduction, reduction.load() * (float) std::exp (numSamples / (sampleRate * -0.25)));
    reduction.store (heldReduction < 0.01f ? 0.0f : heldReduction);

    midi.clear();
}

//==============================================================================
double HandpanProcessor::getTailLengthSeconds() const
{
    // The pads' sounding notes with transposition, fine tuning and concert pitch.
    const auto cents = tuningCents();
    const auto concertShift = 12.0 * std::log2 (juce::jmax (1.0, concertPitch()) / standardConcertHz);
    std::array<double, padCount> sounding {};
    const auto notes = tuningNotes();
    for (int pad = 0; pad < padCount; ++pad)
        sounding[(size_t) pad] =
            notes[(size_t) pad] + rounded (param::transpose) + cents[(size_t) pad] / 100.0 + concertShift;
    return tailLengthSeconds (*bank, sounding, effectSettings());
}

} // namespace handpan
