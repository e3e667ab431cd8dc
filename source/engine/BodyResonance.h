#pragma once

#include "core/Pads.h"

#include <array>

namespace handpan
{
/** The shell's cavity (its Helmholtz resonance): one low tone at the shell's own pitch, answered
    by every strike, whatever the fields are tuned to. The Ding, over the port, drives it hardest.
    Strikes superpose in one resonator per channel that rings out on its own (the air in the shell
    keeps moving after the finger leaves); hand damping shortens it.

    Audio thread only. */
class BodyResonance
{
public:
    /** The recorded shell's cavity tone. */
    static constexpr double cavityHz = 89.0;
    /** Cavity level under a Ding strike, against the peak of the strike's take as the engine plays
        it (the level the recorded takes carried). */
    static constexpr float dingCavityDb = -17.9f;
    /** How much less a tone field drives the cavity than the Ding. */
    static constexpr float fieldCouplingDb = -19.1f;
    /** The cavity's time constant (an exponential decay of 2.1 s to -60 dB). */
    static constexpr double cavitySeconds = 0.3;

    /** Sets the rate and falls silent. */
    void prepare (double sampleRate);

    /** The extra per-sample decay of hand damping (1 = none). */
    void setDamping (float perSampleDecay);

    /** A strike on a pad whose take peaks at peakLevel in the output, heard delaySamples from
        now (its onset). */
    void strike (int pad, float peakLevel, double delaySamples);

    /** Adds the cavity's next sample. */
    void addTo (float& left, float& right)
    {
        if (!resting())
            render (left, right);
    }

    /** Nothing rings and no strike is pending. */
    bool resting() const noexcept { return !ringing && pendingCount == 0; }

    /** The amplitude still ringing (0 when resting). */
    float level() const noexcept;

    /** Fades what rings within 128 samples, as a retired voice fades. */
    void quieten();

    /** Silent at once. */
    void stop();

private:
    struct Pending
    {
        int samplesLeft = 0;
        float level = 0.0f;
        float rightLag = 0.0f; ///< radians the second microphone hears the field later
    };
    struct Rotor
    {
        double re = 0.0, im = 0.0;
    };

    void render (float& left, float& right);
    void kick (const Pending& strike);
    void recompute();

    double rate = 48000.0;
    float damping = 1.0f;
    double mainCos = 0.0, mainSin = 0.0, bloomCos = 0.0, bloomSin = 0.0;
    Rotor mainLeft, bloomLeft, mainRight, bloomRight;
    std::array<Pending, 64> pending {};
    int pendingCount = 0;
    bool ringing = false;
    int samplesToCheck = 0;
    int fadeSamplesLeft = 0;
    double fadeFactor = 1.0;
};
} // namespace handpan
