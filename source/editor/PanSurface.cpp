/*
 * Draws the pan picture with its tone fields and turns mouse movement over them into strike and
 * release commands for the processor. Field geometry comes from one table of fractions of the
 * picture; centre() and outline() turn it into pixels, and hit testing, glow, labels and repaint
 * areas build on those two. A press or drag runs through hit() into play(), which holds at most
 * one field at a time and releases it before striking the next. Painting reads pad levels, notes
 * and cents from the processor as it goes, so a change shows once the area is repainted.
 */
#include "editor/PanSurface.h"

#include "editor/Accessibility.h"

#include "PanArt.h"
#include "editor/HandpanLook.h"
#include "editor/NoteName.h"
#include "editor/ToneFields.h"

namespace handpan
{
namespace
{
const juce::Rectangle<float> subtitleArea { 260.0f, 12.0f, 348.0f, 24.0f };
const juce::Rectangle<float> shadowArea { 74.0f, 55.0f, 480.0f, 483.0f };
// The picture ends at y = 542, so the hint (543 to 565) and the caption (566 to 582) stack just
// below it without touching.
const juce::Rectangle<float> hintArea { 20.0f, 543.0f, 586.0f, 22.0f };
const juce::Rectangle<float> captionArea { 20.0f, 566.0f, 586.0f, 16.0f };
const juce::Colour labelFill { 0xff10191c };

// The light of a sounding field (alphas at full level) and the outline of the hovered one.
const juce::Colour glowCore { 0xffffe2a6 };
// Fainter levels draw no glow at all, which spares the gradient and strokes for a field that has
// all but died away.
constexpr float glowThreshold = 0.02f;
constexpr float glowCoreAlpha = 0.72f;
constexpr float glowEdgeAlpha = 0.4f;
constexpr float glowHaloAlpha = 0.6f;
constexpr float glowHaloThickness = 8.0f;
constexpr float glowRimAlpha = 1.0f;
constexpr float hoverFill = 0.22f;
constexpr float hoverOutline = 0.95f;
constexpr float hoverThickness = 2.5f;

constexpr float releaseVelocity = 0.8f;
constexpr float centreVelocity = 0.83f;
// Per pixel below the field's centre: 40 px above it gives 0.83 - 0.12 = 0.71, and full velocity
// is reached about 57 px below.
constexpr float velocityPerPixel = 0.003f; // lower in the field is louder

/** A pad level as painted: finite and within 0..1. */
float shownLevel (float level)
{
    // The finite test must come first: a NaN fails both comparisons in jlimit and would pass
    // through into the alphas. An infinite level counts as silence, not as full light.
    return std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
}

juce::String strikeCaption (const SampleBank& bank)
{
    int strikes = 0;
    // Sums the takes over all recordings, so a field with three takes adds three.
    for (const auto& takes : bank.recordings)
        strikes += (int) takes.size();
    return juce::String (strikes) + (strikes == 1 ? " sampled strike" : " sampled strikes") +
           "  /  alternating takes";
}
} // namespace

// The caption is counted once here, so it keeps the numbers of the sample bank as it was at
// construction.
PanSurface::PanSurface (HandpanProcessor& p)
    : processor (p), photograph (juce::ImageCache::getFromMemory (PanArt::handpan_bronze_png,
                                                                  PanArt::handpan_bronze_pngSize)),
      caption (strikeCaption (p.sampleBank()))
{
    setComponentID ("handpan-surface");
    setTitle ("Handpan");
    setDescription ("Click a tone field to strike it, lower in the field for a louder strike; drag across "
                    "fields to roll. Keys A S D F G H J K L strike the nine fields, Z the Gu.");
    setTooltip ("Click a tone field to strike it with the chosen technique; the keys A S D F G H J K L "
                "strike the Ding and the eight fields, Z the Gu. Shift-click: slap, Alt-click: ghost, "
                "Ctrl-click: muted (the chosen technique stays). A field lights while it sounds.");
}

juce::Point<float> PanSurface::centre (int field)
{
    const auto& f = toneFields[(size_t) field];
    // The table holds fractions of the picture, so x = 0.5 lands at 63 + 500 * 0.5 = 313. Moving
    // or resizing photographBounds carries the fields along with it.
    return { photographBounds.getX() + photographBounds.getWidth() * f.x,
             photographBounds.getY() + photographBounds.getHeight() * f.y };
}

juce::Path PanSurface::outline (int field)
{
    const auto& f = toneFields[(size_t) field];
    const auto c = centre (field);
    const auto w = photographBounds.getWidth() * f.width;
    const auto h = photographBounds.getHeight() * f.height;
    juce::Path path;
    path.addEllipse (c.x - w / 2.0f, c.y - h / 2.0f, w, h);
    // The ellipse is built upright and then turned about its own centre, so centre() stays valid
    // for the rotated shape.
    path.applyTransform (juce::AffineTransform::rotation (f.rotation, c.x, c.y));
    return path;
}

int PanSurface::hit (juce::Point<float> point)
{
    // Counting up and returning at the first match gives the lower field priority. The test uses
    // the rotated ellipse itself, not its bounding box.
    for (int field = 0; field < padCount; ++field)
        if (outline (field).contains (point))
            return field;
    return -1;
}

juce::Rectangle<int> PanSurface::fieldArea (int field)
{
    // Must enclose whatever paintField() draws, or a partial repaint leaves stale pixels. The
    // fixed box runs from 41 px above the centre to 80 below; the Ding's label with cents ends at
    // 34 + 30 + 11 = 75.
    const auto c = centre (field);
    // Down to the Ding's label with its line of cents.
    auto area = juce::Rectangle<float> (c.x - 51.0f, c.y - 41.0f, 102.0f, 121.0f);
    const auto bounds = outline (field).getBounds();
    if (!bounds.isEmpty())
        area = area.getUnion (bounds);
    // The halo is an 8 px stroke centred on the outline, so 4 px of it lie outside; the margin of
    // 5 covers that, and the integer container rounds outwards.
    return area.expanded (5.0f).getSmallestIntegerContainer();
}

void PanSurface::send (Command::Type type, int pad, int note, float velocity, int pitch)
{
    // Carries no technique, so it serves the releases; strikes are queued directly in play()
    // because they add one.
    processor.enqueue ({ type, pad, note, velocity, pitch });
}

void PanSurface::play (int field, float y)
{
    if (field < 0 || field >= padCount)
        field = -1;
    // A drag reports many positions inside one field; without this test each would strike again.
    if (field == pressedField)
        return;
    // The old field is released before the new one is struck, with the note stored at its strike,
    // so the pair still matches if the tuning or transpose changed while the button was down.
    if (pressedField >= 0)
        send (Command::keyRelease, pressedField, heldNote, releaseVelocity, -1);

    // Stored before the early return, so leaving the fields forgets the old one and re-entering it
    // strikes anew.
    pressedField = field;
    if (field < 0)
        return;

    heldNote = processor.padNote (field);
    // At the centre the velocity is 0.83. The floor of 0.25 keeps a hit high in a large field
    // audible as a strike.
    const auto velocity =
        juce::jlimit (0.25f, 1.0f, (y - centre (field).y) * velocityPerPixel + centreVelocity);
    processor.enqueue ({ Command::padStrike, field, heldNote, velocity, heldNote, strokeTechnique });
    // The computer keys work right after a click.
    grabKeyboardFocus();
}

void PanSurface::repaintField (int field)
{
    if (field >= 0 && field < padCount)
        repaint (fieldArea (field));
}

void PanSurface::mouseMove (const juce::MouseEvent& e)
{
    const auto field = hit (e.position);
    if (field == hoveredField)
        return;
    hoveredField = field;
    setMouseCursor (field >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints the whole surface, which clears the outline of the field just left as well as
    // drawing the new one.
    repaint();
}

void PanSurface::mouseExit (const juce::MouseEvent&)
{
    hoveredField = -1;
    repaint();
}

int PanSurface::techniqueFor (const juce::ModifierKeys& modifiers)
{
    // The order decides when several modifiers are down: Shift with Alt gives a slap.
    if (modifiers.isShiftDown())
        return (int) Technique::slap;
    if (modifiers.isAltDown())
        return (int) Technique::ghost;
    if (modifiers.isCommandDown())
        return (int) Technique::mute;
    return Command::parameterTechnique;
}

void PanSurface::mouseDown (const juce::MouseEvent& e)
{
    // Set before play(), which reads it. A drag does not set it again, so a roll keeps the
    // technique of its first click even if the modifier is let go.
    strokeTechnique = techniqueFor (e.mods);
    play (hit (e.position), e.position.y);
}

void PanSurface::mouseDrag (const juce::MouseEvent& e)
{
    play (hit (e.position), e.position.y);
}

void PanSurface::mouseUp (const juce::MouseEvent&)
{
    // After a drag off the fields nothing is pressed and no second release goes out.
    if (pressedField >= 0)
        send (Command::keyRelease, pressedField, heldNote, releaseVelocity, -1);
    pressedField = -1;
}

juce::String PanSurface::subtitle() const
{
    // The parameter is read as a float, so the switch between its two modes is tested at the
    // midpoint.
    if (processor.value ("midiPlay") > 0.5f)
    {
        const auto chord = processor.selectedChord();
        return "CHORD KEYS / " + processor.chordLibrary().symbol (chord.root, chord.quality, -1);
    }
    const auto transpose = (int) processor.value ("transpose");
    auto text = processor.tuningName();
    if (transpose != 0)
        text << " / " << transpose << " st";
    return text;
}

void PanSurface::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds(), "01   THE INSTRUMENT");
    g.setFont (font (13.0f, false));
    g.setColour (muted);
    g.drawText (subtitle(), subtitleArea, juce::Justification::centredRight);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillEllipse (shadowArea);
    // drawImage uses the opacity of the current colour; without this opaque white the picture
    // would keep the shadow's alpha of 0.3.
    g.setColour (juce::Colours::white);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (photograph, photographBounds);

    // Drawn after the photograph so that light and labels lie on top of it.
    for (int field = 0; field < padCount; ++field)
        paintField (g, field);

    g.setFont (font (13.0f, false));
    g.setColour (muted);
    g.drawText ("Click a tone field  /  sweep across to roll  /  A S D F G H J K L", hintArea,
                juce::Justification::centred);
    g.setFont (font (11.0f, false));
    g.setColour (gold);
    g.drawText (caption, captionArea, juce::Justification::centred);
}

void PanSurface::paintGlow (juce::Graphics& g, int field, float level)
{
    // The whole field lights from its centre, brightest where the hand lands, with a halo round
    // its rim; every part scales with the level, so the light fades as the note does.
    const auto path = outline (field);
    const auto c = centre (field);
    const auto bounds = path.getBounds();
    // A radial gradient whose radius is half the width of the outline's bounds; beyond that radius
    // the edge colour simply continues.
    juce::ColourGradient light (glowCore.withAlpha (glowCoreAlpha * level), c,
                                gold.withAlpha (glowEdgeAlpha * level),
                                { c.x + bounds.getWidth() * 0.5f, c.y }, true);
    g.setGradientFill (light);
    g.fillPath (path);
    g.setColour (gold.withAlpha (glowHaloAlpha * level));
    g.strokePath (path, juce::PathStrokeType (glowHaloThickness));
    g.setColour (glowCore.withAlpha (juce::jmin (1.0f, glowRimAlpha * level)));
    // The rim thickens with the level, from 1.3 px to 3 px at full level.
    g.strokePath (path, juce::PathStrokeType (1.3f + 1.7f * level));
}

void PanSurface::paintField (juce::Graphics& g, int field)
{
    const auto level = shownLevel (processor.padLevel (field));
    const bool hovered = field == hoveredField;
    if (level > glowThreshold)
        paintGlow (g, field, level);
    if (hovered)
    {
        const auto path = outline (field);
        g.setColour (gold.withAlpha (hoverFill));
        g.fillPath (path);
        g.setColour (glowCore.withAlpha (hoverOutline));
        g.strokePath (path, juce::PathStrokeType (hoverThickness));
    }

    const bool ding = field == 0;
    const auto c = centre (field);
    // Both widths are even and the centre is cut to whole pixels, so the label's edges fall on the
    // pixel grid.
    const auto boxWidth = ding ? 86.0f : 72.0f;
    // A fine-tuned field shows its cents on a second, smaller line.
    const auto cents = processor.tuningCents()[(size_t) field];
    const bool fineTuned = std::abs (cents) >= 0.05f;
    // Zero without fine tuning, so the box height and the trim of the note area below need no
    // separate case.
    const auto centsLine = fineTuned ? 11.0f : 0.0f;
    const auto boxHeight = (ding ? 30.0f : 26.0f) + centsLine;
    const juce::Rectangle<float> box ((float) (int) c.x - boxWidth / 2.0f,
                                      (float) (int) c.y + (ding ? 34.0f : 13.0f), boxWidth, boxHeight);
    g.setColour (labelFill.withAlpha (0.83f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (gold.withAlpha (0.6f * level + 0.35f));
    // Drawn half a pixel inside, so the 0.8 px line stays within the filled box.
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 0.8f);

    g.setFont (font (11.0f, true));
    g.setColour (gold);
    g.drawText (juce::String::charToString (computerKeys[field]).toUpperCase(), box.withWidth (22.0f),
                juce::Justification::centred);

    // While the field is audible the label shows the pitch it sounds, which can differ from its
    // assigned note; below 0.08 it returns to the assigned one.
    const auto note = level > 0.08f ? processor.soundingNote (field) : processor.padNote (field);
    g.setFont (font (ding ? 20.0f : 16.0f, true));
    g.setColour (ink);
    // Leaves the left side to the key letter and the foot to the cents: the Ding keeps 86 - 19 - 4
    // = 63 px for its note.
    const auto noteArea = box.withTrimmedLeft (19.0f).withTrimmedRight (4.0f).withTrimmedBottom (centsLine);
    g.drawText (noteName (note), noteArea, juce::Justification::centred);
    if (fineTuned)
    {
        g.setFont (font (10.0f, false));
        g.setColour (gold);
        g.drawText (centsText (cents),
                    noteArea.withY (noteArea.getBottom() - 3.0f).withHeight (centsLine + 2.0f),
                    juce::Justification::centred);
    }
}

std::unique_ptr<juce::AccessibilityHandler> PanSurface::createAccessibilityHandler()
{
    // Read aloud: what the nine fields play now.
    return readOnlyHandler (*this, juce::AccessibilityRole::group,
                            [this]
                            {
                                juce::StringArray notes;
                                for (int field = 0; field < padCount; ++field)
                                    notes.add (noteName (processor.padNote (field)));
                                return subtitle() + ": " + notes.joinIntoString (" ");
                            });
}
} // namespace handpan
