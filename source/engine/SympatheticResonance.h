#pragma once

#include "core/Pads.h"
#include "engine/FieldPlacement.h"

#include <array>

namespace handpan
{
/** Fields ringing in sympathy: when a sounding note's partials meet a field's own (its
    fundamental, octave and compound fifth, at the pitch the tuning gives the field), that field
    wakes and rings faintly with its three modes, from where it lies on the pan. The field's modes
    are live oscillators retuned with every tuning; the coupling of each strike to each field is
    worked out from the pitches, so it follows any tuning and transposition.

    Audio thread only. */
class SympatheticResonance
{
public:
    /** A woken field's level against the strike that woke it, at full sympathy, for a coupling
        of 1 (the note's fundamental meeting one of the field's modes exactly). */
    static constexpr float fullSympathyDb = -27.8f;
    /** How far apart two partials may lie and still meet, in cents, and the half-width of the
        field's response (its resonance is a few cents wide). */
    static constexpr float reachCents = 50.0f;
    static constexpr float halfWidthCents = 6.0f;

    /** Sets the rate and falls silent. */
    void prepare (double sampleRate);

    /** The pitch of every field (MIDI notes, transposition included, fine tuning and concert pitch
        as the fraction, 69 = the A4 of 440 Hz), the sympathy amount 0 to 1
        and the extra per-sample decay of hand damping (1 = none). A change of the fields' pitches
        fades what rings within 25 ms. */
    void setFields (const std::array<float, padCount>& fieldPitches, float amount, float dampingDecay);

    /** A strike of `pitch` on `pad` whose take peaks at peakLevel in the output. */
    void strike (int pad, float pitch, float peakLevel);

    /** Adds the woken fields' next sample. */
    void addTo (float& left, float& right)
    {
        if (awake != 0)
            render (left, right);
    }

    bool resting() const noexcept { return awake == 0; }

    /** How strongly a note of `pitch` wakes a field tuned to `fieldNote`: the sum over the note's
        and the field's partial pairs of their levels, weighted by how close they meet. [any thread] */
    static float coupling (float pitch, float fieldPitch);

    /** The envelope of the loudest woken field (0 when resting). */
    float level() const noexcept;

    /** Fades every woken field within 25 ms. */
    void quieten();

    /** Silent at once. */
    void stop();

private:
    /** The fields side by side, padded to whole vector registers, so that one plain loop renders
        them all. Lanes past the ninth and fields that cannot sound stay silent. */
    static constexpr int lanes = 12;
    using Lanes = std::array<float, lanes>;

    void render (float& left, float& right);
    void recompute();
    void setFading (int field, bool fading);

    double rate = 48000.0;
    float amount = 0.0f;
    float damping = 1.0f;
    float sustainDecay = 0.0f, riseDecay = 0.0f, fadeDecay = 0.0f;
    int fadeSamplesLeft = 0;
    std::array<float, padCount> notes {};
    alignas (16) Lanes cosine {}, sine {};     ///< each field's fundamental rotor
    alignas (16) Lanes stepCos {}, stepSin {}; ///< its turn per sample
    alignas (16) Lanes sustain {}, rise {};    ///< the field's envelope is sustain - rise
    alignas (16) Lanes fade {};                ///< 1, or the 25 ms fade while the field gives way
    alignas (16) Lanes placeLeft {}, placeRight {};
    unsigned awake = 0;  ///< bit p: field p rings
    unsigned fading = 0; ///< bit p: field p still rings at the pitch it had before a retuning
    int samplesToCheck = 0;
};
} // namespace handpan
