/*
 * Tests the piano keyboard strip: which keys it shows for the current settings, which key a point
 * hits, which commands a press, drag and release send, and what colour a key has while it sounds.
 * The settings are processor parameters, and the strip works out its keys from them in layoutKeys,
 * so a test calls that after changing a parameter and before asking for key bounds. Presses are
 * checked through the queued commands, while lit keys need an audio block to run first so that the
 * engine can report what sounds.
 */
#include "editor/EditorTestSupport.h"
#include "editor/PianoStrip.h"

namespace handpan
{
namespace
{
using test::mouseAt;
using test::takeCommands;

constexpr int stripWidth = 1132;
constexpr int stripHeight = 54;

// The strip has a fixed size here, so key widths and velocities can be worked out by hand. The
// processor lives in the base class and therefore outlives the strip.
struct StripFixture : test::TestProcessor
{
    StripFixture() { strip.setBounds (0, 0, stripWidth, stripHeight); }

    void click (juce::Point<float> point)
    {
        strip.mouseDown (mouseAt (strip, point));
        strip.mouseUp (mouseAt (strip, point));
    }

    // Lays out the keys first, because the place of a note depends on the mode and range in force.
    // A point taken before a parameter change may belong to another key afterwards.
    juce::Point<float> middleOf (int note)
    {
        strip.layoutKeys();
        return strip.keyBounds (note).getCentre();
    }

    // Takes the MIDI by value because processBlock needs a buffer it may change. Preparation is
    // done once, so that notes go on sounding from one block to the next.
    void render (juce::MidiBuffer midi = {})
    {
        if (!prepared)
            processor.prepareToPlay (48000.0, 512);
        prepared = true;
        juce::AudioBuffer<float> buffer (2, 512);
        processor.processBlock (buffer, midi);
    }

    // Reads one pixel on the key's middle line, 30 percent of the way down. It relies on bounds
    // from an earlier layoutKeys call.
    juce::Colour colourOf (int note)
    {
        const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
        const auto key = strip.keyBounds (note);
        return image.getPixelAt ((int) key.getCentreX(), (int) (key.getY() + key.getHeight() * 0.3f));
    }

    PianoStrip strip { processor };
    bool prepared = false;
};
} // namespace

TEST (PianoStrip, ShowsTheKeysThatReachTheInstrument)
{
    struct Case
    {
        const char* name;
        float midiPlay, mapping, base, transpose, highestNote;
        int first, count;
    };
    // The range starts at the C at or below the lowest playable note and has at least 36 keys.
    // Notes 57 to 96 start at 48 and need 60 keys, as 48 would end at 95. Transposed by -12, the
    // lowest note is 45 and the start is 36. From 119 the start would be 108, but 36 keys must end
    // at 127, so it moves to 92. Chord keys start at 48 whatever the other settings are.
    const Case cases[] = {
        { "pads from 60 (default)", 0, 1, 60, 0, 74, 60, 36 },
        { "instrument notes 57..74", 0, 0, 60, 0, 74, 48, 36 },
        { "instrument notes up to 96", 0, 0, 60, 0, 96, 48, 60 },
        { "instrument notes transposed down", 0, 0, 60, -12, 74, 36, 36 },
        { "pads from 119, capped", 0, 1, 119, 0, 74, 92, 36 },
        { "chord keys", 1, 0, 30, 12, 96, 48, 36 },
    };
    for (const auto& c : cases)
    {
        StripFixture f;
        f.processor.setParameter ("midiPlay", c.midiPlay);
        f.processor.setParameter ("mapping", c.mapping);
        f.processor.setParameter ("base", c.base);
        f.processor.setParameter ("transpose", c.transpose);
        f.processor.setParameter ("tuneField8", c.highestNote);
        f.strip.layoutKeys();
        EXPECT_EQ (f.strip.firstKey(), c.first) << c.name;
        EXPECT_EQ (f.strip.keyCount(), c.count) << c.name;
        EXPECT_LE (f.strip.firstKey() + f.strip.keyCount(), 128) << c.name;
        // The white keys fill the strip's width.
        const auto last = f.strip.firstKey() + f.strip.keyCount() - 1;
        // If the last key is black, the white key before it is the one that ends the row. The one
        // pixel missing at the right is the gap that follows a white key.
        EXPECT_NEAR (f.strip.keyBounds (last - (PianoStrip::isBlack (last) ? 1 : 0)).getRight(),
                     stripWidth - 1.0f, 0.01f)
            << c.name;
    }
}

TEST (PianoStrip, DefaultPadsMappingMarksAndPlaysTheNineMappedKeys)
{
    StripFixture f;
    const auto settings = f.processor.playingSettings();
    // Nine keys from the base note 60 map to fields 0 to 8, so 68 is the last one and 69 already
    // gives -1.
    for (int note = 60; note < 96; ++note)
        EXPECT_EQ (PianoStrip::fieldOf (note, settings), note <= 68 ? note - 60 : -1) << note;

    f.click (f.middleOf (64));
    const auto commands = takeCommands (f.processor);
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_EQ (commands[0].type, Command::padStrike);
    EXPECT_EQ (commands[0].pad, 4);
    EXPECT_EQ (commands[0].note, 64);
    EXPECT_EQ (commands[0].pitch, -1); // the field sounds at its own tuned pitch
    EXPECT_EQ (commands[1].type, Command::keyRelease);
    // The release names the key by its note 64; its pad is 0 although field 4 was struck.
    EXPECT_EQ (commands[1].pad, 0);
    EXPECT_EQ (commands[1].note, 64);
}

TEST (PianoStrip, BlackKeysLieOnTopAndTheGapBetweenWhiteKeysHitsNothing)
{
    StripFixture f;
    f.strip.layoutKeys();
    const auto c = f.strip.keyBounds (60);
    const auto cSharp = f.strip.keyBounds (61);
    const auto d = f.strip.keyBounds (62);
    // A white key is one pixel narrower than its share of the strip, so this sum is the distance
    // from one white key's left edge to the next.
    const auto e = c.getWidth() + 1.0f; // white key pitch

    // Both keys hold this point, which makes the next check a real test of which one wins.
    ASSERT_TRUE (c.contains (juce::Point<float> (cSharp.getX() + 1.0f, 5.0f))); // C lies under C#
    EXPECT_EQ (f.strip.hit ({ cSharp.getX() + 1.0f, 5.0f }), 61);
    // Half a pixel past the right edge of C and half a pixel before D. At y = 50 no black key
    // covers the gap, so nothing is hit.
    EXPECT_EQ (f.strip.hit ({ e - 0.5f, 50.0f }), -1); // the one-pixel gap below the black key
    EXPECT_EQ (f.strip.hit ({ d.getX(), 50.0f }), 62); // a white key's left edge is its own
    EXPECT_EQ (f.strip.hit ({ c.getX(), 0.0f }), 60);
    EXPECT_EQ (f.strip.hit ({ 5.0f, (float) stripHeight }), -1); // bottom edge is outside
    EXPECT_EQ (f.strip.hit ({ -1.0f, 10.0f }), -1);
    f.strip.play (128, 10.0f); // beyond MIDI: no key
    f.strip.play (-3, 10.0f);
    EXPECT_TRUE (takeCommands (f.processor).empty());

    f.click ({ cSharp.getX() + 1.0f, 5.0f });
    const auto commands = takeCommands (f.processor);
    ASSERT_FALSE (commands.empty());
    EXPECT_EQ (commands[0].pad, 1);
    EXPECT_EQ (commands[0].note, 61);
}

TEST (PianoStrip, VelocityRisesTowardsTheBottomOfTheKey)
{
    StripFixture f;
    const auto x = f.middleOf (60).x;
    // The velocity is 0.45 + 0.55 * y / 54: 0.45 at the top, 0.725 halfway down at 27 and about
    // 0.99 at 53, the last row of pixels.
    for (const auto& [y, velocity] :
         { std::pair { 0.0f, 0.45f }, { 27.0f, 0.725f }, { 53.0f, 0.45f + 53.0f / 54.0f * 0.55f } })
    {
        f.click ({ x, y });
        const auto commands = takeCommands (f.processor);
        ASSERT_EQ (commands.size(), 2u);
        EXPECT_NEAR (commands[0].velocity, velocity, 1e-4f) << y;
    }
}

TEST (PianoStrip, DragOntoAnUnmappedKeyReleasesAndThenSendsNothingUntilMouseUp)
{
    StripFixture f;
    f.strip.mouseDown (mouseAt (f.strip, f.middleOf (67)));
    // Still on key 67, so this small move must not strike it again.
    f.strip.mouseDrag (mouseAt (f.strip, f.middleOf (67).translated (2.0f, 3.0f)));
    f.strip.mouseDrag (mouseAt (f.strip, f.middleOf (69)));
    f.strip.mouseUp (mouseAt (f.strip, f.middleOf (69)));
    const auto commands = takeCommands (f.processor);
    // Key 69 has no field, so entering it releases 67 and strikes nothing. It still counts as the
    // held key, which is why the mouse up sends a release for 69.
    ASSERT_EQ (commands.size(), 3u);
    EXPECT_EQ (commands[0].type, Command::padStrike);
    EXPECT_EQ (commands[0].note, 67);
    EXPECT_EQ (commands[1].type, Command::keyRelease);
    EXPECT_EQ (commands[1].note, 67);
    EXPECT_EQ (commands[2].type, Command::keyRelease);
    EXPECT_EQ (commands[2].note, 69);
}

TEST (PianoStrip, ChordKeysGoThroughThePerformerAndReleaseAsSentAfterAModeChange)
{
    StripFixture f;
    f.processor.setParameter ("midiPlay", 1);
    // Taken after switching to chord keys, where the strip starts at 48 and not at 60.
    const auto key = f.middleOf (62);
    f.strip.mouseDown (mouseAt (f.strip, key));
    f.processor.setParameter ("midiPlay", 0);
    // Same point, but in the layout of Notes mode it would lie on key 74. The release must repeat
    // the note and the kind of command sent at the press, otherwise the chord key 62 would stay
    // held.
    f.strip.mouseUp (mouseAt (f.strip, key));
    const auto commands = takeCommands (f.processor);
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_EQ (commands[0].type, Command::keyNoteOn);
    EXPECT_EQ (commands[0].note, 62);
    EXPECT_EQ (commands[0].pad, 0);
    EXPECT_EQ (commands[0].pitch, -1);
    EXPECT_EQ (commands[1].type, Command::keyNoteOff);
    EXPECT_EQ (commands[1].note, 62);
}

TEST (PianoStrip, KeysLightWhileTheirFieldOrTheirChordSounds)
{
    const juce::Colour gold { 0xffdfb67d }, white { 0xfff0e5d1 }, grey { 0xff8e9897 }, black { 0xff182023 };
    {
        StripFixture f;
        f.strip.layoutKeys();
        EXPECT_EQ (f.colourOf (60), white);
        EXPECT_EQ (f.colourOf (61), black);
        EXPECT_EQ (f.colourOf (72), grey); // no field in Notes mode
        f.strip.mouseDown (mouseAt (f.strip, f.middleOf (62)));
        // The press alone does not light the key: the block lets the engine take the strike from
        // its queue and publish the level of field 2.
        f.render();
        EXPECT_EQ (f.colourOf (62), gold);
        EXPECT_EQ (f.colourOf (60), white);
        f.strip.mouseUp (mouseAt (f.strip, f.middleOf (62)));
    }
    {
        StripFixture f;
        f.processor.setParameter ("midiPlay", 1);
        f.strip.layoutKeys();
        EXPECT_EQ (f.colourOf (72), white); // every key is a chord key
        juce::MidiBuffer midi;
        // This note arrives as MIDI and not through the strip, so the key lights from the
        // processor's state and not from the mouse.
        midi.addEvent (juce::MidiMessage::noteOn (1, 55, 0.8f), 0);
        f.render (midi);
        ASSERT_EQ (f.processor.currentChordKey(), 55);
        EXPECT_EQ (f.colourOf (55), gold);
        EXPECT_EQ (f.colourOf (57), white);
    }
}
} // namespace handpan
