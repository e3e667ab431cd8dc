/*
 * Drives a real HarmonyPanel attached to a test instrument and checks both directions of its link
 * to the parameters. Clicks, typing and drop-down choices must reach the processor as parameter
 * values or queued commands, and parameter changes must show in the panel after a refresh. The
 * tests call refresh themselves, and flush the message queue where JUCE delivers a callback later.
 * Stored roots and basses are kept before transposition while the panel shows sounding pitches, so
 * many expected values differ by the transposition.
 */
#include "editor/HandpanLook.h"
#include "editor/HarmonyPanel.h"
#include "editor/UserGestures.h"

namespace handpan::test
{
namespace
{
// Members are destroyed in reverse order, so the panel goes before the look and the processor it
// refers to. Keep the panel declared last.
class HarmonyPanelTest : public ::testing::Test
{
protected:
    // The panel goes on the desktop because keyboard focus and drop-down lists need a component
    // that is showing in a window. One test also calls this by hand to reopen the panel.
    void SetUp() override
    {
        panel = std::make_unique<HarmonyPanel> (processor());
        panel->setLookAndFeel (&look);
        panel->addToDesktop (0);
        panel->setVisible (true);
    }

    void TearDown() override
    {
        // The look is detached while the panel still exists, so no component keeps a reference to
        // it.
        panel->setLookAndFeel (nullptr);
        panel.reset();
    }

    HandpanProcessor& processor() { return instrument.processor; }

    template <typename Child>
    Child& child (const juce::String& id)
    {
        auto* found = dynamic_cast<Child*> (panel->findChildWithID (id));
        if (found == nullptr)
            ADD_FAILURE() << "no child " << id;
        return *found;
    }

    juce::ComboBox& box (const juce::String& id) { return child<juce::ComboBox> (id); }
    juce::TextButton& button (const juce::String& id) { return child<juce::TextButton> (id); }
    // Tone ids count from 0 but voice parameters from 1: tone 0 switches voice1.
    juce::TextButton& tone (int i) { return button ("chord-tone-" + juce::String (i)); }

    /** The text of a label the timer writes, found by its place on the card. */
    juce::String labelTextAt (int x, int y)
    {
        for (auto* component : panel->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (component);
                label != nullptr && label->getX() == x && label->getY() == y)
                return label->getText();
        ADD_FAILURE() << "no label at " << x << ", " << y;
        return {};
    }
    // The position is the label's only handle here, so moving the title or description in the
    // panel means changing these coordinates too.
    juce::String titleText() { return labelTextAt (230, 9); }
    juce::String descriptionText() { return labelTextAt (782, 101); }

    void typeAndReturn (const juce::String& text)
    {
        auto& search = child<juce::TextEditor> ("chord-search");
        // Focus comes first, then the text, then Return, as with a real user. The search reads the
        // text on Return, so that key must be last.
        search.grabKeyboardFocus();
        typeInto (search, text);
        search.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        flushMessages(); // Return reaches onReturnKey through a posted message
    }

    // Takes the value in the parameter's own units, not normalised to 0..1, and refreshes at once
    // so that a test need not wait for the timer.
    void set (const char* id, float plainValue)
    {
        processor().setParameter (id, plainValue);
        panel->refresh();
    }

    // Choice and switch parameters are read as floats, so they are rounded before being compared
    // with whole numbers.
    int rounded (const char* id) { return (int) std::lround (processor().value (id)); }

    TestProcessor instrument;
    HandpanLook look;
    std::unique_ptr<HarmonyPanel> panel;
};

TEST_F (HarmonyPanelTest, ChildrenSitWhereTheCardPlacesThem)
{
    EXPECT_EQ (panel->getComponentID(), "chord-library");
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1132, 146));

    // The tone row is pinned by its two ends: from x = 16 to x = 672 is eight steps of 82, which
    // is a 76-wide button and a gap of 6.
    const struct
    {
        const char* id;
        juce::Rectangle<int> bounds;
    } places[] = { { "chordRoot", { 16, 60, 70, 28 } },           { "chordQuality", { 96, 60, 196, 28 } },
                   { "chordVoicing", { 302, 60, 220, 28 } },      { "chordBass", { 532, 60, 100, 28 } },
                   { "chordTuning", { 642, 60, 180, 28 } },       { "chordOctave", { 832, 60, 70, 28 } },
                   { "midi-chord-toggle", { 656, 11, 156, 27 } }, { "chord-search", { 824, 11, 290, 27 } },
                   { "chord-down", { 914, 60, 62, 29 } },         { "chord-up", { 982, 60, 62, 29 } },
                   { "chord-pick", { 1050, 60, 64, 29 } },        { "chord-tone-0", { 16, 106, 76, 27 } },
                   { "chord-tone-8", { 672, 106, 76, 27 } } };
    for (const auto& place : places)
    {
        auto* component = panel->findChildWithID (place.id);
        ASSERT_NE (component, nullptr) << place.id;
        EXPECT_EQ (component->getBounds(), place.bounds) << place.id;
    }

    // getItemText takes an index from 0, whereas the selected ids used further down start at 1.
    EXPECT_EQ (box ("chordQuality").getNumItems(), 48);
    EXPECT_EQ (box ("chordQuality").getItemText (1), "Minor");
    EXPECT_EQ (box ("chordBass").getItemText (0), "Any bass");
    // Twelve pitch classes follow "Any bass", so a stored bass is its pitch class plus one and 0
    // means no chosen bass.
    EXPECT_EQ (box ("chordBass").getNumItems(), 13);
    EXPECT_EQ (box ("chordTuning").getItemText (1), "Chromatic resampling");
    EXPECT_EQ (box ("chordOctave").getItemText (4), "6");
    EXPECT_EQ (button ("midi-chord-toggle").getButtonText(), "MIDI Chord keys");
    EXPECT_TRUE (button ("chord-pick").getTooltip().startsWith ("Play the selected arpeggio pattern."));
    EXPECT_TRUE (tone (3).getTooltip().endsWith ("Saved in the DAW project."));
    EXPECT_EQ (child<juce::TextEditor> ("chord-search").getTextToShowWhenEmpty(),
               "Find chord: F#m7, Dm/F, C6/9...");
}

TEST_F (HarmonyPanelTest, DefaultChordShowsItsTonesAndTitle)
{
    // The factory sound at start is a D minor chord.
    const auto chord = processor().selectedChord();
    // A chord without tones would let the loop below pass with the buttons merely hidden, so the
    // test stops here in that case.
    ASSERT_GT (chord.count, 0);
    EXPECT_TRUE (titleText().startsWith ("Dm")) << titleText();
    // With no voice switched off, both numbers in the title equal the chord's tone count.
    EXPECT_TRUE (titleText().endsWith ("   /   " + juce::String (chord.count) + " of " +
                                       juce::String (chord.count) + " notes"))
        << titleText();
    for (int i = 0; i < padCount; ++i)
    {
        // There is a button for each pad, and those past the chord's last tone must be hidden
        // rather than left blank.
        EXPECT_EQ (tone (i).isVisible(), i < chord.count) << i;
        if (i < chord.count)
        {
            EXPECT_EQ (tone (i).getButtonText(), ChordLibrary::noteName (chord.tones[(size_t) i].note));
        }
    }
    EXPECT_EQ (descriptionText(), processor().chordLibrary().description (chord));
    EXPECT_TRUE (box ("chordVoicing").getText().startsWith ("1 / ")) << box ("chordVoicing").getText();
    EXPECT_TRUE (box ("chordVoicing").getText().endsWith (" tones"));

    writeSnapshotIfAsked (*panel, "harmony-chord-found");
}

TEST_F (HarmonyPanelTest, TransposedRootAndBassListsShowSoundingPitches)
{
    // Labels move up by two and wrap at twelve: item 0 becomes D, item 10 becomes 12 mod 12 = 0,
    // which is C, and item 11 becomes C#.
    set ("transpose", 2.0f);
    auto& root = box ("chordRoot");
    EXPECT_EQ (root.getItemText (0), "D");
    EXPECT_EQ (root.getItemText (1), "Eb");
    EXPECT_EQ (root.getItemText (10), "C");
    EXPECT_EQ (root.getItemText (11), "C#");
    EXPECT_EQ (box ("chordBass").getItemText (0), "Any bass");
    // "Any bass" takes item 0 and is not transposed, so pitch class 0 sits at item 1 and reads D.
    EXPECT_EQ (box ("chordBass").getItemText (1), "D");

    // The stored root D (2) sounds as E; ids and values are untouched by the relabelling.
    EXPECT_EQ (root.getSelectedId(), 3);
    EXPECT_EQ (root.getText(), "E");

    set ("transpose", 0.0f);
    EXPECT_EQ (root.getItemText (0), "C");
    EXPECT_EQ (root.getText(), "D");
}

TEST_F (HarmonyPanelTest, SearchStoresTheRootBeforeTransposition)
{
    // The stored root is the typed pitch minus the transposition, modulo 12: E is 4, and 4 - 2 =
    // 2, while C is 0, and 0 + 3 = 3. A bass is treated the same way and then raised by one,
    // leaving 0 for a symbol without a slash.
    const struct
    {
        float transpose;
        const char* typed;
        int root, quality, bass;
    } cases[] = {
        { 2.0f, "Em", 2, 1, 0 },    // E sounds from a stored D
        { 0.0f, "Em", 4, 1, 0 },    //
        { -3.0f, "C", 3, 0, 0 },    // C sounds from a stored Eb
        { 2.0f, "Dm/F", 0, 1, 4 },  // bass F sounds from a stored Eb (3), stored as choice 4
        { 0.0f, "F#m7", 6, 9, 0 },  //
        { 0.0f, "C6/9", 0, -1, 0 }, // quality checked only through the library below
    };

    for (const auto& c : cases)
    {
        set ("transpose", c.transpose);
        // A voicing other than 0 is stored first, so the check below can tell that a successful
        // search resets it.
        set ("chordVoicing", 3.0f);
        typeAndReturn (c.typed);

        int root = 0, quality = 0, bass = 0;
        // Only the quality is used from this direct lookup, and only for the row marked -1.
        // Expected roots and basses come from the table, which includes the transposition.
        ASSERT_TRUE (processor().chordLibrary().search (c.typed, root, quality, bass)) << c.typed;
        EXPECT_EQ (rounded ("chordRoot"), c.root) << c.typed;
        EXPECT_EQ (rounded ("chordQuality"), c.quality >= 0 ? c.quality : quality) << c.typed;
        EXPECT_EQ (rounded ("chordBass"), c.bass) << c.typed;
        EXPECT_EQ (rounded ("chordVoicing"), 0) << c.typed;
        EXPECT_EQ (child<juce::TextEditor> ("chord-search").findColour (juce::TextEditor::outlineColourId),
                   juce::Colour (0xff435052));
    }

    // Reading the panel back closes the circle: the stored D must appear again as the E that was
    // typed.
    set ("transpose", 2.0f);
    typeAndReturn ("Em");
    EXPECT_EQ (box ("chordRoot").getText(), "E");
    EXPECT_TRUE (titleText().startsWith ("Em")) << titleText();
    writeSnapshotIfAsked (*panel, "harmony-search-found-transposed");
}

TEST_F (HarmonyPanelTest, UnknownSymbolMarksTheBoxAndChangesNothing)
{
    // A quality chosen beforehand makes an unwanted write visible, as root 2 and quality 7 must
    // both survive each failed search.
    set ("chordQuality", 7.0f);
    // "C#xyz" starts with a valid root, so it shows that a symbol is taken whole or not at all:
    // the root must not be stored when the rest is unknown.
    for (auto typed : { "Hm", "", "C#xyz", "m7" })
    {
        typeAndReturn (typed);
        EXPECT_EQ (rounded ("chordRoot"), 2) << typed;
        EXPECT_EQ (rounded ("chordQuality"), 7) << typed;
        EXPECT_EQ (child<juce::TextEditor> ("chord-search").findColour (juce::TextEditor::outlineColourId),
                   juce::Colour (0xffc28255))
            << typed;
    }
    writeSnapshotIfAsked (*panel, "harmony-search-missed");

    // A miss does not block the next search. With no transposition, G is stored as 7.
    typeAndReturn ("G");
    EXPECT_EQ (rounded ("chordRoot"), 7);

    // Escape is left to the editor, which stops the instrument with it.
    auto& search = child<juce::TextEditor> ("chord-search");
    EXPECT_FALSE (pressKeyOn (search, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pressKeyOn (search, juce::KeyPress ('a', juce::ModifierKeys(), 'a')));
    EXPECT_EQ (child<juce::TextEditor> ("chord-search").findColour (juce::TextEditor::outlineColourId),
               juce::Colour (0xff435052));
}

TEST_F (HarmonyPanelTest, ChordTheTuningCannotPlayHidesTonesAndDisablesStrokes)
{
    // The three writes together describe C# major, and each one refreshes the panel, so it also
    // passes through the chords in between.
    set ("chordTuning", 0.0f); // Instrument notes: the recorded D minor has no C#
    set ("chordRoot", 1.0f);
    set ("chordQuality", 0.0f);

    auto& voicing = box ("chordVoicing");
    EXPECT_EQ (voicing.getNumItems(), 0);
    // Id 0 is JUCE's value for no selection. It leaves the text empty and lets the placeholder
    // show.
    EXPECT_EQ (voicing.getSelectedId(), 0);
    EXPECT_EQ (voicing.getText(), "");
    EXPECT_EQ (voicing.getTextWhenNothingSelected(), "No instrument voicing");
    for (int i = 0; i < padCount; ++i)
        EXPECT_FALSE (tone (i).isVisible()) << i;
    for (auto id : { "chord-down", "chord-up", "chord-pick" })
        EXPECT_FALSE (button (id).isEnabled()) << id;
    EXPECT_EQ (descriptionText(), "Unavailable in instrument tuning");
    // The title still names the wanted chord, so the user can see which one cannot be played.
    EXPECT_EQ (titleText(), "C#   /   0 of 0 notes");
    EXPECT_FALSE (box ("chordOctave").isEnabled());

    // A click on the disabled button must not put a stroke in the command queue.
    click (button ("chord-down"));
    EXPECT_TRUE (takeCommands (processor()).empty());

    writeSnapshotIfAsked (*panel, "harmony-chord-not-found");

    // Root and quality stay as they were, so the return of the list, tones and strokes comes from
    // the tuning alone.
    set ("chordTuning", 1.0f); // chromatic resampling plays any chord
    EXPECT_GT (voicing.getNumItems(), 0);
    EXPECT_TRUE (tone (0).isVisible());
    EXPECT_TRUE (button ("chord-down").isEnabled());
    EXPECT_TRUE (box ("chordOctave").isEnabled());
}

TEST_F (HarmonyPanelTest, ToneButtonsSwitchVoicesAndAllOffDisablesStrokes)
{
    const auto count = processor().selectedChord().count;
    ASSERT_GE (count, 2);

    click (tone (0));
    // The click writes the parameter directly, so this holds before the refresh. The title needs
    // the refresh.
    EXPECT_EQ (rounded ("voice1"), 0);
    panel->refresh();
    EXPECT_TRUE (titleText().endsWith (juce::String (count - 1) + " of " + juce::String (count) + " notes"));
    EXPECT_TRUE (button ("chord-up").isEnabled());

    // Starts at 1 because tone 0 is already off and a second click would switch it on again.
    for (int i = 1; i < count; ++i)
        click (tone (i));
    panel->refresh();
    for (int i = 0; i < count; ++i)
    {
        // Tones switched off stay visible, unlike tones the chord lacks, so they can be clicked
        // back on.
        EXPECT_TRUE (tone (i).isVisible());
        EXPECT_FALSE (tone (i).getToggleState());
    }
    EXPECT_TRUE (titleText().endsWith ("0 of " + juce::String (count) + " notes")) << titleText();
    for (auto id : { "chord-down", "chord-up", "chord-pick" })
        EXPECT_FALSE (button (id).isEnabled()) << id;
    writeSnapshotIfAsked (*panel, "harmony-all-voices-off");

    // A voice bit beyond the chord's tones does not count as an enabled tone.
    set ("voice9", 1.0f);
    EXPECT_FALSE (button ("chord-pick").isEnabled());

    // One sounding tone is enough to enable the strokes again.
    click (tone (count - 1));
    panel->refresh();
    EXPECT_TRUE (button ("chord-pick").isEnabled());
}

TEST_F (HarmonyPanelTest, StrokeButtonsQueueTheirCommandsAndShowTheStroke)
{
    const struct
    {
        const char* id;
        Command::Type type;
        int stroke;
        int arpAfter;
    } cases[] = { { "chord-down", Command::strokeDown, 0, 0 },
                  { "chord-up", Command::strokeUp, 1, 0 },
                  { "chord-pick", Command::strokeArpeggio, 2, 1 } };

    for (const auto& c : cases)
    {
        // Both parameters start away from the result where that matters: stroke holds a different
        // value from the one expected, and arp is on, so down and up must clear it while pick must
        // leave it on.
        set ("arp", 1.0f);
        set ("stroke", c.stroke == 0 ? 1.0f : 0.0f);
        click (button (c.id));

        // The queue is emptied on each pass, so a size of one means one command per click.
        const auto commands = takeCommands (processor());
        ASSERT_EQ (commands.size(), 1u) << c.id;
        EXPECT_EQ (commands[0].type, c.type);
        EXPECT_EQ (commands[0].pad, 0);
        EXPECT_EQ (commands[0].note, -1);
        EXPECT_FLOAT_EQ (commands[0].velocity, 0.8f);
        EXPECT_EQ (commands[0].pitch, -1);
        EXPECT_EQ (rounded ("stroke"), c.stroke) << c.id;
        EXPECT_EQ (rounded ("arp"), c.arpAfter) << c.id;

        panel->refresh();
        // The stroke buttons behave as a radio group: the one matching the stored stroke is lit
        // and the other two are not.
        for (const auto& other : cases)
            EXPECT_EQ (button (other.id).getToggleState(), other.stroke == c.stroke)
                << c.id << " " << other.id;
    }
}

TEST_F (HarmonyPanelTest, VoicingAndOctaveBoxesWriteTheirParameters)
{
    auto& voicing = box ("chordVoicing");
    ASSERT_GE (voicing.getNumItems(), 2);
    // Ids are the stored value plus one, so choosing the second item stores 1 and selects id 2.
    ASSERT_TRUE (chooseInDropDown (voicing, 1));
    EXPECT_EQ (rounded ("chordVoicing"), 1);
    panel->refresh();
    EXPECT_EQ (voicing.getSelectedId(), 2);

    // A stored voicing beyond the list end shows the last item and stays as stored.
    set ("chordVoicing", 2000.0f);
    EXPECT_EQ (voicing.getSelectedId(), voicing.getNumItems());
    EXPECT_EQ (rounded ("chordVoicing"), 2000);

    auto& octave = box ("chordOctave");
    // Octaves run from 2 to 6 with ids 1 to 5, hence the minus one.
    EXPECT_EQ (octave.getSelectedId(), rounded ("chordOctave") - 1);
    // The number counts steps from the current item, not from the top: octave 4 has id 3, and two
    // steps further is id 5, which is octave 6.
    ASSERT_TRUE (chooseInDropDown (octave, 2)); // from 4 to 6
    EXPECT_EQ (rounded ("chordOctave"), 6);
    set ("chordOctave", 2.0f);
    EXPECT_EQ (octave.getText(), "2");
}

TEST_F (HarmonyPanelTest, VoicingListIsRebuiltOnlyWhenItsInputsChange)
{
    auto& voicing = box ("chordVoicing");
    // The list is open during the refreshes below, because refilling it at that moment would
    // disturb a user who is choosing from it.
    click (voicing);
    flushMessages();
    auto* dropDown = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (dropDown, nullptr);
    // A mark on the first item shows whether the list was refilled.
    voicing.changeItemText (1, "marked");

    for (int tick = 0; tick < 5; ++tick)
        panel->refresh();
    // Neither the stroke nor a muted voice alters which voicings exist, so the mark and the open
    // list must both survive.
    set ("stroke", 2.0f); // not an input of the list
    set ("voice2", 0.0f);
    EXPECT_EQ (voicing.getItemText (0), "marked");
    EXPECT_TRUE (voicing.isPopupActive());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), dropDown);
    voicing.hidePopup();

    // The values add up from pass to pass, and each row changes one more input. A new input of the
    // voicing list needs a row here.
    const struct
    {
        const char* id;
        float value;
    } inputs[] = { { "chordQuality", 9.0f }, { "chordRoot", 4.0f },   { "chordBass", 1.0f },
                   { "transpose", -1.0f },   { "chordOctave", 5.0f }, { "tuneField3", 66.0f },
                   { "chordTuning", 0.0f } };
    for (const auto& input : inputs)
    {
        // The mark is set again each time because the previous pass has refilled the list.
        voicing.changeItemText (1, "marked");
        set (input.id, input.value);
        EXPECT_NE (voicing.getItemText (0), "marked") << input.id;
    }
}

TEST_F (HarmonyPanelTest, ChordKeysToggleAndTitleFollowThePlayedKey)
{
    click (button ("midi-chord-toggle"));
    EXPECT_EQ (rounded ("midiPlay"), 1);

    // The key is sent through the audio callback, as a host would do it, so the processor must be
    // prepared first.
    processor().prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.9f), 0); // G
    processor().processBlock (buffer, midi);
    // If the key was not registered, the title check below would fail for a misleading reason, so
    // the test stops here.
    ASSERT_EQ (processor().currentChordKey(), 67);

    panel->refresh();
    // The played key replaces the root and the stored quality stays: 67 mod 12 is 7, G, and minor
    // gives Gm.
    EXPECT_TRUE (titleText().startsWith ("Gm")) << titleText();
    EXPECT_EQ (box ("chordRoot").getText(), "D"); // the stored root is not changed by playing

    // Leaving chord-key mode must drop the played key from the title, which returns to the stored
    // chord.
    click (button ("midi-chord-toggle"));
    EXPECT_EQ (rounded ("midiPlay"), 0);
    panel->refresh();
    EXPECT_TRUE (titleText().startsWith ("Dm")) << titleText();
    processor().releaseResources();
}
TEST_F (HarmonyPanelTest, OpeningAndClosingNeverWritesParameters)
{
    // These values differ from what a fresh panel might write back. The voicing matters most: the
    // box shows the last item for it, and that shown value must not replace the stored 2000.
    set ("transpose", 5.0f);
    set ("chordVoicing", 2000.0f); // beyond the list end
    set ("chordBass", 3.0f);
    set ("chordOctave", 6.0f);
    set ("voice2", 0.0f);
    set ("midiPlay", 1.0f);
    // The whole state is compared as text, so a change to a parameter not listed above is caught
    // as well.
    const auto before = processor().state().copyState().toXmlString();

    for (int round = 0; round < 10; ++round)
    {
        // The fixture's own steps close and reopen the panel. Each round ends with SetUp, so a
        // panel exists when the framework runs the final TearDown.
        TearDown();
        // Messages posted by the closed panel are delivered while it is gone, before the next one
        // is built.
        flushMessages();
        SetUp();
        panel->refresh();
    }
    // A late notification from filling the boxes could still write a parameter, so the queue is
    // emptied before comparing.
    flushMessages();
    EXPECT_EQ (processor().state().copyState().toXmlString(), before);
    EXPECT_TRUE (takeCommands (processor()).empty());
}
TEST_F (HarmonyPanelTest, RestoredProjectShowsItsChord)
{
    // A second processor makes the project, so its values can reach the panel's processor only
    // through the saved block.
    TestProcessor other;
    other.processor.setParameter ("chordRoot", 5.0f);    // F
    other.processor.setParameter ("chordQuality", 9.0f); // Minor seventh
    other.processor.setParameter ("voice1", 0.0f);
    juce::MemoryBlock project;
    other.processor.getStateInformation (project);

    processor().setStateInformation (project.getData(), (int) project.getSize());
    // Restoring may leave posted messages behind, so they are delivered before the panel reads the
    // parameters.
    flushMessages();
    panel->refresh();

    EXPECT_EQ (box ("chordRoot").getText(), "F");
    EXPECT_EQ (box ("chordQuality").getText(), "Minor seventh");
    EXPECT_TRUE (titleText().startsWith ("Fm7")) << titleText();
    // The muted voice1 travels with the project as tone 0, while voice2 was left alone and stays
    // on.
    EXPECT_FALSE (tone (0).getToggleState());
    EXPECT_TRUE (tone (1).getToggleState());
}
} // namespace
} // namespace handpan::test
