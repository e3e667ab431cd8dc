#pragma once

#include "editor/TitledComboBox.h"
#include "plugin/Processor.h"

#include <array>
#include <memory>
#include <tuple>

namespace handpan
{
/** The "CHORD LIBRARY" card: chooses the panel chord (root, quality, voicing, bass, tuning mode,
    octave), finds a typed chord symbol, switches MIDI chord keys, enables the voiced notes and
    plays the chord as a stroke or an arpeggio. Reaches the instrument only through parameter
    attachments, setParameter and the command queue. */
class HarmonyPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 1132;
    static constexpr int panelHeight = 146;

    /** [message thread] */
    explicit HarmonyPanel (HandpanProcessor& processor);
    ~HarmonyPanel() override;

    void paint (juce::Graphics& g) override;

    /** Brings labels, lists and buttons in step with the processor; the window calls it on each
        tick of its display clock. [message thread] */
    void refresh();

private:
    /** What the Voicing list and the transposed Root and Bass labels were last built for. */
    struct ListInputs
    {
        int root = -1000, quality = -1000, bass = -1000, chromatic = -1000, transpose = -1000, octave = -1000,
            key = -1000;
        std::array<int, padCount> tuning {};

        bool operator!= (const ListInputs& other) const
        {
            return std::tie (root, quality, bass, chromatic, transpose, octave, key, tuning) !=
                   std::tie (other.root, other.quality, other.bass, other.chromatic, other.transpose,
                             other.octave, other.key, other.tuning);
        }
    };

    void rebuildLists (const ListInputs& inputs);
    void findTypedChord();
    void playStroke (int stroke, Command::Type type, bool arpeggioOff);

    HandpanProcessor& processor;

    juce::ComboBox rootBox, qualityBox, bassBox, tuningBox, octaveBox;
    TitledComboBox voicingBox;
    std::array<juce::Label, 6> headings;
    juce::TextEditor search;
    juce::Label title, description;
    juce::TextButton chordKeys { "MIDI Chord keys" }, down { "Down" }, up { "Up" }, pick { "Pick" };
    std::array<juce::TextButton, padCount> tones;

    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ComboAttachment> rootLink, qualityLink, bassLink, tuningLink;
    std::unique_ptr<ButtonAttachment> chordKeysLink;
    std::array<std::unique_ptr<ButtonAttachment>, padCount> toneLinks;

    ListInputs listsBuiltFor;
    int voicingCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonyPanel)
};
} // namespace handpan
