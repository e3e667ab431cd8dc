/*
 * Builds the dials of all pages once from the effect table and then shows those of one page at a
 * time. showPage() rebinds the shared switch, style list and preset list to the new page's
 * parameters. Choosing a preset loads it through the processor and stores a snapshot of the
 * resulting values. refresh() compares the page with that snapshot and drops the preset's name
 * once a value has moved. The page and the chosen presets are also kept by the processor, and
 * refresh() follows it when the two disagree.
 */
#include "editor/EffectsPanel.h"

#include "editor/HandpanLook.h"

namespace handpan
{
namespace
{
// Layout of the 486 x 326 panel.
constexpr int tabX = 17, tabStep = 65, tabY = 47, tabWidth = 62, tabHeight = 30;
// The switch, the style list and the wide preset list share the right edge 470 (367 + 103, 308 +
// 162, 16 + 454). Beside a style list the preset list ends at 298, which leaves a gap of 10.
const juce::Rectangle<int> enableBounds { 367, 13, 103, 25 };
const juce::Rectangle<int> styleBounds { 308, 86, 162, 30 };
const juce::Rectangle<int> presetBoundsBesideStyle { 16, 86, 282, 30 };
const juce::Rectangle<int> presetBoundsAlone { 16, 86, 454, 30 };
constexpr int dialArea = 462, dialGap = 8, rowStep = 98;
constexpr int labelX = 14, labelY = 122, labelHeight = 18;
constexpr int sliderX = 16, sliderY = 139, sliderHeight = 80, textBoxHeight = 20;

// 1.22 pi to 2.78 pi: a 280.8 degree arc open at the bottom.
constexpr float arcStart = 3.8327432f, arcEnd = 8.733627f;

// Largest difference, in the parameter's own units, that still counts as the preset's value.
constexpr double matchTolerance = 0.001;

bool isWetControl (const FxParameter& row)
{
    return juce::String (row.name).contains ("Wet");
}

juce::String tooltipFor (const FxParameter& row)
{
    if (isWetControl (row))
        return "0%: dry input. 100%: processed signal only. Intermediate values blend the two with "
               "smoothed, latency-aligned levels.";
    return juce::String (fxPageName (row.page)) + " / " + row.name + ". " + fxText (row, row.minimum) +
           " to " + fxText (row, row.maximum) + ". Double-click restores " + fxText (row, row.defaultValue) +
           ".";
}

int rowsOn (FxPage page)
{
    int n = 0;
    for (const auto& row : fxParameters())
        n += row.page == page ? 1 : 0;
    return n;
}
} // namespace

EffectsPanel::EffectsPanel (HandpanProcessor& p) : processor (p)
{
    // -1 stands for no preset. List ids are the preset index plus one, because a combo box
    // reserves id 0 for no selection: preset 2 has id 3, and -1 becomes 0.
    rememberedPreset.fill (-1);
    setComponentID ("effects");
    setSize (width, height);

    for (int i = 0; i < fxPageCount; ++i)
    {
        auto& tab = tabs[(size_t) i];
        tab.setButtonText (fxPageName (static_cast<FxPage> (i)));
        tab.setComponentID ("fx-tab-" + juce::String (i));
        tab.setBounds (tabX + tabStep * i, tabY, tabWidth, tabHeight);
        tab.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tab.onClick = [this, i] { showPage (static_cast<FxPage> (i)); };
        addAndMakeVisible (tab);
    }

    presetBox.setComponentID ("fx-preset");
    presetBox.setTitle ("Effect preset");
    styleBox.setTitle ("Effect style");
    presetBox.setTooltip ("Factory presets for this effect only. Other effects, instrument and performance "
                          "settings stay as you set them.");
    presetBox.onChange = [this]
    {
        const auto id = presetBox.getSelectedId();
        if (id <= 0)
            return;
        // The load comes before the snapshot, which must hold the values the preset has set; taken
        // earlier, it would make the next refresh() report an edit.
        processor.loadEffectPreset (static_cast<FxPage> (page), id - 1);
        rememberedPreset[(size_t) page] = id - 1;
        rememberPreset();
    };
    addAndMakeVisible (presetBox);
    // Starts hidden; showPage() reveals it for pages that have styles.
    addChildComponent (styleBox);

    enableButton.setComponentID ("fx-enabled");
    enableButton.setBounds (enableBounds);
    addAndMakeVisible (enableButton);

    for (const auto& row : fxParameters())
        buildDial (row);

    showPage (static_cast<FxPage> (juce::jlimit (0, fxPageCount - 1, processor.effectPage())));
}

EffectsPanel::~EffectsPanel() = default;

void EffectsPanel::buildDial (const FxParameter& row)
{
    // The attachment is the last member of Dial and so is destroyed first, while its slider still
    // exists.
    auto dial = std::make_unique<Dial>();
    // The dial and its text functions keep the row by address, so the effect table must outlive
    // the panel.
    dial->parameter = &row;

    auto& slider = dial->slider;
    slider.setComponentID (row.id);
    slider.setName (juce::String (fxPageName (row.page)) + " " + row.name);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (arcStart, arcEnd, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, textBoxHeight);
    slider.setColour (juce::Slider::textBoxTextColourId, gold);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setTooltip (tooltipFor (row));

    // The attachment installs the parameter's own text conversion; the effect table's replaces it.
    dial->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.state(), row.id, slider);
    slider.textFromValueFunction = [&row] (double value) { return fxText (row, value); };
    slider.valueFromTextFunction = [&row] (const juce::String& text) { return fxValue (row, text); };
    slider.setDoubleClickReturnValue (true, row.defaultValue);
    // The attachment has already written the text box with the old conversion; this rewrites it
    // with the table's.
    slider.updateText();

    auto& label = dial->label;
    label.setText (row.name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (font (13.0f, false));
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, isWetControl (row) ? gold : ink);

    addChildComponent (label);
    addChildComponent (slider);
    dials.push_back (std::move (dial));
}

void EffectsPanel::showPage (FxPage newPage)
{
    page = static_cast<int> (newPage);
    processor.setEffectPage (page);

    for (int i = 0; i < fxPageCount; ++i)
        tabs[(size_t) i].setToggleState (i == page, juce::dontSendNotification);

    placeDials();

    // The old attachment must go before the new one is made. The new one sets the button to its
    // parameter's state, and an old one still listening would write that state to the previous
    // page's parameter.
    enableAttachment.reset();
    enableButton.setButtonText (newPage == FxPage::output ? "Limiter" : "Enabled");
    enableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.state(), fxEnableId (newPage), enableButton);

    // Same order as for the switch. The items are filled in before the new attachment is made,
    // because it selects one of them from the parameter's value.
    styleAttachment.reset();
    styleBox.clear (juce::dontSendNotification);
    const auto styles = fxStyles (newPage);
    styleBox.addItemList (styles, 1);
    const bool hasStyle = !styles.isEmpty();
    styleBox.setVisible (hasStyle);
    if (hasStyle)
    {
        styleBox.setBounds (styleBounds);
        styleBox.setComponentID (fxStyleId (newPage));
        presetBox.setBounds (presetBoundsBesideStyle);
        styleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            processor.state(), fxStyleId (newPage), styleBox);
        styleBox.setTooltip (newPage == FxPage::delay
                                 ? "Delay timing: free milliseconds or host-synced beat division."
                                 : "Select the effect character. The preset sets its controls; every control "
                                   "remains editable.");
    }
    else
    {
        styleBox.setComponentID ({});
        presetBox.setBounds (presetBoundsAlone);
    }

    presetBox.clear (juce::dontSendNotification);
    int itemId = 1;
    for (const auto& preset : fxPresets (newPage))
        presetBox.addItem (preset.name, itemId++);
    presetBox.setTextWhenNothingSelected ("Choose " + juce::String (fxPageName (newPage)) + " preset");
    // Selected silently: a notification would run onChange and load the preset again over the
    // user's later edits.
    presetBox.setSelectedId (rememberedPreset[(size_t) page] + 1, juce::dontSendNotification);

    updateDialEnabling();
    repaint();
}

// Lays the page's dials out in two rows, the upper one taking the extra dial when the number is
// odd. The page needs at least one row in the table, since the column count is a divisor.
void EffectsPanel::placeDials()
{
    const auto shown = static_cast<FxPage> (page);
    const int n = rowsOn (shown);
    const int columns = (n + 1) / 2;
    // Five dials give 3 columns of (462 - 24) / 3 = 146 pixels. The fifth, k = 4, falls in column
    // 1 of the second row: x = 154, rowOffset = 98, so its slider starts at 170, 237.
    const int columnWidth = (dialArea - dialGap * columns) / columns;

    int k = 0;
    for (auto& dial : dials)
    {
        const bool onPage = dial->parameter->page == shown;
        dial->slider.setVisible (onPage);
        dial->label.setVisible (onPage);
        if (!onPage)
            continue;

        const int x = (columnWidth + dialGap) * (k % columns);
        const int rowOffset = rowStep * (k / columns);
        dial->label.setBounds (x + labelX, labelY + rowOffset, columnWidth + 4, labelHeight);
        dial->slider.setBounds (x + sliderX, sliderY + rowOffset, columnWidth, sliderHeight);
        dial->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, columnWidth - 4, textBoxHeight);
        // Counts the shown dials only, so hidden pages leave no holes in the grid.
        ++k;
    }
}

void EffectsPanel::updateDialEnabling()
{
    // A synced delay takes its time from the tempo, so the free time does nothing meanwhile.
    const bool freeTime = processor.value ("delaySync") < 0.5f;
    for (auto& dial : dials)
        if (dial->parameter->index == fx::delayTime)
            dial->slider.setEnabled (freeTime);
}

// The switch and style are included, so changing either also counts as leaving the preset. The
// order is fixed because refresh() compares by position.
std::vector<float> EffectsPanel::pageValues() const
{
    const auto shown = static_cast<FxPage> (page);
    std::vector<float> values;
    for (const auto& row : fxParameters())
        if (row.page == shown)
            values.push_back (processor.value (row.id));
    values.push_back (processor.value (fxEnableId (shown)));
    if (juce::String (fxStyleId (shown)).isNotEmpty())
        values.push_back (processor.value (fxStyleId (shown)));
    return values;
}

void EffectsPanel::rememberPreset()
{
    pageSnapshot[(size_t) page] = pageValues();
}

// Stops at the first thing that needs an update: another page, another preset chosen in the
// processor, then an edit of the shown values. What remains is handled on the next tick.
void EffectsPanel::refresh()
{
    const int remembered = juce::jlimit (0, fxPageCount - 1, processor.effectPage());
    if (remembered != page)
    {
        showPage (static_cast<FxPage> (remembered));
        return;
    }

    updateDialEnabling();

    // The processor keeps each page's chosen preset (a sound loaded, a state restored after a
    // restart); the list follows it, taking the values it finds as the preset's own.
    if (const auto chosen = processor.effectPresetOf (static_cast<FxPage> (page));
        chosen != rememberedPreset[(size_t) page])
    {
        rememberedPreset[(size_t) page] = chosen;
        rememberPreset();
        presetBox.setSelectedId (chosen + 1, juce::dontSendNotification);
        return;
    }

    // Without a preset there is nothing to compare with.
    if (rememberedPreset[(size_t) page] < 0)
        return;

    const auto current = pageValues();
    const auto& snapshot = pageSnapshot[(size_t) page];
    bool same = true;
    // A snapshot shorter than the current values counts as different. With the tolerance of 0.001,
    // 0.5 against 0.5005 is the same and 0.5 against 0.52 is an edit.
    for (size_t i = 0; i < current.size() && same; ++i)
        same = i < snapshot.size() && std::abs ((double) current[i] - (double) snapshot[i]) <= matchTolerance;
    if (same)
        return;

    // The processor must forget the preset too, or the next refresh() would find its choice
    // different from -1 and select the preset again.
    rememberedPreset[(size_t) page] = -1;
    processor.forgetEffectPreset (static_cast<FxPage> (page));
    presetBox.setSelectedId (0, juce::dontSendNotification);
    presetBox.setTextWhenNothingSelected ("Custom settings");
}

void EffectsPanel::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds(), "03   STUDIO EFFECTS");
}
} // namespace handpan
