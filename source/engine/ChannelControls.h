#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace handpan
{
/** The MIDI controllers of the sixteen channels, as the engine's voices hear them.

    Pitch wheel, volume (7), expression (11), modulation (1), channel pressure, sustain (64),
    reset (121) and the registered parameters: 0 sets a channel's pitch-bend range, 6 (the MPE
    configuration message, on channel 1 or 16) opens a lower or upper MPE zone. In a zone the
    master channel's bend, volume, expression, modulation, pressure and pedal reach every member
    channel, and a member channel's controller 74 moves the brightness of its strike.

    The bend, the gain and the brightness that the voices hear glide to their new values through
    two one-pole stages of 1.5 ms each, so a jump or a coarse sweep of a controller neither steps
    nor zips. Audio thread only. */
class ChannelControls
{
public:
    static constexpr int channelCount = 16;
    static constexpr int noRegisteredParameter = 0x3fff;

    /** Controller values of one channel as the MIDI set them. */
    struct ChannelState
    {
        float bend = 1.0f; ///< pitch ratio of the pitch wheel under the channel's bend range
        float volume = 1.0f;
        float expression = 1.0f;
        float modulation = 0.0f;
        float pressure = 0.0f;
        float timbre = 0.0f; ///< controller 74, -1 to 1 around its centre 64
        bool sustain = false;
        float bendRange = 2.0f; ///< semitones at the wheel's ends
        int wheel = 8192;
        int parameter = noRegisteredParameter; ///< the selected registered parameter (MSB × 128 + LSB)
    };

    /** What the voices of a channel hear in the current sample. */
    struct Heard
    {
        float bend = 1.0f;   ///< the channel's pitch ratio (times its zone master's)
        float gain = 1.0f;   ///< volume × expression (times its zone master's)
        float timbre = 0.0f; ///< impact amount added to the channel's strikes (MPE member channels)
    };

    /** What a message changed, for the engine to act on its voices: bit c = channel index c. */
    struct Effects
    {
        unsigned vibrato = 0;  ///< the vibrato amount of these channels moved
        unsigned released = 0; ///< the pedal went up or the controllers were reset on these channels
    };

    ChannelControls()
    {
        masters.fill (-1);
        stop();
    }

    /** Glide coefficients for a sample rate. */
    void prepare (double sampleRate);

    /** Every channel's controllers back to their reset values at once; the MPE zones and the
        bend ranges stay as configured. */
    void stop();

    /** A pitch wheel, channel pressure or controller message; anything else is ignored. */
    Effects handle (const juce::MidiMessage& message);

    /** Moves every gliding channel one sample on. */
    void advance() noexcept
    {
        if (moving != 0)
            advanceMoving();
    }

    /** Some channel still glides. */
    bool anyMoving() const noexcept { return moving != 0; }
    bool isMoving (int channelIndex) const noexcept { return (moving >> channelIndex) & 1u; }

    const Heard& heard (int channelIndex) const noexcept { return heardNow[(size_t) channelIndex]; }
    const ChannelState& state (int channelIndex) const noexcept { return states[(size_t) channelIndex]; }

    /** The channel's sustain pedal, or its zone master's, is down. */
    bool sustained (int channelIndex) const noexcept;

    /** Modulation × 0.75 + pressure of the channel and of its zone master. */
    float vibratoAmount (int channelIndex) const noexcept;

    /** The master channel index of a member channel, -1 for any other channel. */
    int masterOf (int channelIndex) const noexcept { return masters[(size_t) channelIndex]; }

    /** Number of member channels of the lower (channel 2 up) and upper (channel 15 down) zone. */
    int lowerZoneMembers() const noexcept { return lowerMembers; }
    int upperZoneMembers() const noexcept { return upperMembers; }

private:
    /** Two one-pole stages in series: the value follows the target without a step or a corner. */
    struct Glide
    {
        // In double: in float the stages can stall a few dozen steps of rounding short of the target.
        double target = 0.0, stage = 0.0, value = 0.0;
        void jump (double x) noexcept { target = stage = value = x; }
        /** One sample on; false once settled on the target. */
        bool advance (double coefficient) noexcept;
    };
    struct ChannelGlides
    {
        Glide bend, gain, timbre;
    };

    void resetChannel (int channelIndex);
    void setRegistered (int channelIndex, int dataMsb, int dataLsb, bool fine);
    void configureZone (bool lower, int members);
    void retarget (int channelIndex); ///< and every member of the channel when it is a master
    void retargetOne (int channelIndex);
    unsigned zoneOf (int channelIndex) const noexcept; ///< the channel and, for a master, its members
    void advanceMoving() noexcept;

    std::array<ChannelState, channelCount> states {};
    std::array<ChannelGlides, channelCount> glides {};
    std::array<Heard, channelCount> heardNow {};
    std::array<int, channelCount> masters {};
    int lowerMembers = 0, upperMembers = 0;
    unsigned moving = 0;
    double glideCoefficient = 0.986207; ///< 1.5 ms at 48 kHz until prepare()
};
} // namespace handpan
