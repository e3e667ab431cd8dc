/*
 * Turns a parsed MIDI score into audio by driving the instrument offline, the way a host would.
 * The constructor creates the processor, configure() brings it into the state the options ask for,
 * and render() then feeds it blocks of MIDI with a moving play head and passes the sound to the
 * output. Steps that can fail return false with a sentence in error, and configure() stops at the
 * first one that does. Planning, tempo and rendering read the same processor, so configure()
 * belongs before them.
 */
#include "Renderer.h"
#include "ParameterText.h"

#include "tunings/ScalaScale.h"

#include <cmath>
#include <ctime>

namespace handpan::render
{
namespace
{
// Decides where tunings and presets are kept: without a user-data folder both paths are passed on
// empty, otherwise both lie inside that folder.
std::unique_ptr<HandpanProcessor> makeProcessor (const juce::File& userData)
{
    if (userData == juce::File())
        return std::make_unique<HandpanProcessor> (juce::File(), juce::File());
    return std::make_unique<HandpanProcessor> (userData.getChildFile ("tunings.json"),
                                               userData.getChildFile ("Presets"));
}

// Reads the processor time the process has used, not the time of day, so a caller takes two
// readings and subtracts them.
double cpuSecondsNow()
{
    return (double) std::clock() / CLOCKS_PER_SEC;
}
} // namespace

// The options are copied, so the caller's object need not outlive the renderer.
Renderer::Renderer (const RenderOptions& renderOptions)
    : options (renderOptions), instrument (makeProcessor (renderOptions.userData))
{
}

std::size_t Renderer::sampleBankBytes (const SampleBank& bank)
{
    return bank.decodedBytes();
}

bool Renderer::configure (juce::String& error)
{
    // Checked first, since the steps below would otherwise set up an instrument whose recordings
    // are unusable.
    if (instrument->sampleBank().error.isNotEmpty())
    {
        error = "The instrument's recordings could not be decoded: " + instrument->sampleBank().error;
        return false;
    }
    // The scale comes last: a mapping's frequencies are heard at the concert pitch just set.
    return applySound (error) && applyTuning (error) && applySettings (error) && applyTuningFile (error);
}

// Runs after applyTuning() and so replaces the tuning chosen there; without a file that choice
// stays.
bool Renderer::applyTuningFile (juce::String& error)
{
    if (options.tuningFile == juce::File())
        return true;

    juce::String scaleText, mappingText;
    ScalaScale scale;
    std::optional<KeyboardMapping> mapping;
    if (!readScalaFile (options.tuningFile, scaleText, error))
        return false;
    if (!readScalaScale (scaleText, scale, error))
    {
        // The parsers' messages get the file's name in front; those of readScalaFile are passed on
        // as they are.
        error = options.tuningFile.getFileName() + ": " + error;
        return false;
    }
    if (options.keyboardMapping != juce::File())
    {
        // Filled only when a mapping file is given, so tuningFromScala can tell "no mapping" from
        // one that was read.
        mapping.emplace();
        if (!readScalaFile (options.keyboardMapping, mappingText, error))
            return false;
        if (!readKeyboardMapping (mappingText, *mapping, error))
        {
            error = options.keyboardMapping.getFileName() + ": " + error;
            return false;
        }
    }

    TuningPreset tuning;
    // concertPitch() is read this late because the sound, the tuning and the settings applied
    // before may have changed it.
    if (!tuningFromScala (scale, mapping, { (double) originalNotes[0], instrument->concertPitch() }, tuning,
                          error))
    {
        error = options.tuningFile.getFileName() + ": " + error;
        return false;
    }
    // A scale without a name goes by its file name: "slendro.scl" becomes "slendro".
    if (tuning.name.isEmpty())
        tuning.name = options.tuningFile.getFileNameWithoutExtension();
    instrument->playTuning (tuning);
    return true;
}

// A preset file takes precedence: when one is given, options.sound is not looked at.
bool Renderer::applySound (juce::String& error)
{
    if (options.preset != juce::File())
    {
        // A folder and a missing file are caught before loading, so that each gets its own
        // message.
        if (options.preset.isDirectory())
        {
            error = "The preset " + options.preset.getFullPathName() + " is a folder, not a preset file.";
            return false;
        }
        if (!options.preset.existsAsFile())
        {
            error = "The preset file " + options.preset.getFullPathName() + " does not exist.";
            return false;
        }
        if (!instrument->loadUserPreset (options.preset))
        {
            // The processor may leave no reason for a failed load; the general sentence keeps the
            // promise that false comes with a message.
            error = instrument->presetError();
            if (error.isEmpty())
                error = "The preset file " + options.preset.getFullPathName() + " could not be loaded.";
            return false;
        }
        return true;
    }

    if (options.sound.isEmpty())
        return true; // the processor starts with the first factory sound

    const auto names = HandpanProcessor::presetNames();
    int number = 0;
    // Text that reads as a whole number is not tried as a name. Users count from 1 and the
    // processor from 0: "3" loads index 2, and "0" is refused.
    if (parseWholeNumber (options.sound, number))
    {
        if (number < 1 || number > names.size())
        {
            error = "There is no factory sound " + options.sound.trim() + "; they are numbered 1 to " +
                    juce::String (names.size()) + " (see --list-sounds).";
            return false;
        }
        instrument->loadPreset (number - 1);
        return true;
    }

    for (int index = 0; index < names.size(); ++index)
        if (names[index].equalsIgnoreCase (options.sound.trim()))
        {
            instrument->loadPreset (index);
            return true;
        }

    error = "Unknown sound \"" + options.sound + "\"; --list-sounds shows the factory sounds.";
    return false;
}

bool Renderer::applyTuning (juce::String& error)
{
    if (options.tuning.isEmpty())
        return true;

    const auto& list = instrument->tuningLibrary().presets();
    // Case and blanks around the option's text do not matter; if two tunings share a name, the
    // earlier one in the library is loaded.
    for (size_t index = 0; index < list.size(); ++index)
        if (list[index].name.equalsIgnoreCase (options.tuning.trim()))
        {
            instrument->loadTuning ((int) index);
            return true;
        }

    error = "Unknown tuning \"" + options.tuning + "\"; --list-tunings shows the tunings.";
    // A tuning may be unknown just because the custom tunings failed to load, so the library's own
    // problem is added to the message.
    if (const auto& problem = instrument->tuningLibrary().lastError(); problem.isNotEmpty())
        error << " (The custom tunings could not be read: " << problem << ")";
    return false;
}

bool Renderer::applySettings (juce::String& error)
{
    // Settings take effect one by one in the order given: a repeated ID ends at its last value,
    // and the ones before a failure stay set.
    for (const auto& [id, text] : options.settings)
    {
        auto* parameter = instrument->state().getParameter (id);
        if (parameter == nullptr)
        {
            error = "Unknown parameter \"" + id + "\"; --list-params shows the IDs.";
            return false;
        }

        float plainValue = 0.0f;
        if (!plainValueFromText (*parameter, id, text, plainValue, error))
            return false;
        instrument->setParameter (id, plainValue);
    }
    return true;
}

// A tempo option of zero or less counts as not given.
double Renderer::standaloneTempo() const
{
    return options.tempo > 0.0 ? options.tempo : (double) instrument->value ("tempo");
}

double Renderer::plannedSeconds (const MidiScore& score) const
{
    const auto tail = options.autoTail ? instrument->getTailLengthSeconds() : options.tailSeconds;
    // For example, 480000 samples at 48000 Hz with a tail of 2 s make 12 s.
    return (double) score.lengthSamples / options.sampleRate + tail;
}

// Two time lines run here: "processed" counts frames fed to the processor, while positions in the
// output lie behind it by the latency. MIDI and transport follow the first, the end of the music
// and the tail the second.
bool Renderer::render (const MidiScore& score, AudioFileOutput& output,
                       const std::function<void (double)>& progress, juce::String& error)
{
    const auto rate = options.sampleRate;
    const auto blockSize = options.blockSize;
    auto& processor = *instrument;

    processor.setNonRealtime (true);
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // A state or preset load asks the next block for a reset, which would drop the phrase's start
    // command: one discarded block of silence takes it first.
    playHead.moveTo (0, rate, options.tempo > 0.0 ? options.tempo : score.tempo.bpmAt (0.0), 0.0, false);
    processor.processBlock (block, midi);

    if (score.startPhrase)
    {
        Command start;
        start.type = Command::phraseStart;
        processor.enqueue (start);
    }

    // The effects chain delays its output; the file starts where the music starts.
    const auto latency = (std::int64_t) processor.getLatencySamples();
    const auto contentEnd = score.lengthSamples;
    // A function rather than a value, because the processor's tail length can change while the
    // music plays; it is asked again further down.
    const auto tailBound = [&processor, rate]
    { return (std::int64_t) std::ceil (processor.getTailLengthSeconds() * rate); };
    auto outputEnd =
        contentEnd +
        (options.autoTail ? tailBound() : (std::int64_t) std::llround (options.tailSeconds * rate));
    bool tailMeasured = !options.autoTail;

    // Quiet blocks of an automatic tail wait here: written if the sound returns, dropped once the
    // output has stayed silent long enough.
    const auto silenceFrames = (int) std::ceil (silenceSeconds * rate);
    // Fewer than silenceFrames frames are waiting whenever a block is added, since reaching that
    // number ends the loop, so room for one more block is enough. A fixed tail does not use the
    // buffer.
    juce::AudioBuffer<float> pending (2, options.autoTail ? silenceFrames + blockSize : 1);
    int pendingFrames = 0;

    auto writePending = [&]
    {
        const bool ok = output.write (pending.getArrayOfReadPointers(), pendingFrames, error);
        pendingFrames = 0;
        return ok;
    };

    // Taken after the preparation and the discarded block, so neither counts towards the measured
    // time.
    const auto cpuAtStart = cpuSecondsNow();
    auto nextEvent = score.events.begin();
    std::int64_t processed = 0; // frames through the processor, latency included
    bool silent = false;

    while (processed < latency + outputEnd && !silent)
    {
        // The last block is cut to what is left: 1000 frames in blocks of 480 run as 480, 480 and
        // 40.
        const auto frames = (int) juce::jmin ((std::int64_t) blockSize, latency + outputEnd - processed);
        block.setSize (2, frames, false, false, true);

        midi.clear();
        // Relies on the events being sorted by sample. Positions become offsets within the block:
        // with blocks of 480, an event at sample 500 goes into the second block at offset 20.
        for (; nextEvent != score.events.end() && nextEvent->sample < processed + frames; ++nextEvent)
            midi.addEvent (nextEvent->bytes.data(), nextEvent->size, (int) (nextEvent->sample - processed));

        const auto seconds = (double) processed / rate;
        // The tempo option wins; without it a phrase follows the instrument's own tempo, and a
        // plain score follows its tempo map.
        const auto bpm = options.tempo > 0.0 ? options.tempo
                         : score.startPhrase ? standaloneTempo()
                                             : score.tempo.bpmAt (seconds);
        // A constant tempo needs one multiplication, as 3 s at 120 bpm are 6 quarters; under a
        // tempo map the score has to add up the quarters itself.
        const auto quarters = options.tempo > 0.0 || score.startPhrase ? seconds * bpm / 60.0
                                                                       : score.tempo.quartersAt (seconds);
        // The transport stops where the music ends, as a host's does at the end of a song.
        playHead.moveTo (processed, rate, bpm, quarters, processed < contentEnd);

        processor.processBlock (block, midi);

        // Drops the latency from the front. With a latency of 600 and blocks of 512, the first
        // block is skipped whole, the second loses 88 frames and starts the output at 0, and the
        // third continues at 1024 - 600 = 424.
        const auto skip = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) frames, latency - processed);
        const auto outputStart = juce::jmax ((std::int64_t) 0, processed - latency);
        processed += frames;
        const auto count = frames - skip;
        if (count <= 0)
            continue;

        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = block.getReadPointer (channel, skip);
            for (int i = 0; i < count; ++i)
            {
                // Checked before the block reaches the output: a single NaN or infinity ends the
                // render.
                if (!std::isfinite (samples[i]))
                {
                    error = "The instrument produced an invalid sample at " +
                            juce::String ((double) (outputStart + i) / rate, 3) + " s; nothing was written.";
                    return false;
                }
                peak = juce::jmax (peak, std::abs (samples[i]));
            }
        }

        if (!tailMeasured && outputStart + count >= contentEnd)
        {
            // Measured once the music has played, when delay times follow the tempo in use.
            outputEnd = juce::jmax (outputStart + count, contentEnd + tailBound());
            tailMeasured = true;
        }

        const float* slice[] = { block.getReadPointer (0, skip), block.getReadPointer (1, skip) };
        // Blocks that start before the end of the music are written even when silent, so rests
        // survive. When sound returns, the waiting frames are written before the current block,
        // which keeps the order.
        if (options.autoTail && outputStart >= contentEnd && peak < silenceLevel)
        {
            for (int channel = 0; channel < 2; ++channel)
                pending.copyFrom (channel, pendingFrames, slice[channel], count);
            pendingFrames += count;
            silent = pendingFrames >= silenceFrames;
        }
        else if ((pendingFrames > 0 && !writePending()) || !output.write (slice, count, error))
            return false;

        // The total may change when the tail is measured, so the fraction need not grow evenly.
        if (progress)
            progress ((double) processed / (double) (latency + outputEnd));
    }

    // Frames still waiting in "pending" were not written and so are not counted. The statistics
    // are set only by a render that succeeds.
    measured.frames = output.framesWritten();
    measured.audioSeconds = (double) measured.frames / rate;
    measured.cpuSeconds = cpuSecondsNow() - cpuAtStart;
    measured.sampleBankBytes = sampleBankBytes (processor.sampleBank());
    processor.releaseResources();
    // The play head is declared after the instrument and so destroyed before it; detaching it
    // leaves the processor no dangling pointer.
    processor.setPlayHead (nullptr);
    return true;
}
} // namespace handpan::render
