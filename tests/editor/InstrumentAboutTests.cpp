/*
 * Drives the About card of the instrument's editor as a user would: its identity texts and
 * geometry, its notice lines, and the ways it opens and closes. Tests that need focus, modality or
 * painting build an AboutWindow, which puts the open button and the overlay on a real desktop
 * window, opens the card by a click and waits until it is modal. From there they send presses,
 * releases and keys, then compare visibility with the modal state, since a card that is hidden but
 * still modal would block the rest of the window. The modal component manager is shared by the
 * whole process, so a test that left a card open would upset the counts in the next one.
 */
#include "editor/EditorTestSupport.h"
#include "editor/InstrumentAbout.h"
#include "support/DesktopWindow.h"

#include <gtest/gtest.h>

namespace kelvo
{
namespace
{
using handpan::test::mouseAt;

/** A window like the editor's canvas: the open button and the overlay above it, on screen. */
struct AboutWindow
{
    // The canvas must be on the desktop and showing before a test starts, because keyboard focus
    // can only be taken by a component that is on screen. The overlay is added with
    // addChildComponent, so it stays hidden until it is opened, and it covers the whole canvas so
    // that clicks beside the card reach it too.
    AboutWindow()
    {
        canvas.setSize (1180, 960);
        canvas.addAndMakeVisible (about.getOpenButton());
        about.getOpenButton().setBounds (231, 40, 90, 32);
        canvas.addChildComponent (about);
        about.setBounds (canvas.getLocalBounds());
        handpan::test::showOnDesktop (canvas);
        handpan::test::waitUntil ([this] { return canvas.isShowing(); });
    }

    // Takes the window off the screen while both components still exist. The members then go in
    // reverse order, the overlay before the canvas that is its parent.
    ~AboutWindow() { canvas.removeFromDesktop(); }

    // triggerClick only posts the click to the message queue, so the card is not yet open when it
    // returns. Waiting for the modal state lets the caller test straight away. The false argument
    // asks whether the card is modal at all, not whether it is the foremost modal component.
    void openByClick()
    {
        about.getOpenButton().triggerClick();
        handpan::test::waitUntil ([this] { return about.isCurrentlyModal (false); });
    }

    /** A mouse release at one point after a press at another, in the overlay's coordinates. */
    void pressAndRelease (juce::Point<float> down, juce::Point<float> up)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        about.mouseDown (mouseAt (about, down));
        // The event is built by hand because it needs two positions: where the button came up and,
        // further down the argument list, where it went down. The overlay can only tell a click
        // from a drag across the card's edge if both are right.
        about.mouseUp (juce::MouseEvent (
            source, up, {}, juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &about, &about, now,
            down, now, 1, false));
    }

    // Declared before the overlay so that it outlives it: the overlay is a child of the canvas and
    // detaches itself from it when destroyed.
    juce::Component canvas;
    InstrumentAbout about { juce::Colour (0xffdfb67d), "Acoustic Handpan" };
};
} // namespace

TEST (InstrumentAbout, IdentityAndCardGeometry)
{
    InstrumentAbout about (juce::Colour (0xffdfb67d), "Acoustic Handpan");
    about.setBounds (0, 0, 1180, 960);
    EXPECT_EQ (about.getComponentID(), "instrument-about");
    EXPECT_EQ (about.getTitle(), "About Kelvo Handpan");
    EXPECT_EQ (about.getDescription(),
               "Kelvo Handpan by Kelvo Audio. Version 5.2.0 / 2027 reissue. Acoustic Handpan");
    EXPECT_TRUE (about.isKeyboardFocusContainer());
    EXPECT_EQ (about.getOpenButton().getComponentID(), "open-about");
    EXPECT_EQ (about.getOpenButton().getTitle(), "About Kelvo Handpan");
    EXPECT_EQ (about.getOpenButton().getButtonText(), "ABOUT");
    EXPECT_EQ (about.getCloseButton().getComponentID(), "close-about");
    EXPECT_EQ (about.getCloseButton().getTitle(), "Close About");
    EXPECT_FALSE (about.isVisible());

    // The card is 430 by 275 and centred: (1180 - 430) / 2 = 375 and (960 - 275) / 2 = 342.5,
    // which becomes 342. The close button is centred in the card, 375 + (430 - 100) / 2 = 540, and
    // its top lies 237 below the card's.
    EXPECT_EQ (about.cardBounds(), juce::Rectangle<int> (375, 342, 430, 275));
    EXPECT_EQ (about.getCloseButton().getBounds(), juce::Rectangle<int> (540, 579, 100, 30));
    EXPECT_EQ (about.getCloseButton().getParentComponent(), &about);
    // The overlay owns the open button but does not adopt it as a child; the window that uses the
    // card places it, as AboutWindow does.
    EXPECT_EQ (about.getOpenButton().getParentComponent(), nullptr);

    // A window smaller than the card keeps the card centred.
    about.setBounds (0, 0, 400, 200);
    // (400 - 430) / 2 = -15 and (200 - 275) / 2 = -37.5, which is cut towards zero to -37. The
    // card keeps its size and hangs over the edges rather than shrinking.
    EXPECT_EQ (about.cardBounds(), juce::Rectangle<int> (-15, -37, 430, 275));
}

// The notice names the licence the instrument is published under and credits the typeface; both
// lines are painted on the card, above the links.
TEST (InstrumentAbout, NamesTheLicenceAndCreditsTheTypeface)
{
    const auto lines = InstrumentAbout::noticeLines();
    // An assertion rather than an expectation, since the lines below index both entries.
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains ("GPL-3.0-or-later")) << lines[0];
    EXPECT_FALSE (lines[0].containsIgnoreCase ("all rights reserved"));
    EXPECT_TRUE (lines[1].contains ("Open Sans") && lines[1].contains ("Apache License 2.0")) << lines[1];

    AboutWindow window;
    window.openByClick();
    const auto card = window.about.cardBounds();
    // The snapshot covers just the card at scale 1, so image pixel (0, 0) is the card's top left
    // corner and the offsets below are card offsets.
    const auto image = window.about.createComponentSnapshot (card, true, 1.0f);
    // Rows of the text block: the notice from 116 to 138, the credit from 138 to 156 below its top.
    auto textPixelsIn = [&image] (int top, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 24; x < 406; ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.45f)
                    ++count;
        return count;
    };
    // The text block starts 18 pixels below the card's top, hence the 18 added to both offsets:
    // the licence line is looked for in rows 134 to 155 and the credit in rows 156 to 173.
    EXPECT_GT (textPixelsIn (18 + 116, 18 + 138), 50) << "the licence line";
    EXPECT_GT (textPixelsIn (18 + 138, 18 + 156), 50) << "the typeface credit";
    for (auto* child : window.about.getChildren())
        if (dynamic_cast<juce::HyperlinkButton*> (child) != nullptr)
            EXPECT_GE (child->getY() - card.getY(), 18 + 156) << "the links sit below the text";
}

TEST (InstrumentAbout, OpensModallyWithFocusOnCloseAndClosesBackToAbout)
{
    AboutWindow w;
    w.openByClick();
    EXPECT_TRUE (w.about.isVisible());
    EXPECT_TRUE (w.about.isCurrentlyModal (false));
    EXPECT_TRUE (w.about.getCloseButton().hasKeyboardFocus (false));

    // A second open must not enter the modal state again: the count stays at 1, so a single close
    // is enough to free the window.
    w.about.open(); // opening an open card does nothing
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    w.about.getCloseButton().triggerClick();
    // The click is again delivered through the message queue, so the card is still visible when
    // triggerClick returns.
    handpan::test::waitUntil ([&w] { return !w.about.isVisible(); });
    EXPECT_FALSE (w.about.isVisible());
    EXPECT_FALSE (w.about.isCurrentlyModal (false));
    EXPECT_TRUE (w.about.getOpenButton().hasKeyboardFocus (false));
    w.about.close(); // closing a closed card does nothing
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (InstrumentAbout, EscapeAndClicksOutsideTheCardCloseItButPressesOnTheCardNever)
{
    struct Case
    {
        const char* name;
        juce::Point<float> down, up;
        bool staysOpen;
    };
    // The card spans x 375 to 804 and y 342 to 616, as its right and bottom edges are exclusive.
    // So x = 805 is already outside while (804, 616) is the last pixel inside. The card closes
    // only if both the press and the release are outside it; the two mixed cases stay open.
    const Case cases[] = {
        { "click on the card", { 380, 350 }, { 380, 350 }, true },
        { "click outside", { 300, 300 }, { 300, 300 }, false },
        { "press on the card, release outside", { 600, 400 }, { 100, 100 }, true },
        { "press outside, release on the card", { 100, 100 }, { 600, 400 }, true },
        { "click just right of the card", { 805, 400 }, { 805, 400 }, false },
        { "click on the card's last column", { 804, 616 }, { 804, 616 }, true },
    };
    for (const auto& c : cases)
    {
        // A new window per case, because a case that closes the card would leave nothing open for
        // the next.
        AboutWindow w;
        w.openByClick();
        w.pressAndRelease (c.down, c.up);
        EXPECT_EQ (w.about.isVisible(), c.staysOpen) << c.name;
        EXPECT_EQ (w.about.isCurrentlyModal (false), c.staysOpen) << c.name;
    }

    AboutWindow w;
    w.openByClick();
    // Keys reach the focused close button and bubble up through the window, as typed.
    auto* peer = w.canvas.getPeer();
    ASSERT_NE (peer, nullptr);
    // The result tells whether a component used the key. A letter means nothing to the card, so it
    // must come back unused and leave the card open.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('a')));
    EXPECT_TRUE (w.about.isVisible());
    // Tab walks the card's own controls (the links and "CLOSE"), never out to the window's "ABOUT".
    bool moved = false;
    for (int i = 0; i < 4; ++i)
    {
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused != nullptr && w.about.isParentOf (focused)) << i;
        // Without this flag the loop would also pass if Tab did nothing and the focus simply
        // stayed on the close button.
        moved = moved || focused != &w.about.getCloseButton();
    }
    EXPECT_TRUE (moved);
    // After four Tabs the focus may be on a link, so it is put back to give Escape a known
    // starting point.
    w.about.getCloseButton().grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (w.about.isVisible());
    EXPECT_FALSE (w.about.isCurrentlyModal (false));
}

TEST (InstrumentAbout, DestroyedWhileOpenLeavesNoModalComponent)
{
    {
        AboutWindow w;
        w.openByClick();
        ASSERT_TRUE (w.about.isCurrentlyModal (false));
    }
    // The scope above destroys the overlay while it is still modal. The manager must drop it, or
    // it would go on blocking input for a component that no longer exists.
    handpan::test::waitUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace kelvo
