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
        { "Natural bronze", -2.1f },
        { "Close & dry", -3.1f },
        { "Warm hands", 0.7f },
        { "Moonlit hall", 0.2f },
        { "Dotted reflections", 2.0f },
        { "Deep meditation", 4.7f },
        { "Soft felt", 1.8f },
        { "Electric orbit", 5.8f },
        { "Cascade chords", -0.8f },
        { "Alternating hands", -0.8f },
        { "Triplet shimmer", 3.6f },
        { "Slow mandala", 1.7f },
    };
    // clang-format on
    return levels;
}
} // namespace handpan
