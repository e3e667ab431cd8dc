#include "core/XmlTextChecks.h"
#include "plugin/Processor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

// Any state blob a host hands back must be survived: no crash, no sanitizer report, and the
// instrument keeps rendering finite audio. Inputs that begin with '<' are taken as the XML of a
// state and wrapped the way hosts receive it, so that text seeds reach the validation paths;
// inputs that begin with '~' and then XML are laid over the instrument's current complete state
// (attributes and parameter values by id), so that small seeds reach the restore itself.
namespace
{
struct Instrument
{
    Instrument()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("handpan-state-fuzz-" + juce::String (getpid()))),
          processor (folder.getChildFile ("tunings.json"), folder.getChildFile ("Presets"))
    {
        processor.prepareToPlay (48000.0, 64);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::File folder;
    handpan::HandpanProcessor processor;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Made once and never torn down: the process ends without the framework's shutdown order.
    static auto& instrument = *new Instrument();
    auto& processor = instrument.processor;

    if (size > 0 && (data[0] == '<' || data[0] == '~'))
    {
        const bool overlay = data[0] == '~';
        const auto offset = overlay ? 1 : 0;
        if (!handpan::isStrictUtf8 ((const char*) data + offset, size - (size_t) offset))
            return 0; // the framework's text classes expect well-formed UTF-8
        const auto text = juce::String::fromUTF8 ((const char*) data + offset, (int) size - offset);
        if (!handpan::xmlSafeToParse (text))
            return 0; // this harness's own parse below would overflow the stack or never end
        if (auto xml = juce::parseXML (text))
        {
            // Through a value tree, as a host's saved state is made: the framework's single-line
            // XML writer cannot write text elements, which value trees never contain.
            xml = juce::ValueTree::fromXml (*xml).createXml();
            if (overlay && xml != nullptr)
            {
                auto state = processor.presetSnapshot();
                auto changes = juce::ValueTree::fromXml (*xml);
                for (int i = 0; i < changes.getNumProperties(); ++i)
                    state.setProperty (changes.getPropertyName (i),
                                       changes.getProperty (changes.getPropertyName (i)), nullptr);
                for (const auto& change : changes)
                {
                    auto target = state.getChildWithProperty ("id", change.getProperty ("id"));
                    if (target.isValid())
                        target.copyPropertiesFrom (change, nullptr);
                    else
                        state.appendChild (change.createCopy(), nullptr);
                }
                xml = state.createXml();
            }
            juce::MemoryBlock block;
            if (xml != nullptr)
                juce::AudioProcessor::copyXmlToBinary (*xml, block);
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }
    }
    else
    {
        processor.setStateInformation (data, (int) size);
    }

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 0);
    processor.processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                __builtin_trap();
    return 0;
}
