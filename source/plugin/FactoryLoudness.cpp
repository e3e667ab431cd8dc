#include "plugin/BuiltInPresets.h"

// Written by handpan-loudness (tools/loudness); do not edit by hand. After changing a factory
// sound, its effects or the recordings, run `cmake --build build --target calibrate-loudness`
// and commit this file: each level brings the sound's audition phrase to factorySoundLoudness.

namespace handpan
{
const std::vector<SoundLevel>& factorySoundLevels()
{
    // One sound a line, as the tool writes it.
    // clang-format off
    static const std::vector<SoundLevel> levels {
        { "Natural bronze", -3.1f },
        { "Close & dry", -4.2f },
        { "Warm hands", -0.5f },
        { "Moonlit hall", -0.8f },
        { "Dotted reflections", 1.1f },
        { "Deep meditation", 3.6f },
        { "Soft felt", 0.5f },
        { "Electric orbit", 5.0f },
        { "Cascade chords", -1.9f },
        { "Alternating hands", -1.9f },
        { "Triplet shimmer", 2.7f },
        { "Slow mandala", 0.7f },
    };
    // clang-format on
    return levels;
}
} // namespace handpan
