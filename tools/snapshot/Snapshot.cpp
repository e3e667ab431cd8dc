/*
 * Paints one picture of the editor by playing through a short session with the instrument.
 * paintSnapshot() applies sound, tuning and parameters, sends the strikes and notes through the
 * processor and then opens the editor, which so meets an instrument that has already sounded.
 * Clicks and the hover follow, and the image is taken last. A step that fails fills error and
 * returns an empty image.
 */
#include "Snapshot.h"

#include "editor/PanSurface.h"

namespace handpan::snapshot
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms

// Searches depth first, starting with the root itself, and returns the first match, or null if no
// component has the ID.
juce::Component* findByID (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findByID (*child, id))
            return found;
    return nullptr;
}

void collectIDs (juce::Component& root, juce::StringArray& ids)
{
    if (root.getComponentID().isNotEmpty())
        ids.addIfNotAlreadyThere (root.getComponentID());
    for (auto* child : root.getChildren())
        collectIDs (*child, ids);
}

/** A mouse move as the framework delivers it, in the component's own coordinates. */
juce::MouseEvent moveTo (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             0,
             false };
}

// The order matters: a sound may bring its own tuning and parameter values, so the explicit
// choices come after it.
bool applyState (HandpanProcessor& processor, const SnapshotOptions& options, juce::String& error)
{
    if (options.sound >= 0)
        processor.setCurrentProgram (options.sound);
    if (options.tuning >= 0)
    {
        // The size of the library is known only once the processor exists, so the upper limit is
        // checked here and not while parsing.
        const auto available = (int) processor.tuningLibrary().presets().size();
        if (options.tuning >= available)
        {
            error = "There is no tuning " + juce::String (options.tuning) + "; the library holds " +
                    juce::String (available) + ".";
            return false;
        }
        processor.loadTuning (options.tuning);
    }
    for (const auto& [id, value] : options.parameters)
    {
        if (processor.state().getParameter (id) == nullptr)
        {
            error = "There is no parameter \"" + id + "\".";
            return false;
        }
        processor.setParameter (id, value);
    }
    return true;
}

/** Plays the strikes and notes and renders the audio that lets the editor see them. */
void play (HandpanProcessor& processor, const SnapshotOptions& options)
{
    // The processor must be prepared before it handles a block.
    processor.prepareToPlay (sampleRate, blockSize);
    for (const auto field : options.strikes)
    {
        const auto note = processor.padNote (field);
        processor.enqueue ({ Command::padStrike, field, note, 0.9f, note });
    }
    juce::MidiBuffer midi;
    for (const auto note : options.notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    // Rounded up to whole blocks, and at least one, so that the strikes and notes are processed:
    // 25 ms are 2.5 blocks and run as 3, and 0 ms runs as 1.
    const auto blocks = juce::jmax (1, (int) std::ceil (options.afterMs / 1000.0 * sampleRate / blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        processor.processBlock (buffer, midi);
        // The notes belong to the first block; left in the buffer, they would be struck again in
        // each block.
        midi.clear();
    }
}
} // namespace

juce::Image paintSnapshot (const SnapshotOptions& options, juce::String& error, juce::StringArray* ids)
{
    // A fresh user-data folder: the picture never depends on, nor touches, the user's presets.
    const struct Folder
    {
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
        const juce::File file = juce::File::createTempFile ("handpan-snapshot");
    } folder;
    HandpanProcessor processor (folder.file.getChildFile ("tunings.json"),
                                folder.file.getChildFile ("Presets"));
    if (!applyState (processor, options, error))
        return {};
    play (processor, options);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // Gathered before anything below can fail, so the caller has the IDs even when the component
    // or a button is not found.
    if (ids != nullptr)
        collectIDs (*editor, *ids);

    juce::Component* target = editor.get();
    // Looked up before the clicks, so the component has to exist in the editor as it opens.
    if (options.componentId.isNotEmpty())
        target = findByID (*editor, options.componentId);
    if (target == nullptr)
    {
        error = "The editor has no component \"" + options.componentId + "\"; --list shows its IDs.";
        return {};
    }

    for (const auto& id : options.clicks)
    {
        auto* button = dynamic_cast<juce::Button*> (findByID (*editor, id));
        if (button == nullptr)
        {
            error = "The editor has no button \"" + id + "\"; --list shows its IDs.";
            return {};
        }
        button->triggerClick();
        // triggerClick() only posts a message; the message loop has to run for a moment before the
        // button acts on it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    if (options.hover >= 0)
    {
        auto* pan = findByID (*editor, "handpan-surface");
        if (pan == nullptr)
        {
            error = "The editor has no pan surface to hover over.";
            return {};
        }
        pan->mouseMove (moveTo (*pan, PanSurface::centre (options.hover)));
    }

    auto image = target->createComponentSnapshot (target->getLocalBounds(), true, options.scale);
    // The editor refers to the processor and must go first. The folder is declared before both, so
    // it is deleted last.
    editor.reset();
    processor.releaseResources();
    return image;
}
} // namespace handpan::snapshot
