#include "engine/EngineTestSupport.h"
#include "harmony/PerformanceRig.h"

#include <gtest/gtest.h>

#include <set>

using namespace handpan;
using namespace handpan::test;

namespace
{
/** The layer (0.2, 0.5 or 0.8) of the layered test bank nearest a strike strength. */
float nearestLayer (float strength)
{
    return strength < 0.35f ? 0.2f : (strength < 0.65f ? 0.5f : 0.8f);
}
} // namespace

// Every strike of a strummed chord and of a running arpeggio chooses its take by its own strength,
// as a single key does: soft chord keys play soft takes, hard ones hard takes, and the arpeggio's
// strength factor moves its strikes to the layer of their own strength.
TEST (PerformanceLayers, ChordAndArpeggioStrikesChooseTheirTakesByStrength)
{
    const auto bank = makeLayeredBank();
    std::set<float> layers;
    for (const bool arpeggio : { false, true })
        for (const float velocity : { 0.25f, 0.5f, 0.72f, 1.0f })
        {
            SCOPED_TRACE (testing::Message()
                          << (arpeggio ? "arpeggio" : "chord") << ", velocity " << velocity);
            PerformanceRig rig (*bank);
            rig.settings.midiPlay = 1;
            rig.settings.chordQuality = 1;
            rig.settings.chordTuning = 0;
            rig.settings.arp = arpeggio;
            rig.settings.arpHold = arpeggio;
            rig.apply();
            rig.keyDown (62, 1, velocity);
            rig.run (arpeggio ? 4 * 48000 : 12000);

            const auto strikes = rig.strikesSince (0);
            ASSERT_GE (strikes.size(), 3u);
            for (const auto& strike : strikes)
            {
                EXPECT_NEAR (strike.takeStrength, nearestLayer (strike.level), 0.011f)
                    << "strike of level " << strike.level;
                layers.insert (nearestLayer (strike.level));
            }
        }
    EXPECT_EQ (layers.size(), 3u) << "the strikes reach every layer";
}
