/*
 * Drives an EffectsPanel on screen through its own controls and compares the result with the
 * processor's parameter values. Each test switches pages by clicking a tab, finds dials and boxes
 * by component ID, changes them with synchronous notifications and reads the value back. What the
 * panel does on its timer is triggered by calling timerCallback() directly, or awaited by running
 * the message loop. The layout checks use fixed pixel bounds, so moving a control means changing
 * the numbers here too.
 */
#include "editor/EffectsPanel.h"
#include "editor/UserGestures.h"

#include <gtest/gtest.h>

namespace handpan::test
{
namespace
{
struct EffectsPanelTest : ::testing::Test
{
    // The order of these four members matters: they are built top to bottom and destroyed in
    // reverse, so the screen goes before the panel and the panel before the processor it refers
    // to.
    TestProcessor rig;
    HandpanProcessor& processor = rig.processor;
    EffectsPanel panel { processor };
    OnScreen screen { panel };

    template <typename Type>
    Type& child (const juce::String& id)
    {
        // The search covers the panel's direct children, and the cast makes a component with the
        // right ID but another type count as not found.
        auto* found = dynamic_cast<Type*> (panel.findChildWithID (id));
        EXPECT_NE (found, nullptr) << id.toStdString();
        return *found;
    }

    juce::Slider& dial (const juce::String& id) { return child<juce::Slider> (id); }
    juce::ComboBox& presets() { return child<juce::ComboBox> ("fx-preset"); }

    /** The effect dials the page shows, in table order. */
    std::vector<juce::Slider*> shownDials()
    {
        // Rows without a slider, or with a hidden one, are passed over, so the size of the result
        // is the number of dials on the current page.
        std::vector<juce::Slider*> shown;
        for (const auto& row : fxParameters())
            if (auto* slider = dynamic_cast<juce::Slider*> (panel.findChildWithID (row.id)))
                if (slider->isVisible())
                    shown.push_back (slider);
        return shown;
    }
};
} // namespace

TEST_F (EffectsPanelTest, OpensOnTheRememberedPageAndLaysOutEightDelayDialsInFourColumns)
{
    EXPECT_EQ (panel.getComponentID(), "effects");
    EXPECT_EQ (panel.shownPage(), FxPage::reverb);
    EXPECT_TRUE (child<juce::TextButton> ("fx-tab-5").getToggleState());
    EXPECT_EQ (presets().getTextWhenNothingSelected(), "Choose Reverb preset");

    click (child<juce::TextButton> ("fx-tab-4"));

    EXPECT_EQ (panel.shownPage(), FxPage::delay);
    EXPECT_EQ (processor.effectPage(), 4);
    for (int i = 0; i < fxPageCount; ++i)
        EXPECT_EQ (child<juce::TextButton> ("fx-tab-" + juce::String (i)).getToggleState(), i == 4);

    const auto shown = shownDials();
    ASSERT_EQ (shown.size(), 8u);
    // Each step is a dial's 103 pixels plus a gap of 8. The dial with k = 5 sits in column 1 of
    // row 1, at x 127 and y 139 + 98 = 237.
    const int expectedX[] = { 16, 127, 238, 349 };
    for (size_t k = 0; k < shown.size(); ++k)
    {
        EXPECT_EQ (shown[k]->getBounds(),
                   juce::Rectangle<int> (expectedX[k % 4], 139 + 98 * (int) (k / 4), 103, 80))
            << shown[k]->getComponentID();
        EXPECT_EQ (shown[k]->getTextBoxWidth(), 99);
    }
    EXPECT_EQ (shown[0]->getComponentID(), "delay");
    EXPECT_EQ (shown[7]->getComponentID(), "delayWidth");

    auto& sync = child<juce::ComboBox> ("delaySync");
    EXPECT_TRUE (sync.isVisible());
    EXPECT_EQ (sync.getBounds(), juce::Rectangle<int> (292, 86, 162, 30));
    EXPECT_EQ (sync.getNumItems(), 7);
    EXPECT_EQ (sync.getTooltip(), "Delay timing: free milliseconds or host-synced beat division.");
    // The two boxes share a row: 16 + 266 = 282, a gap of 10, then the timing box from 292 to 454.
    EXPECT_EQ (presets().getBounds(), juce::Rectangle<int> (16, 86, 266, 30));
    EXPECT_EQ (presets().getNumItems(), 7);
    EXPECT_EQ (presets().getTextWhenNothingSelected(), "Choose Delay preset");
}

TEST_F (EffectsPanelTest, SixDialPagesUseThreeColumnsOf140)
{
    click (child<juce::TextButton> ("fx-tab-0"));
    const auto shown = shownDials();
    ASSERT_EQ (shown.size(), 6u);
    // Columns step by 148, a dial of 140 plus a gap of 8, giving x 16, 164 and 312; the fourth
    // dial wraps to the next row at y 237.
    EXPECT_EQ (shown[2]->getBounds(), juce::Rectangle<int> (312, 139, 140, 80));
    EXPECT_EQ (shown[3]->getBounds(), juce::Rectangle<int> (16, 237, 140, 80));
    EXPECT_EQ (shown[0]->getTooltip(),
               "Tone / High cut. 1.20 kHz to 19.20 kHz. Double-click restores 8.83 kHz.");
    EXPECT_EQ (shown[5]->getTooltip().substring (0, 12), "0%: dry inpu");
}

TEST_F (EffectsPanelTest, OutputPageSwitchIsTheLimiter)
{
    click (child<juce::TextButton> ("fx-tab-6"));
    auto& enable = child<juce::ToggleButton> ("fx-enabled");
    EXPECT_EQ (enable.getButtonText(), "Limiter");
    // One visible combo box means the presets alone: this page has no type or timing box, so the
    // preset box may take the full 438 pixels from x 16 to 454.
    int shownBoxes = 0;
    for (auto* c : panel.getChildren())
        shownBoxes += dynamic_cast<juce::ComboBox*> (c) != nullptr && c->isVisible() ? 1 : 0;
    EXPECT_EQ (shownBoxes, 1);
    EXPECT_EQ (presets().getWidth(), 438);

    // The click below toggles, so the limiter has to be on beforehand for the click to turn it
    // off.
    ASSERT_GT (processor.value ("limiterOn"), 0.5f);
    click (enable);
    EXPECT_LT (processor.value ("limiterOn"), 0.5f);
    EXPECT_GT (processor.value ("reverbOn"), 0.5f);

    // The same button now has to act on this page's parameter. The limiter is already off from the
    // first click, so a button still tied to it would switch it on again and fail the last check.
    click (child<juce::TextButton> ("fx-tab-1"));
    EXPECT_EQ (enable.getButtonText(), "Enabled");
    click (enable);
    EXPECT_LT (processor.value ("compOn"), 0.5f);
    EXPECT_LT (processor.value ("limiterOn"), 0.5f);
}

TEST_F (EffectsPanelTest, APresetEditedByHandTurnsIntoCustomSettings)
{
    // Item IDs start at 1, because a combo box uses 0 for "nothing selected".
    presets().setSelectedId (3, juce::sendNotificationSync); // "Concert hall"
    EXPECT_EQ (presets().getText(), "Concert hall");
    EXPECT_FLOAT_EQ (processor.value ("reverbDecay"), 3.4f);
    EXPECT_EQ (processor.value ("reverbType"), 1.0f);

    // Setting a value the preset already holds, or turning a dial of another page, is no edit.
    dial ("room").setValue (75.0005, juce::sendNotificationSync);
    // This parameter belongs to the delay page while the reverb page is showing, so it must not
    // count as an edit of the reverb preset.
    processor.setParameter ("delay", 50.0f);
    // Runs the panel's comparison of preset and values at once instead of waiting for the timer to
    // fire.
    panel.timerCallback();
    EXPECT_EQ (presets().getText(), "Concert hall");

    dial ("damping").setValue (60.0, juce::sendNotificationSync);
    panel.timerCallback();
    // With nothing selected the box shows its placeholder text, and that is where "Custom
    // settings" appears.
    EXPECT_EQ (presets().getSelectedId(), 0);
    EXPECT_EQ (presets().getTextWhenNothingSelected(), "Custom settings");

    // Showing the page again offers the presets afresh; another page keeps its own memory.
    click (child<juce::TextButton> ("fx-tab-3"));
    presets().setSelectedId (1, juce::sendNotificationSync);
    click (child<juce::TextButton> ("fx-tab-5"));
    EXPECT_EQ (presets().getTextWhenNothingSelected(), "Choose Reverb preset");
    click (child<juce::TextButton> ("fx-tab-3"));
    EXPECT_EQ (presets().getText(), "Gentle double");
}

TEST_F (EffectsPanelTest, ChangingTheCharacterIsAnEditToo)
{
    presets().setSelectedId (3, juce::sendNotificationSync);
    // The item ID is one more than the parameter's value: ID 3 stores 2.0, whereas the preset had
    // set 1.0.
    child<juce::ComboBox> ("reverbType").setSelectedId (3, juce::sendNotificationSync); // "Plate"
    EXPECT_EQ (processor.value ("reverbType"), 2.0f);
    panel.timerCallback();
    EXPECT_EQ (presets().getTextWhenNothingSelected(), "Custom settings");
}

TEST_F (EffectsPanelTest, TheTimeDialIsDisabledWhileTheDelayIsSynced)
{
    click (child<juce::TextButton> ("fx-tab-4"));
    auto& sync = child<juce::ComboBox> ("delaySync");
    EXPECT_TRUE (dial ("delayTime").isEnabled());

    sync.setSelectedId (5, juce::sendNotificationSync); // "1/4"
    EXPECT_EQ (processor.value ("delaySync"), 4.0f);
    panel.timerCallback();
    // The slider's state follows the parameter on the timer, not in the box's own callback as far
    // as this test asks, hence the call above.
    EXPECT_FALSE (dial ("delayTime").isEnabled());
    writeSnapshotIfAsked (panel, "effects-delay-synced");

    sync.setSelectedId (1, juce::sendNotificationSync); // "Free time"
    panel.timerCallback();
    EXPECT_TRUE (dial ("delayTime").isEnabled());
}

TEST_F (EffectsPanelTest, TypedValuesAreReadInTheControlsUnits)
{
    click (child<juce::TextButton> ("fx-tab-4"));
    typeIntoSlider (dial ("delayHigh"), "2.5 kHz");
    EXPECT_NEAR (processor.value ("delayHigh"), 2500.0f, 0.01f);
    typeIntoSlider (dial ("delayTime"), "95 ms");
    EXPECT_NEAR (processor.value ("delayTime"), 95.0f, 0.01f);

    click (child<juce::TextButton> ("fx-tab-0"));
    typeIntoSlider (dial ("tone"), "9 kHz");
    // The dial stores a percentage but shows a frequency on a logarithmic scale. Its tooltip runs
    // from 1.20 to 19.20 kHz, a factor of 16, and 1.2 * 16^0.7267 is 9.00 kHz, so typing 9 kHz
    // stores 72.67.
    EXPECT_NEAR (processor.value ("tone"), 72.67f, 0.01f);
    EXPECT_EQ (dial ("tone").getTextFromValue (dial ("tone").getValue()), "9.00 kHz");

    // Out of range text is held to the control's range.
    typeIntoSlider (dial ("body"), "40 dB");
    EXPECT_FLOAT_EQ (processor.value ("body"), 12.0f);
}

TEST_F (EffectsPanelTest, DoubleClickRestoresEveryDialsDefault)
{
    for (const auto& row : fxParameters())
    {
        auto& slider = dial (row.id);
        // Moving to the maximum first gives the double-click something to undo, and the ASSERT
        // shows that the dial is wired to its parameter. Dials of hidden pages are tested as well,
        // as the loop never switches pages.
        slider.setValue (row.maximum, juce::sendNotificationSync);
        ASSERT_FLOAT_EQ (processor.value (row.id), row.maximum) << row.id;
        slider.mouseDoubleClick (mouseAt (slider, slider.getLocalBounds().getCentre().toFloat(),
                                          juce::ModifierKeys::leftButtonModifier, 2));
        // The tolerance grows with the default, since a float carries a relative error: 0.25 for a
        // default of 2500, but 0.0001 for one of 0.5.
        EXPECT_NEAR (processor.value (row.id), row.defaultValue,
                     1.0e-4f * juce::jmax (1.0f, std::abs (row.defaultValue)))
            << row.id;
    }
}

TEST_F (EffectsPanelTest, FollowsThePageARestoredStateBrings)
{
    // A second processor, with files of its own, supplies a saved state whose page differs from
    // the one this panel is showing.
    HandpanProcessor other (rig.folder.getChildFile ("t2.json"), rig.folder.getChildFile ("P2"));
    other.setEffectPage (2);
    juce::MemoryBlock blob;
    other.getStateInformation (blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // Nobody tells the panel about the new state; it notices the page by itself once the message
    // loop lets its timer run.
    EXPECT_TRUE (waitUntil ([&] { return panel.shownPage() == FxPage::drive; })); // the panel's timer
    EXPECT_EQ (panel.shownPage(), FxPage::drive);
    EXPECT_TRUE (child<juce::TextButton> ("fx-tab-2").getToggleState());
    EXPECT_TRUE (child<juce::ComboBox> ("driveType").isVisible());
    EXPECT_EQ (shownDials().size(), 6u);
}

TEST_F (EffectsPanelTest, EveryPageDrawsItsOwnControls)
{
    for (int i = 0; i < fxPageCount; ++i)
    {
        click (child<juce::TextButton> ("fx-tab-" + juce::String (i)));
        // Pages 4 and 5, delay and reverb, have eight dials; the others have six.
        EXPECT_EQ (shownDials().size(), (size_t) (i == 4 || i == 5 ? 8 : 6));
        writeSnapshotIfAsked (panel, "effects-page-" + juce::String (i) + "-" +
                                         fxPageName (static_cast<FxPage> (i)));
    }
}
} // namespace handpan::test
