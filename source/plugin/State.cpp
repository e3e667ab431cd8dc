#include "core/XmlTextChecks.h"
#include "plugin/BuiltInPresets.h"
#include "plugin/Processor.h"

// The host's state blob and program list. A restore is bracketed by the state and tuning
// sequences so that the audio thread renders silence instead of a half-restored instrument.

namespace handpan
{
namespace
{
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

/** The framework's XML reader walks past the end of text that is not valid UTF-8, recurses once
    per nesting level and loops forever on an inner processing instruction, so a blob is unwrapped
    only when its text passes those checks. Called before anything else looks at a blob. */
std::unique_ptr<juce::XmlElement> unwrapState (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes)
        return {};
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = juce::jmin (sizeInBytes - headerBytes, declaredLength);
    const auto* text = static_cast<const char*> (data) + headerBytes;
    if (length <= 0 || !isStrictUtf8 (text, (size_t) length) ||
        !xmlSafeToParse (juce::String::fromUTF8 (text, length)))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
} // namespace

int HandpanProcessor::getNumPrograms()
{
    return (int) factorySounds().size();
}

int HandpanProcessor::getCurrentProgram()
{
    const auto waiting = hostPrograms.pending();
    return waiting >= 0 ? waiting : juce::jmax (0, currentProgram.load());
}

void HandpanProcessor::setCurrentProgram (int index)
{
    if (juce::isPositiveAndBelow (index, (int) factorySounds().size()))
        hostPrograms.change (index);
}

void HandpanProcessor::applyHostProgram (int index)
{
    loadPreset (index);
    // Hosts that took the program change inside their own parameter callback may have missed the
    // notifications; this makes them read every value again.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void HandpanProcessor::announceParameters()
{
    // An LV2 host believes the defaults of the plug-in's description until it is told otherwise,
    // while a new instance already holds the first factory sound, and a restored state that
    // equals what the instance held changes no parameter and so tells it nothing either. The
    // wrapper only flags the values here and sends them with the next block.
    if (wrapperType != wrapperType_LV2)
        return;

    applying.store (true);
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getValue());
    applying.store (false);
}

const juce::String HandpanProcessor::getProgramName (int index)
{
    return presetNames()[index];
}

void HandpanProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Saving never changes the instrument: a program change still on its way to the message
    // thread stays there, and the blob holds the values the host sees now.
    const juce::ScopedLock lock (tuningLock);
    auto tree = parameters.copyState();

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        auto child = tree.getChildWithProperty (idAttribute, ranged->getParameterID());
        if (!child.isValid())
        {
            child = juce::ValueTree (paramTag);
            child.setProperty (idAttribute, ranged->getParameterID(), nullptr);
            tree.appendChild (child, nullptr);
        }
        if (!child.hasProperty (valueAttribute))
            child.setProperty (valueAttribute, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }

    auto savedNotes = originalNotes;
    FieldCents savedCents {};
    for (int pad = 0; pad < padCount; ++pad)
    {
        const auto child = tree.getChildWithProperty (idAttribute, juce::String (tuningIds[(size_t) pad]));
        if (child.isValid())
            savedNotes[(size_t) pad] = (int) std::lround ((double) child.getProperty (valueAttribute));
        const auto fine = tree.getChildWithProperty (idAttribute, juce::String (centsIds[(size_t) pad]));
        if (fine.isValid())
            savedCents[(size_t) pad] = (float) (double) fine.getProperty (valueAttribute);
    }

    const bool namedTuning = savedNotes == currentTuningNotes && sameCents (savedCents, currentTuningCents);
    tree.setProperty ("tuningName", namedTuning ? currentTuningName : juce::String(), nullptr);
    tree.setProperty ("schema", currentPresetSchema, nullptr);
    tree.setProperty ("effectPage", shownEffectPage.load(), nullptr);
    tree.setProperty ("performancePage", shownPerformancePage.load(), nullptr);
    juce::StringArray effectPresets;
    for (const auto& chosen : chosenEffectPresets)
        effectPresets.add (juce::String (chosen.load()));
    tree.setProperty ("effectPresets", effectPresets.joinIntoString (","), nullptr);
    tree.setProperty ("preset", currentProgram.load(), nullptr);
    tree.setProperty ("userPresetName", userPresetName(), nullptr);
    tree.setProperty ("userPresetFile", userPresetFile(), nullptr);
    tree.setProperty ("userPresetModified", userPresetModified(), nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void HandpanProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = unwrapState (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    juce::String error;
    if (!tree.isValid() || !validatePreset (tree, error))
        return;

    hostPrograms.cancel(); // the restored state supersedes a program change still on its way
    const juce::ScopedLock lock (tuningLock);
    stateSequence.fetch_add (1, std::memory_order_acq_rel);
    tuningSequence.fetch_add (1, std::memory_order_acq_rel);

    for (int pad = 0; pad < padCount; ++pad)
    {
        const juce::String id (tuningIds[(size_t) pad]);
        if (!tree.getChildWithProperty (idAttribute, id).isValid())
            tree.appendChild (juce::ValueTree (paramTag, { { idAttribute, id },
                                                           { valueAttribute, originalNotes[(size_t) pad] } }),
                              nullptr);
    }
    if (!tree.getChildWithProperty (idAttribute, "impact").isValid())
        tree.appendChild (juce::ValueTree (paramTag, { { idAttribute, "impact" }, { valueAttribute, 0 } }),
                          nullptr);

    applying.store (true);
    parameters.replaceState (tree);
    applying.store (false);

    currentTuningNotes = tuningNotes();
    currentTuningCents = tuningCents();
    if (tree.hasProperty ("tuningName"))
        currentTuningName = tree.getProperty ("tuningName").toString();
    else
        currentTuningName = currentTuningNotes == originalNotes && sameCents (currentTuningCents, {})
                                ? juce::String ("Recorded D minor")
                                : juce::String();
    tuningSequence.fetch_add (1, std::memory_order_acq_rel);

    shownEffectPage.store (juce::jlimit (0, fxPageCount - 1, (int) tree.getProperty ("effectPage", 5)));
    shownPerformancePage.store (juce::jlimit (0, 3, (int) tree.getProperty ("performancePage", 0)));
    // The effect preset chosen on each page; a state saved before they were kept names none.
    const auto effectPresets =
        juce::StringArray::fromTokens (tree.getProperty ("effectPresets").toString(), ",", "");
    for (int page = 0; page < fxPageCount; ++page)
    {
        const auto count = (int) fxPresets ((FxPage) page).size();
        const auto chosen = page < effectPresets.size() ? effectPresets[page].getIntValue() : -1;
        chosenEffectPresets[(size_t) page].store (chosen >= 0 && chosen < count ? chosen : -1);
    }
    currentProgram.store (juce::jlimit (-1, presetNames().size() - 1, (int) tree.getProperty ("preset", -1)));

    rememberUserPreset (tree.getProperty ("userPresetName").toString(),
                        tree.getProperty ("userPresetFile").toString(), tree,
                        (bool) tree.getProperty ("userPresetModified", false));

    resetRequest.store (true);
    stateSequence.fetch_add (1, std::memory_order_acq_rel);
}
} // namespace handpan
