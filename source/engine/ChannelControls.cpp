/*
 * Turns MIDI channel messages into smoothed bend, gain and timbre per channel, including MPE zones
 * where a master channel acts on its members. handle stores the raw values in the channel's state,
 * then retarget combines them with the master's and sets glide targets. advanceMoving steps the
 * glides flagged in the moving bit mask and publishes them in heardNow. Vibrato and sustain are
 * not glided: handle returns masks of the channels they may affect, and vibratoAmount and
 * sustained work out the current values on request.
 */
#include "engine/ChannelControls.h"

#include <algorithm>
#include <cmath>

namespace handpan
{
namespace
{
constexpr double glideSeconds = 0.0015; // per stage; the pair settles within about 10 ms
constexpr double settled = 1.0e-6;
constexpr float memberBendRange = 48.0f; // semitones on MPE member channels
constexpr float largestBendRange = 96.0f;
constexpr int lowerMaster = 0, upperMaster = 15;

// The centre, 8192, gives exactly 1. With a range of 2 semitones, wheel 0 gives 2^(-2/12) = 0.891.
float ratioOf (int wheel, float rangeSemitones)
{
    return (float) std::pow (2.0, (wheel - 8192) / 8192.0 * rangeSemitones / 12.0);
}
} // namespace

// Two one-pole smoothers in series, the second following the first's new value, so the motion
// starts gently. From 0 towards 1 with a coefficient of 0.5, the first step gives stage 0.5 and
// value 0.25. Returns false once settled.
bool ChannelControls::Glide::advance (double coefficient) noexcept
{
    stage = target + coefficient * (stage - target);
    value = stage + coefficient * (value - stage);
    const double tolerance = settled * std::max (1.0, std::abs (target));
    if (std::abs (stage - target) < tolerance && std::abs (value - target) < tolerance)
    {
        // Landing exactly on the target lets retargetOne's equality test see the glide as at rest.
        value = stage = target;
        return false;
    }
    return true;
}

void ChannelControls::prepare (double sampleRate)
{
    glideCoefficient = std::exp (-1.0 / (glideSeconds * (sampleRate > 0.0 ? sampleRate : 48000.0)));
}

void ChannelControls::stop()
{
    // The zones and bend ranges stay: a controller configures them once, when it connects, and
    // a host restarting its audio must not take the notes' bend range away.
    for (int c = 0; c < channelCount; ++c)
        resetChannel (c);
    for (int c = 0; c < channelCount; ++c)
    {
        auto& g = glides[(size_t) c];
        g.bend.jump (1.0f);
        g.gain.jump (1.0f);
        g.timbre.jump (0.0f);
        heardNow[(size_t) c] = Heard {};
    }
    moving = 0;
}

void ChannelControls::resetChannel (int channelIndex)
{
    // A reset keeps the registered parameters' values (the bend range) but deselects them.
    auto& s = states[(size_t) channelIndex];
    const auto range = s.bendRange;
    s = ChannelState {};
    s.bendRange = range;
}

bool ChannelControls::sustained (int channelIndex) const noexcept
{
    const int master = masters[(size_t) channelIndex];
    return states[(size_t) channelIndex].sustain || (master >= 0 && states[(size_t) master].sustain);
}

float ChannelControls::vibratoAmount (int channelIndex) const noexcept
{
    const auto& s = states[(size_t) channelIndex];
    // The sum is not clamped: full modulation and pressure on both a member and its master give
    // 3.5.
    float amount = s.modulation * 0.75f + s.pressure;
    if (const int master = masters[(size_t) channelIndex]; master >= 0)
        amount += states[(size_t) master].modulation * 0.75f + states[(size_t) master].pressure;
    return amount;
}

// Returns a mask with one bit per channel. A master yields itself and its members; a member or a
// channel outside the zones yields only itself.
unsigned ChannelControls::zoneOf (int channelIndex) const noexcept
{
    unsigned zone = 1u << channelIndex;
    for (int c = 0; c < channelCount; ++c)
        if (masters[(size_t) c] == channelIndex)
            zone |= 1u << c;
    return zone;
}

ChannelControls::Effects ChannelControls::handle (const juce::MidiMessage& message)
{
    // JUCE reports channel 0 for messages without a channel; the clamp keeps the index valid until
    // they leave through the last branch.
    const int channelIndex = std::clamp (message.getChannel(), 1, channelCount) - 1;
    auto& s = states[(size_t) channelIndex];
    Effects effects;

    if (message.isPitchWheel())
    {
        s.wheel = message.getPitchWheelValue();
        s.bend = ratioOf (s.wheel, s.bendRange);
    }
    else if (message.isChannelPressure())
    {
        s.pressure = (float) message.getChannelPressureValue() / 127.0f;
        effects.vibrato = zoneOf (channelIndex);
    }
    else if (message.isController())
    {
        const int value = message.getControllerValue();
        switch (message.getControllerNumber())
        {
            case 1:
                s.modulation = (float) value / 127.0f;
                effects.vibrato = zoneOf (channelIndex);
                break;
            case 6:
                setRegistered (channelIndex, value, 0, false);
                break;
            case 7:
                s.volume = (float) value / 127.0f;
                break;
            case 11:
                s.expression = (float) value / 127.0f;
                break;
            case 38:
                setRegistered (channelIndex, 0, value, true);
                break;
            case 64:
                s.sustain = value >= 64;
                // The mask may include channels that are still held: a member with its own pedal
                // down stays sustained when the master's pedal lifts, so sustained has the final
                // say.
                if (!s.sustain)
                    effects.released = zoneOf (channelIndex);
                break;
            case 74:
                // 64 is neutral and 127 gives 1; 0 would give -64/63, which the clamp brings to
                // -1.
                s.timbre = std::clamp ((float) (value - 64) / 63.0f, -1.0f, 1.0f);
                break;
            case 98:
            case 99: // a non-registered parameter: data entry no longer reaches the registered one
                s.parameter = noRegisteredParameter;
                break;
            case 100:
                // Controllers 100 and 101 each replace seven bits of the number and may come in
                // either order. Sending 127 on both gives 16383, which setRegistered ignores.
                s.parameter = (s.parameter & ~127) | value;
                break;
            case 101:
                s.parameter = (s.parameter & 127) | (value << 7);
                break;
            case 121:
                resetChannel (channelIndex);
                effects.vibrato = effects.released = zoneOf (channelIndex);
                break;
            default:
                return effects;
        }
    }
    else
    {
        return effects;
    }

    // Reached only by messages that changed some state; unhandled ones have already returned.
    retarget (channelIndex);
    return effects;
}

void ChannelControls::setRegistered (int channelIndex, int dataMsb, int dataLsb, bool fine)
{
    auto& s = states[(size_t) channelIndex];
    // Parameter 0 is the bend range. A coarse value clears the cents and a fine one keeps the
    // whole semitones, so coarse 2 followed by fine 50 gives 2.5 semitones.
    if (s.parameter == 0)
    {
        // Semitones from the data entry, cents from its fine part.
        const float semitones = fine ? std::floor (s.bendRange) : (float) dataMsb;
        const float cents = fine ? (float) dataLsb : 0.0f;
        s.bendRange = std::min (semitones + cents / 100.0f, largestBendRange);
        s.bend = ratioOf (s.wheel, s.bendRange);
    }
    else if (s.parameter == 6 && !fine && (channelIndex == lowerMaster || channelIndex == upperMaster))
    {
        // Parameter 6 sets up an MPE zone, and is accepted only on the first and last channels,
        // the two possible masters.
        configureZone (channelIndex == lowerMaster, std::min (dataMsb, 15));
    }
}

void ChannelControls::configureZone (bool lower, int members)
{
    // A new zone that overlaps the other one shrinks it; the master of neither zone joins one.
    if (lower)
    {
        lowerMembers = members;
        // At most 14 channels lie between the masters. With 10 lower members, configuring 8 upper
        // ones cuts the lower zone to 6: indices 1 to 6 are then lower and 7 to 14 upper. A count
        // of 15 leaves the other zone empty and takes in its master channel too.
        upperMembers = std::min (upperMembers, std::max (0, 14 - members));
    }
    else
    {
        upperMembers = members;
        lowerMembers = std::min (lowerMembers, std::max (0, 14 - members));
    }

    for (int c = 0; c < channelCount; ++c)
    {
        const int before = masters[(size_t) c];
        int master = -1;
        if (c >= 1 && c <= lowerMembers)
            master = lowerMaster;
        else if (c <= 14 && c >= 15 - upperMembers)
            master = upperMaster;
        masters[(size_t) c] = master;

        // The configured zone's members bend by 48 semitones, its master and the channels that
        // leave a zone by 2; the other zone's channels keep their ranges.
        const int configured = lower ? lowerMaster : upperMaster;
        auto& s = states[(size_t) c];
        if (master == configured)
            s.bendRange = memberBendRange;
        else if (c == configured || (master < 0 && before >= 0))
            s.bendRange = 2.0f;
        s.bend = ratioOf (s.wheel, s.bendRange);
    }
    // A separate pass, because retargetOne reads the master's bend: the upper master has the last
    // index, so its members would otherwise be computed from its old range.
    for (int c = 0; c < channelCount; ++c)
        retargetOne (c);
}

void ChannelControls::retarget (int channelIndex)
{
    const unsigned zone = zoneOf (channelIndex);
    for (int c = 0; c < channelCount; ++c)
        if ((zone >> c) & 1u)
            retargetOne (c);
}

void ChannelControls::retargetOne (int channelIndex)
{
    const auto& s = states[(size_t) channelIndex];
    float bend = s.bend, gain = s.volume * s.expression, timbre = 0.0f;
    if (const int master = masters[(size_t) channelIndex]; master >= 0)
    {
        const auto& m = states[(size_t) master];
        // Multiplying ratios adds semitones: a member bent up 1 under a master bent up 2 sounds 3
        // higher.
        bend *= m.bend;
        gain *= m.volume * m.expression;
        // Only zone members pass their timbre on; for other channels the target stays 0.
        timbre = s.timbre;
    }

    auto& g = glides[(size_t) channelIndex];
    g.bend.target = bend;
    g.gain.target = gain;
    g.timbre.target = timbre;
    // Only sets the bit, never clears it; advanceMoving does that once all three glides have
    // settled.
    for (const auto* glide : { &g.bend, &g.gain, &g.timbre })
        if (glide->value != glide->target || glide->stage != glide->target)
            moving |= 1u << channelIndex;
}

void ChannelControls::advanceMoving() noexcept
{
    for (int c = 0; c < channelCount; ++c)
    {
        if (((moving >> c) & 1u) == 0)
            continue;
        auto& g = glides[(size_t) c];
        const float k = glideCoefficient;
        // The single | is deliberate: || would stop at the first glide still moving and leave the
        // others unadvanced for this step.
        const bool stillMoving = g.bend.advance (k) | g.gain.advance (k) | g.timbre.advance (k);
        heardNow[(size_t) c] = { (float) g.bend.value, (float) g.gain.value, (float) g.timbre.value };
        if (!stillMoving)
            moving &= ~(1u << c);
    }
}
} // namespace handpan
