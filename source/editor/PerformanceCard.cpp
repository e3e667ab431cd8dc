/*
 * Builds four pages of controls on one card and shows one page at a time. The constructor creates
 * every control up front, hidden, and ties most of them to parameters; showPerformance() then
 * switches visibility and tells the processor which page is open. refresh() works the other way,
 * following the processor's page and enabling controls that apply in the current mode. The
 * performance preset menu has no parameter of its own: loading a preset takes a snapshot of its
 * parameters, and later refreshes compare against that to notice edits.
 */
#include "editor/PerformanceCard.h"

#include "editor/HandpanLook.h"

namespace handpan
{
// The parameters that decide whether a loaded preset still holds. Each index matches the same
// index of performanceSnapshot, and a new entry needs snapshotSize raised with it. A parameter
// left out, such as tempo, can change without the menu turning to custom.
const std::array<const char*, PerformanceCard::snapshotSize> PerformanceCard::performanceIds {
    "stroke", "arp",  "arpPattern", "arpRate",      "strumTime", "arpStrength",
    "swing",  "gate", "arpHold",    "smoothChords", "ring"
};

namespace
{
struct Tip
{
    const char* id;
    const char* text;
};

// Looked up by parameter id in addDial(). A dial without an entry gets no tooltip from here, and
// an id that matches no dial is ignored without notice.
constexpr Tip dialTips[] {
    { "impact",
      "Recorded finger impact: fully left almost removes the contact, centre keeps the original, right "
      "adds knock. Shapes each strike's onset separately, keeping its later ring. Independent of "
      "velocity/Strike. Double-click restores 0%." },
    { "transpose",
      "Transpose every field relative to the selected instrument tuning. Zero keeps the pitches shown "
      "on the Tuning page." },
    { "release",
      "Time to damp a released key when Let ring is off. Natural recording length stays unchanged when "
      "Let ring is on." },
    { "gate",
      "Arpeggio note duration as a percentage of the next step. Turn Let ring off to use gate damping." },
    { "strumTime", "First-to-last strike duration for Down and Up chord strokes." },
    { "swing", "Alternating long and short steps, retaining the total pair duration." },
};
} // namespace

// Leaves the pages' controls hidden: showPerformance() has to run once to reveal a page, since
// refresh() calls it only when the processor's page differs from currentPage.
PerformanceCard::PerformanceCard (HandpanProcessor& p) : processor (p)
{
    setComponentID ("performance-card");
    auto& state = processor.state();

    const std::pair<juce::TextButton*, int> tabs[] {
        { &playingTab, 0 }, { &midiTab, 1 }, { &arpTab, 2 }, { &tuningTab, 3 }
    };
    for (auto [tab, tabPage] : tabs)
    {
        addAndMakeVisible (*tab);
        // The init capture copies the page number; a structured binding cannot be captured by name
        // in C++17.
        tab->onClick = [this, tabPage = tabPage] { showPerformance (tabPage); };
    }
    playingTab.setBounds (16, 46, 108, 30);
    midiTab.setBounds (132, 46, 108, 30);
    arpTab.setBounds (248, 46, 108, 30);
    tuningTab.setBounds (364, 46, 106, 30);
    playingTab.setComponentID ("playing-tab");
    midiTab.setComponentID ("midi-tab");
    arpTab.setComponentID ("arpeggiator-tab");
    tuningTab.setComponentID ("tuning-tab");

    addChildComponent (tuning);
    // Fills the card below the tabs: 80 + 158 = 238, the card's height.
    tuning.setBounds (0, 80, 486, 158);

    letRing.setBounds (20, 202, 115, 25);
    letRing.setTooltip ("Let recordings decay naturally after releasing a key. Turn off to damp notes on key "
                        "release. Sustain pedal also holds notes.");
    velocityCombo.setBounds (263, 200, 207, 27);
    velocityCombo.setComponentID ("velocityCurve");
    velocityCombo.setTitle ("Velocity curve");
    midiModeCombo.setTitle ("MIDI mode");
    mappingCombo.setTitle ("Note mapping");
    performanceCombo.setTitle ("Performance preset");
    patternCombo.setTitle ("Arpeggio pattern");
    rateCombo.setTitle ("Arpeggio rate");
    // Item ids start at 1 because a ComboBox uses 0 for no selection. The attachments match items
    // to parameter values by position, so the order of these lists matters.
    velocityCombo.addItemList ({ "Soft velocity", "Linear velocity", "Dynamic velocity" }, 1);

    midiModeCombo.setBounds (16, 107, 223, 29);
    midiModeCombo.addItemList ({ "Notes", "Chord keys" }, 1);
    midiModeCombo.setComponentID ("midiPlay");
    mappingCombo.setBounds (247, 107, 223, 29);
    mappingCombo.addItemList ({ "Instrument notes", "Pads" }, 1);
    mappingCombo.setComponentID ("mapping");
    midiLabel.setBounds (16, 85, 454, 20);
    midiLabel.setColour (juce::Label::textColourId, ink);

    autoArp.setBounds (358, 13, 114, 25);
    // Works one way: turning the arpeggiator off leaves the stroke and the MIDI mode as they are.
    autoArp.onClick = [this]
    {
        // Turning the arpeggiator on also makes MIDI keys play chords, so that it has something to play.
        if (autoArp.getToggleState())
        {
            processor.setParameter ("stroke", 2.0f);
            processor.setParameter ("midiPlay", 1.0f);
        }
    };
    performanceCombo.setBounds (16, 86, 214, 28);
    performanceCombo.addItemList (HandpanProcessor::performancePresets(), 1);
    performanceCombo.setTextWhenNothingSelected ("Performance preset");
    performanceCombo.setComponentID ("performance-preset");
    // This menu has no attachment, so its choice is acted on here instead.
    performanceCombo.onChange = [this] { loadPerformancePreset(); };
    patternCombo.setBounds (240, 86, 230, 28);
    patternCombo.addItemList ({ "Ascending", "Descending", "Pendulum", "Outside in", "Inside out", "Random" },
                              1);
    rateCombo.setBounds (16, 200, 116, 28);
    rateCombo.addItemList (
        { "1/4", "1/8", "1/16", "1/4 triplet", "1/8 triplet", "1/16 triplet", "1/8 dotted" }, 1);
    hold.setBounds (145, 202, 95, 25);
    hold.setTooltip (
        "Keep the last arpeggio running after MIDI key release. Stop/Escape and DAW transport stop "
        "clear it. Let ring affects note tails separately.");
    smoothChanges.setBounds (270, 202, 200, 25);
    smoothChanges.setTooltip (
        "Carry common pitches across connected chord changes; gently damp changed notes and "
        "keep the arpeggio pulse.");

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &letRing, &velocityCombo, &midiModeCombo, &mappingCombo, &midiLabel, &autoArp, &performanceCombo,
             &patternCombo, &rateCombo, &hold, &smoothChanges })
        addChildComponent (control);

    // The menus must have their items by now, because an attachment selects the current value as
    // it is made. The header declares the attachments after the controls, so they are destroyed
    // first and never refer to a dead control.
    autoArpAttachment = std::make_unique<ButtonAttachment> (state, "arp", autoArp);
    holdAttachment = std::make_unique<ButtonAttachment> (state, "arpHold", hold);
    smoothAttachment = std::make_unique<ButtonAttachment> (state, "smoothChords", smoothChanges);
    ringAttachment = std::make_unique<ButtonAttachment> (state, "ring", letRing);
    velocityAttachment = std::make_unique<ComboBoxAttachment> (state, "velocityCurve", velocityCombo);
    midiModeAttachment = std::make_unique<ComboBoxAttachment> (state, "midiPlay", midiModeCombo);
    mappingAttachment = std::make_unique<ComboBoxAttachment> (state, "mapping", mappingCombo);
    patternAttachment = std::make_unique<ComboBoxAttachment> (state, "arpPattern", patternCombo);
    rateAttachment = std::make_unique<ComboBoxAttachment> (state, "arpRate", rateCombo);

    // The numbers after the caption are page, x, y, width and height. Every row ends at x = 470,
    // leaving the same 16 px margin as on the left: here five dials of 86 px stand 92 px apart, 16
    // + 4 * 92 + 86 = 470.
    addDial ("strike", "Strike", 0, 16, 87, 86, 104);
    addDial ("impact", "Impact", 0, 108, 87, 86, 104);
    addDial ("human", "Variation", 0, 200, 87, 86, 104);
    addDial ("dampingAmount", "Hand damping", 0, 292, 87, 86, 104);
    addDial ("release", "Key release", 0, 384, 87, 86, 104);
    // The MIDI page's three knobs share one row and one size.
    addDial ("base", "First MIDI key", 1, 16, 143, 146, 92);
    addDial ("transpose", "Transpose", 1, 170, 143, 146, 92);
    addDial ("tempo", "Internal BPM", 1, 324, 143, 146, 92);
    addDial ("strumTime", "Strike spread", 2, 16, 118, 106, 79);
    addDial ("arpStrength", "Arp strength", 2, 132, 118, 106, 79);
    addDial ("swing", "Swing", 2, 248, 118, 106, 79);
    addDial ("gate", "Gate", 2, 364, 118, 106, 79);
    // Needs the dial to have been added above, since dial() finds nothing before that.
    dial ("base")->showAsMidiKey();
}

void PerformanceCard::addDial (const juce::String& id, const juce::String& caption, int dialPage, int dx,
                               int dy, int w, int h)
{
    auto knob = std::make_unique<Dial> (processor, id, caption, dialPage);
    addChildComponent (*knob);
    // The caption is a child of the card rather than of the knob, so showPerformance() has to
    // switch both.
    addChildComponent (knob->captionLabel());
    knob->place (dx, dy, w, h);
    for (const auto& tip : dialTips)
        if (id == tip.id)
            knob->setTooltip (tip.text);
    // Moving the pointer leaves the Dial at its address, so the child registered above stays
    // valid.
    dials.push_back (std::move (knob));
}

// Finds a dial by its component ID. Callers use the result without a null test, so an id changed
// in the constructor must be changed in refresh() too.
Dial* PerformanceCard::dial (const juce::String& id) const
{
    for (const auto& knob : dials)
        if (knob->getComponentID() == id)
            return knob.get();
    jassertfalse;
    return nullptr;
}

void PerformanceCard::showPerformance (int page)
{
    const auto t = juce::jlimit (0, 3, page);
    currentPage = t;
    // Stored at once, so the next refresh() finds both pages equal and does not switch again.
    processor.setPerformancePage (t);

    // Without notification, because a notifying toggle would run the tab's onClick and re-enter
    // this method. After the clamp, t < 1 means page 0 and t > 2 means page 3.
    playingTab.setToggleState (t < 1, juce::dontSendNotification);
    midiTab.setToggleState (t == 1, juce::dontSendNotification);
    arpTab.setToggleState (t == 2, juce::dontSendNotification);
    tuningTab.setToggleState (t > 2, juce::dontSendNotification);

    tuning.setVisible (t > 2);
    for (const auto& knob : dials)
    {
        knob->setVisible (knob->page() == t);
        knob->captionLabel().setVisible (knob->page() == t);
    }
    for (auto* control : std::initializer_list<juce::Component*> { &letRing, &velocityCombo })
        control->setVisible (t == 0);
    for (auto* control :
         std::initializer_list<juce::Component*> { &mappingCombo, &midiModeCombo, &midiLabel })
        control->setVisible (t == 1);
    for (auto* control : std::initializer_list<juce::Component*> {
             &autoArp, &hold, &smoothChanges, &performanceCombo, &patternCombo, &rateCombo })
        control->setVisible (t == 2);
    repaint();
}

void PerformanceCard::refresh()
{
    tuning.refresh();
    // Catches a page set from outside the card, such as one that came with a restored state.
    if (processor.performancePage() != currentPage)
        showPerformance (processor.performancePage());

    // Chord keys mode ignores the note mapping, so the menu is greyed out there, and the first
    // MIDI key further down needs both Notes mode and the Pads mapping.
    const bool notesMode = processor.value ("midiPlay") < 0.5f;
    mappingCombo.setEnabled (notesMode);
    watchPerformancePreset();

    const bool ringing = processor.value ("ring") >= 0.5f;
    // Key damping and the gate act only while Let ring is off.
    dial ("release")->setEnabled (!ringing);
    dial ("gate")->setEnabled (!ringing);
    dial ("base")->setEnabled (processor.value ("mapping") > 0.5f && notesMode);
}

void PerformanceCard::loadPerformancePreset()
{
    const auto id = performanceCombo.getSelectedId();
    // Zero means that nothing is selected, so there is no preset to load.
    if (id <= 0)
        return;

    // Menu ids count from 1 and presets from 0, so id 3 loads preset 2.
    processor.loadPerformancePreset (id - 1);
    // Read back from the processor after loading, so the snapshot holds the values as the
    // parameters took them, and any rounding there does not later count as an edit.
    for (size_t i = 0; i < performanceIds.size(); ++i)
        performanceSnapshot[i] = processor.value (performanceIds[i]);
    performanceLoaded = true;
}

void PerformanceCard::watchPerformancePreset()
{
    if (!performanceLoaded)
        return;

    for (size_t i = 0; i < performanceIds.size(); ++i)
    {
        // The tolerance of 0.001 ignores float noise, while a menu choice that moves by one step
        // differs by 1 and is noticed.
        if (std::abs (processor.value (performanceIds[i]) - performanceSnapshot[i]) > 0.001f)
        {
            // Ends the watch: setting the old values again by hand does not bring the preset's
            // name back, only loading it does.
            performanceLoaded = false;
            // Clearing the selection makes the placeholder text visible; without notification, so
            // onChange does not take it for a choice.
            performanceCombo.setSelectedId (0, juce::dontSendNotification);
            performanceCombo.setTextWhenNothingSelected ("Custom performance");
            return;
        }
    }
}

void PerformanceCard::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds(), "02   PERFORMANCE");
}
} // namespace handpan
