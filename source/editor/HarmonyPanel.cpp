/*
 * Runs the chord card, where a chord is picked, searched for, thinned out and struck. Edits go to
 * the processor's parameters, through attachments for most controls and through callbacks for the
 * voicing, the octave and the typed search. The way back is refresh(), which reads the processor's
 * settings and brings lists, title, tone buttons and stroke buttons into line, without sending
 * notifications that would write the values again. The drop-down lists are rebuilt only when
 * something they depend on has changed. The stroke buttons set parameters and then queue a command
 * for the processor.
 */
#include "editor/HarmonyPanel.h"

#include "editor/HandpanLook.h"

namespace handpan
{
namespace
{
const juce::Colour headingText { 0xffaeb6b8 };
const juce::Colour searchFill { 0xff172023 };
// The search box's outline takes one of these two colours: this one at first and after a match,
// the next after a search that found nothing.
const juce::Colour searchFound { 0xff435052 };
const juce::Colour searchMissed { 0xffc28255 };

// Headings end at 42 + 17 = 59, one pixel above the boxes, which reach down to 88.
constexpr int comboY = 60, comboHeight = 28;
constexpr int headingY = 42, headingHeight = 17;

// One column of the drop-down row. The heading also serves as the box's accessible title, and id
// is its component ID.
struct ComboPlace
{
    const char* heading;
    int x, width;
    const char* id;
};

// Root, Chord, Voicing, Bass, Tuning, Octave, in the order of HarmonyPanel's boxes.
constexpr std::array<ComboPlace, 6> comboPlaces { { { "Root", 16, 70, "chordRoot" },
                                                    { "Chord", 96, 196, "chordQuality" },
                                                    { "Voicing", 302, 220, "chordVoicing" },
                                                    { "Bass", 532, 100, "chordBass" },
                                                    { "Tuning", 642, 180, "chordTuning" },
                                                    { "Octave", 832, 70, "chordOctave" } } };

// Button i starts at 16 + 82 * i, so the fourth is at 262. A width of 76 leaves gaps of 6 pixels.
constexpr int toneX = 16, toneStep = 82, toneY = 106, toneWidth = 76, toneHeight = 27;

const char* const toneTip =
    "Click to leave this note out of the chord, click again to bring it back: strikes and arpeggios play "
    "only the lit notes. Saved in the DAW project.";
const char* const chordKeysTip =
    "MIDI Chord keys: one MIDI key triggers the selected chord quality. The played octave follows the "
    "keyboard. Turn off for individual notes.";
const char* const pickTip = "Play the selected arpeggio pattern. Enable Auto arp in Performance for repeats. "
                            "Stop/Escape ends the pattern.";

// The remainder of a negative number is negative in C++, so 12 is added before the second one: -1
// gives -1, then 11.
int pitchClassOf (int note)
{
    return ((note % 12) + 12) % 12;
}
} // namespace

// Fills the lists first, then places the controls, then attaches them to the parameters. The order
// matters, because an attachment selects the current value's item as soon as it is made and needs
// the items to be there.
HarmonyPanel::HarmonyPanel (HandpanProcessor& processorToUse) : processor (processorToUse)
{
    setComponentID ("chord-library");
    setSize (panelWidth, panelHeight);

    const auto& library = processor.chordLibrary();
    // Item IDs start at 1, as 0 means no selection in a ComboBox. "Any bass" comes first, so the
    // bass parameter holds 0 for any bass and the pitch class plus 1 otherwise.
    bassBox.addItem ("Any bass", 1);
    for (int k = 0; k < 12; ++k)
    {
        rootBox.addItem (ChordLibrary::pitchName (k), k + 1);
        bassBox.addItem (ChordLibrary::pitchName (k), k + 2);
    }
    qualityBox.addItemList (library.qualityNames(), 1);
    tuningBox.addItemList ({ "Instrument notes", "Chromatic resampling" }, 1);
    // Octave 2 gets ID 1 and octave 6 gets ID 5; the box's callback and refresh() convert with the
    // same offset.
    for (int octave = 2; octave <= 6; ++octave)
        octaveBox.addItem (juce::String (octave), octave - 1);
    voicingBox.setTextWhenNothingSelected ("No instrument voicing");

    // Must keep the order of comboPlaces, since the index alone pairs a box with its heading,
    // place and ID.
    const std::array<juce::ComboBox*, 6> boxes { &rootBox, &qualityBox, &voicingBox,
                                                 &bassBox, &tuningBox,  &octaveBox };
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const auto& place = comboPlaces[i];
        auto& heading = headings[i];
        heading.setText (place.heading, juce::dontSendNotification);
        heading.setFont (font (11.0f, false));
        heading.setColour (juce::Label::textColourId, headingText);
        heading.setBounds (place.x, headingY, place.width, headingHeight);
        addAndMakeVisible (heading);

        boxes[i]->setComponentID (place.id);
        boxes[i]->setTitle (place.heading);
        boxes[i]->setBounds (place.x, comboY, place.width, comboHeight);
        addAndMakeVisible (*boxes[i]);
    }

    // Set by hand, because the number of items changes with the chord, while an attachment spreads
    // the parameter's range over the items. The parameter counts from 0: ID 3 stores 2. ID 0, an
    // empty selection, is ignored.
    voicingBox.onChange = [this]
    {
        if (const auto id = voicingBox.getSelectedId(); id >= 1)
            processor.setParameter ("chordVoicing", (float) (id - 1));
    };
    octaveBox.onChange = [this]
    {
        if (const auto id = octaveBox.getSelectedId(); id >= 1)
            processor.setParameter ("chordOctave", (float) (id + 1));
    };

    title.setFont (font (21.0f, true));
    title.setColour (juce::Label::textColourId, gold);
    title.setBounds (230, 9, 410, 29);
    addAndMakeVisible (title);

    chordKeys.setComponentID ("midi-chord-toggle");
    chordKeys.setClickingTogglesState (true);
    chordKeys.setTooltip (chordKeysTip);
    chordKeys.setBounds (656, 11, 156, 27);
    addAndMakeVisible (chordKeys);

    search.setComponentID ("chord-search");
    search.setTitle ("Find chord");
    search.setFont (font (13.0f, false));
    search.setTextToShowWhenEmpty ("Find chord: F#m7, Dm/F, C6/9...", muted);
    search.setColour (juce::TextEditor::backgroundColourId, searchFill);
    search.setColour (juce::TextEditor::textColourId, ink);
    // The outline reports the last search, so it keeps its colour while the box has focus.
    search.setColour (juce::TextEditor::outlineColourId, searchFound);
    search.setColour (juce::TextEditor::focusedOutlineColourId, searchFound);
    search.setBounds (824, 11, 290, 27);
    search.onReturnKey = [this] { findTypedChord(); };
    // Escape goes on to the editor, where it stops every voice and the arpeggio as everywhere else.
    search.setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (search);

    description.setFont (font (12.0f, false));
    description.setColour (juce::Label::textColourId, headingText);
    description.setJustificationType (juce::Justification::centredRight);
    description.setBounds (782, 101, 332, 35);
    addAndMakeVisible (description);

    for (int i = 0; i < padCount; ++i)
    {
        auto& tone = tones[(size_t) i];
        tone.setComponentID ("chord-tone-" + juce::String (i));
        tone.setClickingTogglesState (true);
        tone.setTooltip (toneTip);
        tone.setBounds (toneX + toneStep * i, toneY, toneWidth, toneHeight);
        // Added hidden; refresh() shows as many as the chord has tones.
        addChildComponent (tone);
    }

    down.setComponentID ("chord-down");
    down.setBounds (914, 60, 62, 29);
    // Down and Up switch the arpeggio off, while Pick leaves that setting as it is.
    down.onClick = [this] { playStroke (0, Command::strokeDown, true); };
    up.setComponentID ("chord-up");
    up.setBounds (982, 60, 62, 29);
    up.onClick = [this] { playStroke (1, Command::strokeUp, true); };
    pick.setComponentID ("chord-pick");
    pick.setTooltip (pickTip);
    pick.setBounds (1050, 60, 64, 29);
    pick.onClick = [this] { playStroke (2, Command::strokeArpeggio, false); };
    for (auto* stroke : { &down, &up, &pick })
        addAndMakeVisible (*stroke);

    auto& state = processor.state();
    rootLink = std::make_unique<ComboAttachment> (state, "chordRoot", rootBox);
    qualityLink = std::make_unique<ComboAttachment> (state, "chordQuality", qualityBox);
    bassLink = std::make_unique<ComboAttachment> (state, "chordBass", bassBox);
    tuningLink = std::make_unique<ComboAttachment> (state, "chordTuning", tuningBox);
    chordKeysLink = std::make_unique<ButtonAttachment> (state, "midiPlay", chordKeys);
    // The parameters count from 1 and the buttons from 0: the first button drives "voice1".
    for (int i = 0; i < padCount; ++i)
        toneLinks[(size_t) i] =
            std::make_unique<ButtonAttachment> (state, "voice" + juce::String (i + 1), tones[(size_t) i]);

    // The voicing and octave boxes have no attachment, so they get their first selection here.
    refresh();
}

HarmonyPanel::~HarmonyPanel() = default;

void HarmonyPanel::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds(), "04   CHORD LIBRARY");
}

// The number stored in "stroke" is the one refresh() compares to light a button: 0 for Down, 1 for
// Up, 2 for Pick. Parameters are written before the command is queued.
void HarmonyPanel::playStroke (int stroke, Command::Type type, bool arpeggioOff)
{
    processor.setParameter ("stroke", (float) stroke);
    if (arpeggioOff)
        processor.setParameter ("arp", 0.0f);

    Command command;
    command.type = type;
    processor.enqueue (command);
}

// Runs on Return in the search box. Text that matches no chord only recolours the outline; the
// chord parameters stay untouched.
void HarmonyPanel::findTypedChord()
{
    // A bass still below 0 after the search means that the text named none, and is stored as "Any
    // bass".
    int root = 0, quality = 0, bass = -1;
    if (!processor.chordLibrary().search (search.getText(), root, quality, bass))
    {
        // Both outlines change: the box has focus now and shows the focused one, and the other
        // takes over when focus leaves.
        search.setColour (juce::TextEditor::outlineColourId, searchMissed);
        search.setColour (juce::TextEditor::focusedOutlineColourId, searchMissed);
        search.repaint();
        return;
    }

    // The symbol names the chord as it sounds; the stored root and bass are before the
    // whole-instrument transposition.
    const auto transpose = (int) std::lround (processor.value ("transpose"));
    // With a transposition of 5, a typed C is stored as (0 - 5 + 24) % 12 = 7, a G that sounds as
    // C. Adding 24 keeps the sum from going negative for any transposition up to 24. The bass
    // works alike, plus 1 for the "Any bass" item.
    processor.setParameter ("chordRoot", (float) ((root - transpose + 24) % 12));
    processor.setParameter ("chordQuality", (float) quality);
    processor.setParameter ("chordBass", bass < 0 ? 0.0f : (float) ((bass - transpose + 24) % 12 + 1));
    // A voicing number counts within one chord's list, so a new chord starts from its first
    // voicing.
    processor.setParameter ("chordVoicing", 0.0f);

    search.setColour (juce::TextEditor::outlineColourId, searchFound);
    search.setColour (juce::TextEditor::focusedOutlineColourId, searchFound);
    search.repaint();
    refresh();
}

// Relabels the root and bass items with the pitches that sound, then lists the chord's voicings
// afresh. Clearing the list leaves no voicing selected, so refresh() has to select one afterwards,
// as it does.
void HarmonyPanel::rebuildLists (const ListInputs& inputs)
{
    // Taken before relabelling: a box whose shown text no longer matches its item reports no
    // selection. Reselecting the same item afterwards refreshes the shown text.
    const auto rootId = rootBox.getSelectedId();
    const auto bassId = bassBox.getSelectedId();
    for (int k = 0; k < 12; ++k)
    {
        // Only the text moves, never the ID, so the stored root stays put. With a transposition of
        // 2, the first root item shows pitch 2, and k = 11 passes 13.
        rootBox.changeItemText (k + 1, ChordLibrary::pitchName (inputs.transpose + k));
        bassBox.changeItemText (k + 2, ChordLibrary::pitchName (inputs.transpose + k));
    }
    // Sent silently, as a notification would make the attachment write the parameter.
    rootBox.setSelectedId (rootId, juce::dontSendNotification);
    bassBox.setSelectedId (bassId, juce::dontSendNotification);

    const auto& library = processor.chordLibrary();
    ChordRequest request;
    request.root = inputs.root;
    request.quality = inputs.quality;
    request.bass = inputs.bass;
    request.chromatic = inputs.chromatic != 0;
    request.transpose = inputs.transpose;
    request.octave = inputs.octave;
    request.key = inputs.key;
    // Points into the caller's inputs, so the request must not outlive this call.
    request.tuning = &inputs.tuning;
    voicingCount = library.count (request);
    voicingBox.clear (juce::dontSendNotification);
    for (int i = 0; i < voicingCount; ++i)
    {
        request.voicing = i;
        const auto shape = library.shape (request);
        // Each item shows its number from 1, the name of the first tone and the count of tones;
        // its ID is the voicing plus 1.
        voicingBox.addItem (juce::String (i + 1) + " / " + ChordLibrary::noteName (shape.tones[0].note) +
                                " / " + juce::String (shape.count) + " tones",
                            i + 1);
    }
}

// Called at the end of construction, after a successful search and on the editor's refresh, so it
// must be cheap when nothing has changed. It reads the settings once at the top and works from
// that copy.
void HarmonyPanel::refresh()
{
    const auto settings = processor.harmonySettings();
    const auto transpose = (int) std::lround (processor.value ("transpose"));
    const auto sounding = processor.currentChordKey();
    const bool keysMode = settings.midiPlay == 1;

    ListInputs inputs;
    // With chord keys on, the sounding key sets the root: key 62 gives pitch class 2. With them
    // off, or with no key sounding (-1), the stored root is used.
    inputs.key = keysMode ? sounding : -1;
    inputs.root = inputs.key >= 0 ? pitchClassOf (inputs.key) : settings.chordRoot;
    inputs.quality = settings.chordQuality;
    inputs.bass = settings.chordBass;
    inputs.chromatic = settings.chordTuning;
    inputs.transpose = transpose;
    inputs.octave = settings.chordOctave;
    inputs.tuning = settings.tuning;

    // Rebuilt only on a change, so that an open drop-down is never refilled under the user.
    if (inputs != listsBuiltFor)
    {
        listsBuiltFor = inputs;
        rebuildLists (inputs);
    }

    // The clamp affects the display only: with 4 voicings and a stored 6, item 4 is selected and
    // the parameter keeps its 6. With no voicings, ID 0 leaves the box empty, and it shows its "No
    // instrument voicing" text.
    voicingBox.setSelectedId (voicingCount > 0 ? juce::jmin (voicingCount - 1, settings.chordVoicing) + 1 : 0,
                              juce::dontSendNotification);
    octaveBox.setSelectedId (settings.chordOctave - 1, juce::dontSendNotification);
    // The octave can be chosen only with "Chromatic resampling", the second tuning item.
    octaveBox.setEnabled (settings.chordTuning == 1);

    const auto chord = processor.selectedChord();
    int enabledTones = 0;
    for (int i = 0; i < padCount; ++i)
    {
        auto& tone = tones[(size_t) i];
        const bool shown = i < chord.count;
        tone.setVisible (shown);
        if (!shown)
            continue;
        tone.setButtonText (ChordLibrary::noteName (chord.tones[(size_t) i].note));
        // Bit i of voices stands for tone i. Hidden tones were skipped above, so a set bit beyond
        // the chord's size does not count: bits 0, 1 and 3 in a chord of four give "3 of 4 notes".
        if ((settings.voices >> i) & 1u)
            ++enabledTones;
    }

    const auto& library = processor.chordLibrary();
    // The first tone is taken as the lowest; a chord without tones passes -1 and never reads the
    // array.
    const auto lowest = chord.count > 0 ? pitchClassOf (chord.tones[0].note) : -1;
    title.setText (library.symbol (chord.root, chord.quality, lowest) + "   /   " +
                       juce::String (enabledTones) + " of " + juce::String (chord.count) + " notes",
                   juce::dontSendNotification);
    description.setText (library.description (chord), juce::dontSendNotification);

    // A chord with no tones, or with each of its tones switched off, leaves nothing to strike, so
    // all three buttons are disabled.
    const bool playable = chord.count > 0 && enabledTones > 0;
    // The positions must match the numbers that the buttons pass to playStroke().
    const std::array<juce::TextButton*, 3> strokes { &down, &up, &pick };
    for (int stroke = 0; stroke < 3; ++stroke)
    {
        strokes[(size_t) stroke]->setEnabled (playable);
        strokes[(size_t) stroke]->setToggleState (settings.stroke == stroke, juce::dontSendNotification);
    }
}
} // namespace handpan
