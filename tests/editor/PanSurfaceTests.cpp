/*
 * Tests the playable picture of the pan from both ends: mouse events go in and the commands queued
 * in the processor come out, or a level changes in the processor and the painted picture is
 * compared before and after. Most input tests turn the commands into short text lines, so that a
 * wrong order or an extra command shows up in one comparison. The picture tests first take a
 * snapshot at rest, then check that the differences lie inside the area the field repaints, as a
 * change outside it would leave stale pixels on screen. Level tests also need an audio block to
 * run between the strike and the snapshot, because the glow follows the level the engine publishes
 * and not the mouse.
 */
#include "editor/EditorTestSupport.h"
#include "editor/PanSurface.h"
#include "support/DesktopWindow.h"
#include "support/ImageDiff.h"

namespace handpan
{
namespace
{
using test::changedArea;
using test::mouseAt;
using test::takeCommands;

// The processor comes from the base class, so it is built before the pan that refers to it and
// destroyed after it. At 626 by 584 the static coordinates of PanSurface are used directly as
// mouse positions, without scaling.
struct PanFixture : test::TestProcessor
{
    PanFixture() { pan.setBounds (0, 0, 626, 584); }

    /** Runs one audio block so that the engine publishes the pad levels of queued strikes. */
    void renderBlock()
    {
        // Preparing happens once, before the first block, so that later blocks carry on with the
        // notes already sounding. At 48000 Hz a block of 512 samples lasts about 10.7 ms, which
        // the fading test counts on.
        if (!prepared)
            processor.prepareToPlay (48000.0, 512);
        prepared = true;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    juce::Image snapshot() { return pan.createComponentSnapshot (pan.getLocalBounds(), true, 1.0f); }

    PanSurface pan { processor };
    bool prepared = false;
};

/** The commands as compact text: "strike 0 @0.83 note 57 pitch 57", "release 0 note 57". */
std::vector<std::string> describe (const std::vector<Command>& commands)
{
    std::vector<std::string> lines;
    for (const auto& c : commands)
    {
        if (c.type == Command::padStrike)
            lines.push_back ("strike " + std::to_string (c.pad) + " note " + std::to_string (c.note) +
                             " pitch " + std::to_string (c.pitch));
        else if (c.type == Command::keyRelease)
            lines.push_back ("release " + std::to_string (c.pad) + " note " + std::to_string (c.note) +
                             " pitch " + std::to_string (c.pitch));
        else
            lines.push_back ("type " + std::to_string (c.type));
    }
    return lines;
}

// Expected line for a strike by mouse, where the note and the sounding pitch are the same number.
std::string strike (int pad, int note)
{
    return "strike " + std::to_string (pad) + " note " + std::to_string (note) + " pitch " +
           std::to_string (note);
}
// A release has no pitch of its own and carries -1; field and note say what is let go.
std::string release (int pad, int note)
{
    return "release " + std::to_string (pad) + " note " + std::to_string (note) + " pitch -1";
}

/** Of the pixels inside a field's outline, the fraction that visibly differ between two pictures,
    and the mean gain in brightness there. */
struct FieldChange
{
    float changedFraction = 0.0f;
    float brighter = 0.0f;
};

// Compares the pixels whose centres lie inside the outline, hence the added 0.5; the box merely
// limits the search. A pixel counts as changed when its red, green and blue differences add up to
// more than 12, so a faint rounding difference does not count. The brightness gain is signed and
// averaged over all inside pixels, including those under that threshold.
FieldChange fieldChange (const juce::Image& before, const juce::Image& after, int field)
{
    const auto path = PanSurface::outline (field);
    const auto box = path.getBounds().getSmallestIntegerContainer();
    int inside = 0, changed = 0;
    double gain = 0.0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            if (!path.contains ((float) x + 0.5f, (float) y + 0.5f))
                continue;
            ++inside;
            const auto a = before.getPixelAt (x, y), b = after.getPixelAt (x, y);
            const auto difference = std::abs (a.getRed() - b.getRed()) +
                                    std::abs (a.getGreen() - b.getGreen()) +
                                    std::abs (a.getBlue() - b.getBlue());
            if (difference > 12)
                ++changed;
            gain += b.getPerceivedBrightness() - a.getPerceivedBrightness();
        }
    // The lower limit of 1 keeps an outline that holds no pixel centre from dividing by zero; it
    // gives 0 for both values.
    return { (float) changed / (float) juce::jmax (1, inside), (float) (gain / juce::jmax (1, inside)) };
}
} // namespace

TEST (PanSurface, EachFieldCentreStrikesThatFieldAtItsNoteAndOutsideStrikesNothing)
{
    PanFixture f;
    for (int field = 0; field < padCount; ++field)
    {
        EXPECT_EQ (PanSurface::hit (PanSurface::centre (field)), field);
        f.pan.mouseDown (mouseAt (f.pan, PanSurface::centre (field)));
        f.pan.mouseUp (mouseAt (f.pan, PanSurface::centre (field)));
        const auto note = originalNotes[(size_t) field];
        // The comparison is exact, so a second strike or a missing release fails as well. It also
        // empties the queue for the next field.
        EXPECT_EQ (describe (takeCommands (f.processor)),
                   (std::vector<std::string> { strike (field, note), release (field, note) }));
    }

    // Points in the rim, between the fields and off the component. Both press and release must
    // stay silent there, as the check after the loop covers all of them at once.
    for (const auto point :
         { juce::Point<float> (5, 5), { 310, 60 }, { 310, 400 }, { 600, 570 }, { -10, -10 } })
    {
        EXPECT_EQ (PanSurface::hit (point), -1) << point.toString();
        f.pan.mouseDown (mouseAt (f.pan, point));
        f.pan.mouseUp (mouseAt (f.pan, point));
    }
    f.pan.play (padCount, 300.0f); // fields beyond the pan are none
    f.pan.play (-7, 300.0f);
    EXPECT_TRUE (takeCommands (f.processor).empty());
}

TEST (PanSurface, EveryPointHitsTheLowestFieldWhoseOutlineHoldsIt)
{
    // Over the whole component on a two-pixel grid. This pan's nine ellipses happen not to touch, so
    // the Ding's precedence never has to decide; the grid would show it if the fields overlapped.
    int shared = 0;
    // 313 by 292 points. The fields are walked from the highest number down, so the last one
    // written to expected is the lowest that holds the point, without using hit's own search.
    for (float y = 0; y < 584; y += 2.0f)
        for (float x = 0; x < 626; x += 2.0f)
        {
            int expected = -1, containing = 0;
            for (int field = padCount - 1; field >= 0; --field)
                if (PanSurface::outline (field).contains ({ x, y }))
                {
                    expected = field;
                    ++containing;
                }
            // Counts the points held by more than one outline. The zero expected below is what
            // shows that the ellipses do not touch on this grid.
            shared += containing > 1 ? 1 : 0;
            ASSERT_EQ (PanSurface::hit ({ x, y }), expected) << x << ", " << y;
        }
    EXPECT_EQ (shared, 0);

    // The outlines are the table's rotated ellipses: the Ding round and centred, field 3 turned by
    // 1.03 rad so that it stands taller than wide.
    const auto ding = PanSurface::outline (0).getBounds();
    EXPECT_NEAR (ding.getCentreX(), 310.0f, 0.5f);
    EXPECT_NEAR (ding.getCentreY(), 287.5f, 0.5f);
    EXPECT_NEAR (ding.getWidth(), 135.0f, 0.5f);
    EXPECT_NEAR (ding.getHeight(), 137.0f, 0.5f);
    const auto third = PanSurface::outline (3).getBounds();
    EXPECT_GT (third.getHeight(), third.getWidth());
}

TEST (PanSurface, StrikeVelocityFollowsTheHeightInTheField)
{
    struct Case
    {
        float offset;
        float velocity;
    };
    // The velocity is 0.83 at the centre and changes by 0.003 per pixel, rising downwards: 10
    // below gives 0.86 and 30 above gives 0.74. At 60 below the sum would be 1.01, so this case
    // shows the cap at 1.
    const Case cases[] = {
        { 0.0f, 0.83f }, { 60.0f, 1.0f }, { -60.0f, 0.65f }, { 10.0f, 0.86f }, { -30.0f, 0.74f }
    };
    PanFixture f;
    for (const auto& c : cases)
    {
        const auto point = PanSurface::centre (0).translated (0.0f, c.offset);
        f.pan.mouseDown (mouseAt (f.pan, point));
        f.pan.mouseUp (mouseAt (f.pan, point));
        const auto commands = takeCommands (f.processor);
        ASSERT_EQ (commands.size(), 2u);
        EXPECT_EQ (commands[0].pad, 0);
        EXPECT_NEAR (commands[0].velocity, c.velocity, 1e-4f) << c.offset;
        // The release has a fixed velocity of 0.8 wherever in the field the mouse comes up.
        EXPECT_FLOAT_EQ (commands[1].velocity, 0.8f);
    }
}

TEST (PanSurface, DraggingRollsFromFieldToFieldAndReleasesOnMouseUp)
{
    PanFixture f;
    const auto ding = PanSurface::centre (0);
    f.pan.mouseDown (mouseAt (f.pan, ding));
    f.pan.mouseDrag (mouseAt (f.pan, ding.translated (8.0f, 5.0f))); // inside the Ding: no retrigger
    f.pan.mouseDrag (mouseAt (f.pan, PanSurface::centre (3)));
    f.pan.mouseDrag (mouseAt (f.pan, PanSurface::centre (5)));
    f.pan.mouseUp (mouseAt (f.pan, PanSurface::centre (5)));
    // On each change of field the old one is released before the new one is struck, so a drag
    // never holds two fields at once.
    EXPECT_EQ (describe (takeCommands (f.processor)),
               (std::vector<std::string> { strike (0, 57), release (0, 57), strike (3, 65), release (3, 65),
                                           strike (5, 69), release (5, 69) }));

    // Out of the pan: one release, then nothing until a field is entered again.
    f.pan.mouseDown (mouseAt (f.pan, PanSurface::centre (2)));
    f.pan.mouseDrag (mouseAt (f.pan, { 5.0f, 5.0f }));
    f.pan.mouseDrag (mouseAt (f.pan, { 10.0f, 500.0f }));
    f.pan.mouseUp (mouseAt (f.pan, { 10.0f, 500.0f }));
    // The drag out of the pan already sent the release, so neither the second move outside nor the
    // mouse up may send another.
    EXPECT_EQ (describe (takeCommands (f.processor)),
               (std::vector<std::string> { strike (2, 64), release (2, 64) }));
}

TEST (PanSurface, ReleaseCarriesTheStruckNoteWhenTheTuningChangesMeanwhile)
{
    PanFixture f;
    f.processor.setParameter ("transpose", 2);
    f.pan.mouseDown (mouseAt (f.pan, PanSurface::centre (4)));
    // The release must not work out the note afresh: field 4 was struck as 69 at +2 and would be
    // 62 at -5. A release for 62 would leave the struck note held.
    f.processor.setParameter ("transpose", -5);
    f.pan.mouseUp (mouseAt (f.pan, PanSurface::centre (4)));
    EXPECT_EQ (describe (takeCommands (f.processor)),
               (std::vector<std::string> { strike (4, 69), release (4, 69) }));
}

TEST (PanSurface, SubtitleNamesTheChordOrTheTuningAndTranspose)
{
    PanFixture f;
    const auto tuning = f.processor.tuningName();
    EXPECT_EQ (f.pan.subtitle(), tuning);
    f.processor.setParameter ("transpose", -2);
    EXPECT_EQ (f.pan.subtitle(), tuning + " / -2 st");
    f.processor.setParameter ("transpose", 3);
    // A positive transpose is shown without a plus sign, and at 0 the whole suffix is missing, as
    // the first check shows.
    EXPECT_EQ (f.pan.subtitle(), tuning + " / 3 st");

    int root = 0, quality = 0, bass = 0;
    // The search fills root and quality, which are then set as parameters; an assertion, because
    // the rest is meaningless without a chord.
    ASSERT_TRUE (f.processor.chordLibrary().search ("Dm", root, quality, bass));
    f.processor.setParameter ("chordRoot", (float) root);
    f.processor.setParameter ("chordQuality", (float) quality);
    f.processor.setParameter ("midiPlay", 1);
    // D raised by the 3 semitones still set above is F, so Dm reads Fm. In chord mode the tuning
    // name gives way to the chord.
    EXPECT_EQ (f.pan.subtitle(), "CHORD KEYS / Fm"); // the chord follows the transpose
    f.processor.setParameter ("transpose", 0);
    EXPECT_EQ (f.pan.subtitle(), "CHORD KEYS / Dm");
}

TEST (PanSurface, HoverTintsOnlyTheFieldUnderThePointer)
{
    PanFixture f;
    const auto silent = f.snapshot();
    // The empty modifiers mean that no mouse button is down, which makes this a hover and not a
    // drag.
    f.pan.mouseMove (mouseAt (f.pan, PanSurface::centre (4), {}));
    EXPECT_EQ (f.pan.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    const auto hovered = f.snapshot();
    const auto changed = changedArea (silent, hovered);
    EXPECT_FALSE (changed.isEmpty());
    // Painting outside this area would not be cleaned up when only the field is repainted, and a
    // trace of the tint would remain.
    EXPECT_TRUE (PanSurface::fieldArea (4).contains (changed)) << changed.toString();
    // The hovered field is tinted all over, so the pointer's target is plain to see.
    const auto hover = fieldChange (silent, hovered, 4);
    EXPECT_GT (hover.changedFraction, 0.7f);
    for (int other = 0; other < padCount; ++other)
        if (other != 4)
            EXPECT_EQ (fieldChange (silent, hovered, other).changedFraction, 0.0f) << other;

    f.pan.mouseMove (mouseAt (f.pan, { 5.0f, 5.0f }, {}));
    EXPECT_EQ (f.pan.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Hovers again first, since the move to the rim has already cleared the tint and the exit
    // would otherwise have nothing to undo.
    f.pan.mouseMove (mouseAt (f.pan, PanSurface::centre (4), {}));
    f.pan.mouseExit (mouseAt (f.pan, { -1.0f, -1.0f }, {}));
    EXPECT_TRUE (changedArea (silent, f.snapshot()).isEmpty());
}

TEST (PanSurface, AStrikeGlowsWithinTheAreaItsFieldRepaints)
{
    for (const int field : { 0, 3, 8 })
    {
        PanFixture f;
        // Prepares the processor and runs one silent block before the reference picture, so that
        // the strike is the only difference between the two snapshots.
        f.renderBlock();
        const auto silent = f.snapshot();
        f.pan.mouseDown (mouseAt (f.pan, PanSurface::centre (field)));
        f.renderBlock();
        // Makes sure that the engine has published a level; without one the picture check would
        // blame the painting for a missing sound.
        ASSERT_GT (f.processor.padLevel (field), 0.5f);
        const auto changed = changedArea (silent, f.snapshot());
        EXPECT_FALSE (changed.isEmpty());
        EXPECT_TRUE (PanSurface::fieldArea (field).contains (changed)) << field << ": " << changed.toString();
        f.pan.mouseUp (mouseAt (f.pan, PanSurface::centre (field)));
        f.processor.releaseResources();
    }
}

// A struck field lights all over, in proportion to its level: a loud strike brighter than a soft
// one, and the light fades with the level until the field looks as before.
TEST (PanSurface, AStruckFieldLightsInProportionToItsLevelAndFadesWithIt)
{
    PanFixture f;
    f.renderBlock();
    const auto silent = f.snapshot();
    const auto field = 3;
    // Queues the strike directly instead of using the mouse, so that the velocity can be chosen
    // freely and no hover tint or release mixes into the picture. The change is measured against
    // the silent picture, so the field must be dark again before the next call.
    auto lit = [&] (float velocity)
    {
        f.processor.enqueue ({ Command::padStrike, field, f.processor.padNote (field), velocity, -1 });
        f.renderBlock();
        return fieldChange (silent, f.snapshot(), field);
    };
    const auto loud = lit (1.0f);
    EXPECT_GT (loud.changedFraction, 0.9f) << "the whole field lights";
    EXPECT_GT (loud.brighter, 0.12f);

    // The level falls as the note decays: about 0.3 s later the light is dimmer, 1.5 s later gone.
    for (int block = 0; block < 28; ++block)
        f.renderBlock();
    const auto fading = fieldChange (silent, f.snapshot(), field);
    EXPECT_GT (fading.brighter, 0.005f);
    EXPECT_LT (fading.brighter, loud.brighter * 0.5f);
    for (int block = 0; block < 120; ++block)
        f.renderBlock();
    EXPECT_EQ (fieldChange (silent, f.snapshot(), field).changedFraction, 0.0f);

    const auto soft = lit (0.35f);
    // The bounds on both sides check proportion and not just order: velocity 0.35 must give
    // between 0.2 and 0.6 of the light of velocity 1.
    EXPECT_GT (soft.brighter, 0.2f * loud.brighter);
    EXPECT_LT (soft.brighter, 0.6f * loud.brighter);
    f.processor.releaseResources();
}

TEST (PanSurface, AFineTunedFieldShowsItsCentsUnderItsNote)
{
    for (const int field : { 0, 5 })
    {
        PanFixture f;
        f.processor.setParameter ("centsField8", 1.0f); // a custom tuning, so the subtitle stays
        const auto plain = f.snapshot();
        f.processor.setParameter (centsIds[(size_t) field], 25.0f);
        const auto changed = changedArea (plain, f.snapshot());
        // Only the field's label grows a line; it stays within the area its field repaints.
        EXPECT_FALSE (changed.isEmpty());
        EXPECT_TRUE (PanSurface::fieldArea (field).contains (changed)) << field << ": " << changed.toString();
        // The change must reach more than 64 pixels below the Ding's centre, or 39 below that of
        // field 5, which shows that a line was added under the note and not merely that the label
        // was drawn differently.
        EXPECT_GT (changed.getBottom(), (int) PanSurface::centre (field).y + (field == 0 ? 64 : 39));

        f.processor.setParameter (centsIds[(size_t) field], 0.0f);
        // At 0 cents the extra line must go completely, leaving the picture pixel for pixel as it
        // was.
        EXPECT_TRUE (changedArea (plain, f.snapshot()).isEmpty());
    }
}

TEST (PanSurface, AStrikeTakesTheKeyboardFocusForTheComputerKeys)
{
    PanFixture f;
    juce::Component window;
    window.setSize (700, 640);
    window.addAndMakeVisible (f.pan);
    f.pan.setWantsKeyboardFocus (true);
    test::showOnDesktop (window);
    // Showing a window can move the focus by way of messages. They are handled first, so that the
    // check below sees a settled state and the later focus is due to the strike alone.
    test::flushMessages();
    ASSERT_FALSE (f.pan.hasKeyboardFocus (false));

    f.pan.mouseDown (test::mouseAt (f.pan, PanSurface::centre (1)));
    EXPECT_TRUE (f.pan.hasKeyboardFocus (false));
    f.pan.mouseUp (test::mouseAt (f.pan, PanSurface::centre (1)));
    window.removeFromDesktop();
}
} // namespace handpan
