/*
 * Tests what the editor tells its user: tooltips, the phrase button's text, the note names on the
 * keyboard strip, the effect preset's name and the warning about a damaged tunings file. Audio is
 * rendered by hand on the test's own thread, and the editor then gets time to refresh, so a click
 * shows its result only after both steps. The last two tests close the fixture's editor and build
 * processors of their own to stand for a restart or a damaged installation.
 */
#include "editor/ShellTestSupport.h"
#include "editor/UserGestures.h"

namespace handpan::test
{
namespace
{
struct EditorHelpTest : ::testing::Test, EditorOnScreen
{
    // The buffer is 512 samples long to match the block size given to prepareToPlay.
    void renderBlocks (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
            processor.processBlock (buffer, midi);
    }

    /** Lets the editor's 25 Hz refresh run. */
    void refresh() { pumpMessages (120); }

    // Delivers pending messages first, since a dialog may still be waiting in the queue. Returns
    // null when nothing is modal or when the modal component is not an alert window.
    static juce::AlertWindow* frontDialog()
    {
        flushMessages();
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }
};

// A component that offers no tooltips gives an empty text, so the check fails with a readable
// message instead of a crash.
juce::String tipOf (juce::Component& component)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    return client != nullptr ? client->getTooltip() : juce::String();
}
} // namespace

TEST_F (EditorHelpTest, EveryPartTheUserMeetsExplainsItselfInATooltip)
{
    const struct
    {
        const char* id;
        const char* says;
    } cases[] = {
        { "chord-tone-0", "click again to bring it back" },
        { "midi-chord-toggle", "MIDI Chord keys" },
        { "handpan-surface", "strike" },
        { "master-meter", "dBFS" },
        { "midi-keyboard", "the note it plays" },
        { "manage-tuning", "Rename or delete" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (tipOf (child (c.id)).contains (c.says)) << c.id << ": " << tipOf (child (c.id));
}

TEST_F (EditorHelpTest, PlayPhraseShowsThatItPlaysUntilThePhraseEnds)
{
    processor.prepareToPlay (48000.0, 512);
    auto& button = child<juce::TextButton> ("audition-phrase");
    click (button);
    // The order matters: a block lets the processor act on the click, and the refresh then brings
    // the button into line with it.
    renderBlocks (1);
    refresh();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "Playing phrase");
    writeSnapshotIfAsked (child ("canvas"), "phrase-playing");

    // Panic ends the phrase early, so the test need not render it to its end.
    click (child<juce::TextButton> ("panic"));
    renderBlocks (1);
    refresh();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "Play phrase");
}

TEST_F (EditorHelpTest, TheKeyboardNamesThePadKeysByTheNotesTheyPlay)
{
    auto& strip = child<PianoStrip> ("midi-keyboard");
    // Pads from C4 on, the recorded D minor tuning: C4 strikes the Ding, A3.
    const struct
    {
        int key;
        // The nine pads lie on keys 60 to 68, so 68 is the last and 69 is blank. Key 72 is beyond
        // them and shows its own name, as a C; 73 shows nothing.
        const char* label;
    } cases[] = {
        { 60, "A3" }, { 61, "D4" }, { 62, "E4" }, { 68, "D5" }, { 72, "C5" }, { 69, "" }, { 73, "" }
    };
    for (const auto& c : cases)
        EXPECT_EQ (strip.keyLabel (c.key), c.label) << c.key;

    // Two semitones up turn the Ding's A3 into B3: the label follows the sounding note, not the
    // key.
    processor.setParameter ("transpose", 2.0f);
    EXPECT_EQ (strip.keyLabel (60), "B3");
    processor.setParameter ("midiPlay", 1.0f); // chord keys play chords: keys keep their own names
    EXPECT_EQ (strip.keyLabel (60), "C4");
    processor.setParameter ("midiPlay", 0.0f);
    processor.setParameter ("transpose", 0.0f);
    writeSnapshotIfAsked (strip, "keyboard-strip");
}

TEST_F (EditorHelpTest, TheEffectPresetNameSurvivesARestart)
{
    click (child<juce::TextButton> ("fx-tab-4"));
    refresh();
    auto& presets = child<juce::ComboBox> ("fx-preset");
    ASSERT_TRUE (chooseInDropDown (presets, 2));
    const auto chosen = presets.getText();
    ASSERT_TRUE (chosen.isNotEmpty());

    // The state is taken while the first editor is still open; after that, nothing but this block
    // carries the choice over to the new processor.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    close();

    TestProcessor restarted;
    restarted.processor.setStateInformation (state.getData(), (int) state.getSize());
    HandpanEditor editor (restarted.processor);
    pumpMessages (120);
    // Read from the new editor's own box, so the name must have passed through the saved state and
    // back into the view.
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (findById (editor, "fx-preset"))->getText(), chosen);

    // A state saved before the names were kept names no preset.
    auto tree = juce::ValueTree::fromXml (
        *juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()));
    // Taking the property out of a current state gives the older form, with the rest left as it
    // was. The answer for "no preset" is -1.
    tree.removeProperty ("effectPresets", nullptr);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), older);
    TestProcessor old;
    old.processor.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (old.processor.effectPresetOf (FxPage::reverb), -1);
}

TEST_F (EditorHelpTest, ADamagedTuningsFileIsReportedOnceWithItsLocation)
{
    // The fixture's own editor goes first, so that a dialog found below belongs to the damaged
    // instrument.
    close();
    TestProcessor damaged;
    const auto file = damaged.folder.getChildFile ("tunings.json");
    // Two notes instead of nine, and both below the lowest allowed note of 24. The file has to
    // exist before the processor is built, because the library reads it on construction.
    ASSERT_TRUE (file.replaceWithText ("[ { \"name\": \"Broken\", \"notes\": [ 1, 2 ] } ]"));
    HandpanProcessor instrument (file, damaged.folder.getChildFile ("Presets"));

    auto first = std::make_unique<HandpanEditor> (instrument);
    showOnDesktop (*first);
    auto* warning = frontDialog();
    // Waits up to 50 times 40 ms, two seconds in all, and stops as soon as the warning appears.
    for (int i = 0; i < 50 && warning == nullptr; ++i)
    {
        pumpMessages (40);
        warning = frontDialog();
    }
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getName(), "Custom tunings were not loaded");
    EXPECT_TRUE (warning->getDescription().contains ("invalid entry"));
    EXPECT_TRUE (warning->getDescription().contains (file.getFullPathName()));
    writeSnapshotIfAsked (*warning, "tunings-damaged");
    // The warning must be gone before the second editor opens, or it would be mistaken for a new
    // one.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    flushMessages();
    first->removeFromDesktop();
    first.reset();

    // A new editor on the same processor: what is remembered about the report has to outlive the
    // first window.
    HandpanEditor second (instrument);
    showOnDesktop (second);
    pumpMessages (200);
    EXPECT_EQ (frontDialog(), nullptr) << "reported once per instrument";
    second.removeFromDesktop();
}
} // namespace handpan::test
