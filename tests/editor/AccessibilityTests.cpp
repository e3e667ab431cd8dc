/*
 * Checks the editor as a screen reader and a keyboard user meet it: titles, roles and spoken
 * values of the controls, the order in which Tab reaches them, and the files menu and save dialog
 * worked by keys. The first test gathers the component tree recursively and filters it by type,
 * the second asks the editor's own focus traverser. The third sends keys to whatever is modal or
 * focused at that moment, so its steps depend on their order.
 */
#include "editor/ShellTestSupport.h"
#include "editor/UserGestures.h"

#include <typeinfo>

namespace handpan::test
{
namespace
{
struct AccessibilityTest : ::testing::Test, EditorOnScreen
{
    // Depth first, parent before its children, and without looking at visibility, so components on
    // hidden pages are gathered too. The root itself is not added.
    static void collect (juce::Component& root, std::vector<juce::Component*>& out)
    {
        for (auto* child : root.getChildren())
        {
            out.push_back (child);
            collect (*child, out);
        }
    }

    /** The parts a user operates or reads: the framework's controls and the instrument's own. */
    static bool isControl (juce::Component& c)
    {
        return dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr ||
               dynamic_cast<juce::ComboBox*> (&c) != nullptr ||
               dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<PanSurface*> (&c) != nullptr ||
               dynamic_cast<PianoStrip*> (&c) != nullptr || dynamic_cast<MasterMeter*> (&c) != nullptr;
    }

    static juce::String describe (juce::Component& c)
    {
        // The class name comes from typeid because an unnamed control would otherwise leave
        // nothing in a failure message to find it by.
        return c.getComponentID() + " '" + c.getName() + "' " + typeid (c).name();
    }
};
} // namespace

TEST_F (AccessibilityTest, EveryControlHasATitleAValueWhereItHoldsOneAndARole)
{
    // Every page of the performance card and of the effects, so that hidden controls are met too.
    for (const auto& tab : { "playing-tab", "midi-tab", "arpeggiator-tab", "tuning-tab" })
        click (child<juce::Button> (tab));
    std::vector<juce::Component*> all;
    collect (*editor, all);

    int checked = 0;
    for (auto* c : all)
    {
        // Looks one level up only, which is where the framework puts these inner parts.
        if (!isControl (*c) || dynamic_cast<juce::Slider*> (c->getParentComponent()) != nullptr ||
            dynamic_cast<juce::ComboBox*> (c->getParentComponent()) != nullptr)
            continue; // a slider's own text box and a combo's label belong to their control
        auto* handler = c->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << describe (*c);
        EXPECT_TRUE (handler->getTitle().isNotEmpty()) << describe (*c);
        EXPECT_NE (handler->getRole(), juce::AccessibilityRole::unspecified) << describe (*c);
        EXPECT_NE (handler->getRole(), juce::AccessibilityRole::ignored) << describe (*c);
        // Buttons and text editors are left out: they need a title and a role here, but no value
        // interface.
        const bool holdsValue =
            dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr ||
            dynamic_cast<MasterMeter*> (c) != nullptr || dynamic_cast<PanSurface*> (c) != nullptr ||
            dynamic_cast<PianoStrip*> (c) != nullptr;
        if (holdsValue)
        {
            auto* value = handler->getValueInterface();
            ASSERT_NE (value, nullptr) << describe (*c);
            // A combo box with nothing selected has an empty text, so for it the value interface
            // is enough.
            EXPECT_TRUE (value->getCurrentValueAsString().isNotEmpty() ||
                         dynamic_cast<juce::ComboBox*> (c) != nullptr)
                << describe (*c);
        }
        ++checked;
    }
    // A floor on the count keeps the test from passing because the walk found few controls or
    // none.
    EXPECT_GT (checked, 80);

    // No audio has been rendered in this test, so the meter reads silence.
    auto* meter = child ("master-meter").getAccessibilityHandler();
    EXPECT_EQ (meter->getValueInterface()->getCurrentValueAsString(), "-inf dBFS");
    auto* pan = child ("handpan-surface").getAccessibilityHandler();
    EXPECT_TRUE (pan->getValueInterface()->getCurrentValueAsString().contains ("A3"));
}

TEST_F (AccessibilityTest, TabFollowsTheLayoutFromTheHeaderDownTheCards)
{
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto order = traverser->getAllComponents (editor.get());
    const juce::StringArray expected { "open-about",      "audition-phrase", "preset-bar",       "panic",
                                       "handpan-surface", "technique-panel", "performance-card", "effects",
                                       "chord-library" };
    juce::StringArray seen;
    for (auto* c : order)
    {
        // The part of the window each focusable component belongs to.
        auto* part = c;
        // Climbs until the parent is the canvas. A component outside the canvas climbs to its
        // topmost ancestor instead, whose ID then shows up as an unexpected entry.
        while (part->getParentComponent() != nullptr &&
               part->getParentComponent()->getComponentID() != "canvas")
            part = part->getParentComponent();
        const auto id = part->getComponentID();
        // Drops only repeats that follow each other. If Tab left the panic part and came back to
        // it later, "panic" would be listed twice and the comparison would fail.
        if (seen.isEmpty() || seen[seen.size() - 1] != id)
            seen.add (id);
    }
    EXPECT_EQ (seen.joinIntoString (" "), expected.joinIntoString (" "));

    // Within the preset bar: the navigator row, then the list and its two buttons.
    juce::StringArray bar;
    // isParentOf accepts any depth. Components without an ID, such as the inner parts of a
    // control, are passed over.
    for (auto* c : order)
        if (c->getComponentID().isNotEmpty() && child ("preset-bar").isParentOf (c))
            bar.add (c->getComponentID());
    EXPECT_EQ (bar.joinIntoString (" "),
               "sound-back sound-find sound-next instrument-preset save-preset preset-files");
}

TEST_F (AccessibilityTest, TheFilesMenuAndItsDialogsWorkFromTheKeyboard)
{
    // An unreadable preset is put in place before the menu opens, so that Refresh has something to
    // report.
    const auto folder = processor.presetLibrary().folder();
    folder.createDirectory();
    folder.getChildFile ("junk.khpan").replaceWithText ("not a preset");

    auto& files = child<juce::Button> ("preset-files");
    files.grabKeyboardFocus();
    ASSERT_TRUE (files.hasKeyboardFocus (false));
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
    const auto press = [&] (int key)
    {
        // A modal component takes the keys before the focused one, as it would for a real user.
        // keyPressed is called directly, so the result does not hang on the window system
        // delivering the key.
        auto* target = juce::Component::getCurrentlyModalComponent();
        if (target == nullptr)
            target = focused();
        ASSERT_NE (target, nullptr);
        target->keyPressed (juce::KeyPress (key));
        flushMessages();
    };

    press (juce::KeyPress::returnKey); // opens the menu
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    // The three disabled items are skipped: Load, Open, Refresh.
    for (int i = 0; i < 3; ++i)
        press (juce::KeyPress::downKey);
    // Chooses Refresh, which meets the junk file and brings up the warning.
    press (juce::KeyPress::returnKey);
    flushMessages();

    auto* warning = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getName(), "Some presets could not be read");
    EXPECT_TRUE (warning->hasKeyboardFocus (true));
    press (juce::KeyPress::returnKey);
    // Must hold before the next part: a dialog still open would take the Return meant for the save
    // button.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // The save dialog from the keyboard: its field has the keys, Return saves.
    child<juce::Button> ("save-preset").grabKeyboardFocus();
    press (juce::KeyPress::returnKey);
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    // The dialog hands its field the keys once it shows.
    ASSERT_TRUE (waitUntil ([&] { return dynamic_cast<juce::TextEditor*> (focused()) != nullptr; }));
    auto* field = dynamic_cast<juce::TextEditor*> (focused());
    typeInto (*field, "Keyed");
    // The dialog is modal, so Return goes to the window itself and not to the field just typed
    // into.
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (folder.getChildFile ("Keyed.khpan").existsAsFile());
}
} // namespace handpan::test
