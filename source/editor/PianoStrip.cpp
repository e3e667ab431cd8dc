/*
 * Draws a piano keyboard that shows which MIDI keys reach the instrument, and plays them with the
 * mouse. layoutKeys() picks the visible range from the mode, mapping and tuning and stores a
 * rectangle per key; painting and hit testing both read those rectangles, so it has to run first.
 * play() holds one key at a time and sends either a chord key or a strike on the matching field,
 * and release() ends it in the same manner.
 */
#include "editor/PianoStrip.h"

#include "editor/Accessibility.h"

#include "editor/HandpanLook.h"
#include "editor/NoteName.h"

#include <algorithm>

namespace handpan
{
namespace
{
constexpr int chordKeysFirst = 48;
// 92 + 36 - 1 = 127, the highest MIDI note.
constexpr int lastFirstKey = 92; // so that 36 keys always end at or below note 127
constexpr int minimumKeys = 36;
constexpr float releaseVelocity = 0.8f;

const juce::Colour blackKey { 0xff182023 };
const juce::Colour unmappedWhiteKey { 0xff8e9897 };
const juce::Colour whiteKey { 0xfff0e5d1 };
const juce::Colour dotOnWhite { 0xff66503c };
const juce::Colour nameColour { 0xff283337 };

bool chordKeysMode (const HandpanProcessor& processor)
{
    return processor.value ("midiPlay") > 0.5f;
}
} // namespace

PianoStrip::PianoStrip (HandpanProcessor& p) : processor (p)
{
    setComponentID ("midi-keyboard");
    setTitle ("MIDI keyboard");
    setDescription ("The MIDI keys that reach the instrument; click a key to play it.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool PianoStrip::isBlack (int note)
{
    const auto pitchClass = note % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// With mapping 1 the fields lie on consecutive keys from baseKey, so with base 48 key 50 is field
// 2. Otherwise a key belongs to the field tuned to it after transposing, and if two fields share a
// note the lower one answers.
int PianoStrip::fieldOf (int note, const PlayingSettings& settings)
{
    if (settings.mapping == 1)
        return note >= settings.baseKey && note < settings.baseKey + padCount ? note - settings.baseKey : -1;
    for (int field = 0; field < padCount; ++field)
        if (settings.notes[(size_t) field] + settings.transpose == note)
            return field;
    return -1;
}

void PianoStrip::layoutKeys()
{
    const auto settings = processor.playingSettings();
    const bool instrumentNotes = !chordKeysMode (processor) && settings.mapping != 1;
    // These are iterators into the local settings, which must outlive their use below.
    const auto [lowest, highest] = std::minmax_element (settings.notes.begin(), settings.notes.end());

    if (chordKeysMode (processor))
        first = chordKeysFirst;
    else if (settings.mapping == 1)
        first = juce::jmax (0, settings.baseKey / 12 * 12);
    else
        first = juce::jmax (0, (*lowest + settings.transpose) / 12 * 12);
    first = juce::jmin (first, lastFirstKey);

    count = minimumKeys;
    if (instrumentNotes)
    {
        // Whole octaves up to and including the highest note: from 48, a top note of 79 gives 36
        // keys and 84 gives 48. The cap at 128 - first keeps the last key at or below 127.
        const auto span = (*highest + settings.transpose - first) / 12 * 12 + 12;
        if (span >= minimumKeys)
            count = juce::jmin (span, 128 - first);
    }

    // Only white keys share out the width. At least 36 keys are shown, so the count cannot be zero
    // in the division below.
    int whites = 0;
    for (int note = first; note < first + count; ++note)
        whites += isBlack (note) ? 0 : 1;
    const auto e = (float) getWidth() / (float) whites;
    const auto height = (float) getHeight();

    keys.fill ({});
    int placed = 0;
    for (int i = 0; i < count; ++i)
    {
        // A black key straddles the edge between its white neighbours and does not advance placed.
        // With e = 30, the one after the first white key runs from 30 - 9.6 = 20.4 to 39.
        if (isBlack (first + i))
            keys[(size_t) i] = { (float) placed * e - 0.32f * e, 0.0f, 0.62f * e, 0.61f * height };
        else
            keys[(size_t) i] = { (float) placed++ * e, 0.0f, e - 1.0f, height };
    }
}

juce::Rectangle<float> PianoStrip::keyBounds (int note) const
{
    // A note outside the visible range gets an empty rectangle.
    return note >= first && note < first + count ? keys[(size_t) (note - first)] : juce::Rectangle<float>();
}

int PianoStrip::hit (juce::Point<float> point) const
{
    // Black keys are tested first because they lie over the white ones. The 1 px gap between white
    // keys hits nothing.
    for (const bool black : { true, false })
        for (int i = 0; i < count; ++i)
            if (isBlack (first + i) == black && keys[(size_t) i].contains (point))
                return first + i;
    return -1;
}

void PianoStrip::release()
{
    // Uses the mode remembered at the press, so the release matches even if the mode has changed
    // since. It does not clear heldNote; the callers do that.
    if (heldNote >= 0)
        processor.enqueue (
            { heldAsChordKey ? Command::keyNoteOff : Command::keyRelease, 0, heldNote, releaseVelocity, -1 });
}

void PianoStrip::play (int note, float y)
{
    if (note < 0 || note > 127)
        note = -1;
    if (note == heldNote)
        return;
    // Must come before heldNote and heldAsChordKey are overwritten, since both describe the key
    // being let go.
    release();
    heldNote = note;
    if (note < 0)
        return;

    heldAsChordKey = chordKeysMode (processor);
    // Lower on the key is louder: 0.45 at the top, 0.725 halfway and 1.0 at the bottom. The jmax
    // avoids dividing by a height of zero.
    const auto velocity = juce::jlimit (0.2f, 1.0f, y / (float) juce::jmax (1, getHeight()) * 0.55f + 0.45f);
    if (heldAsChordKey)
    {
        processor.enqueue ({ Command::keyNoteOn, 0, note, velocity, -1 });
        return;
    }
    // The field sounds at its own tuned pitch; a key without a field stays held but sends nothing.
    const auto field = fieldOf (note, processor.playingSettings());
    if (field >= 0)
        processor.enqueue ({ Command::padStrike, field, note, velocity, -1 });
}

void PianoStrip::mouseDown (const juce::MouseEvent& e)
{
    // Settings may have changed since the last paint, so the keys are laid out afresh before the
    // hit test.
    layoutKeys();
    play (hit (e.position), e.position.y);
}

void PianoStrip::mouseDrag (const juce::MouseEvent& e)
{
    play (hit (e.position), e.position.y);
}

void PianoStrip::mouseUp (const juce::MouseEvent&)
{
    release();
    heldNote = -1;
}

juce::String PianoStrip::keyLabel (int note) const
{
    const auto settings = processor.playingSettings();
    const auto field = fieldOf (note, settings);
    // Names the pitch the field sounds, not the key: with the Pads mapping, a key can carry a
    // quite different note name.
    if (field >= 0 && !chordKeysMode (processor))
        return noteName (settings.notes[(size_t) field] + settings.transpose);
    if (isBlack (note))
        return {};
    // In Chord keys mode, and for keys without a field, the label is the key's own name, kept to
    // white keys that match a field or are a C.
    return field >= 0 || note % 12 == 0 ? noteName (note) : juce::String();
}

void PianoStrip::paint (juce::Graphics& g)
{
    layoutKeys();
    // Read once per paint, so every key is coloured from the same settings and chord.
    const auto settings = processor.playingSettings();
    const bool chordKeys = chordKeysMode (processor);
    const auto chordKey = processor.currentChordKey();
    // White keys first, so the black ones are painted over their edges.
    for (const bool black : { false, true })
        for (int note = first; note < first + count; ++note)
            if (isBlack (note) == black)
                paintKey (g, note, settings, chordKeys, chordKey);
}

void PianoStrip::paintKey (juce::Graphics& g, int note, const PlayingSettings& settings, bool chordKeys,
                           int chordKey)
{
    const auto key = keyBounds (note);
    const auto field = fieldOf (note, settings);
    const bool black = isBlack (note);
    // Chord keys mode lights the current chord's key; otherwise a key lights while its field's
    // level is above 0.08.
    const bool lit = chordKeys ? note == chordKey : field >= 0 && processor.padLevel (field) > 0.08f;

    // Lit wins over the key's own colour, and the grey for unmapped keys applies to white keys
    // outside Chord keys mode.
    g.setColour (lit ? gold : black ? blackKey : !chordKeys && field < 0 ? unmappedWhiteKey : whiteKey);
    g.fillRoundedRectangle (key, 3.0f);

    if (field >= 0)
    {
        g.setColour (black ? gold : dotOnWhite);
        g.fillEllipse (key.getX() + key.getWidth() / 2.0f - 2.0f, key.getBottom() - 16.0f, 4.0f, 4.0f);
    }

    if (const auto label = keyLabel (note); label.isNotEmpty() && black)
    {
        // Below the dot, at the foot of the short black key.
        g.setColour (lit ? blackKey : gold);
        g.setFont (font (10.5f, false));
        g.drawText (label,
                    juce::Rectangle<float> (key.getX(), key.getBottom() - 12.0f, key.getWidth(), 11.0f)
                        .toNearestInt(),
                    juce::Justification::centred);
    }
    else if (label.isNotEmpty())
    {
        // White names sit in the bottom 14 px, clear of the black keys on a strip of ordinary
        // height.
        const auto nameTop = (float) getHeight() - 14.0f;
        const juce::Rectangle<float> area (key.getX(), key.getY() + nameTop, key.getWidth(),
                                           juce::jmax (0.0f, key.getHeight() - nameTop));
        g.setColour (nameColour);
        g.setFont (font (13.5f, false));
        g.drawText (label, area.toNearestInt(), juce::Justification::centred);
    }
}

std::unique_ptr<juce::AccessibilityHandler> PianoStrip::createAccessibilityHandler()
{
    return readOnlyHandler (*this, juce::AccessibilityRole::group,
                            [this]
                            {
                                // Describes the range of the latest layout: first 48 with 36 keys
                                // reads as C3 to B5.
                                return juce::String (chordKeysMode (processor) ? "Chord keys " : "Keys ") +
                                       noteName (first) + " to " + noteName (first + count - 1);
                            });
}
} // namespace handpan
