#include "plugin/EndToEndFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace handpan;
using namespace handpan::test;

// The stereo picture through the whole instrument: the far-left field (F4) leans left, and the
// output page's "Stereo width" narrows the picture down to the middle.
TEST (StereoPicture, OutputWidthNarrowsTheFieldsPlaces)
{
    const auto balanceDb = [] (float width)
    {
        Rig rig;
        rig.effectsOff();
        rig.processor.setParameter (fxEnableId (FxPage::output), 1.0f);
        rig.processor.setParameter ("width", width);
        rig.blocks (8); // the width glides to its new value first
        // Pad 3, the far left, softly: under the limiter's first stage, which presses each channel
        // on its own above -10 dBFS.
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 63, 0.3f), 0);
        double left = 0.0, right = 0.0;
        for (int b = 0; b < 40; ++b)
        {
            rig.block();
            for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            {
                left += std::pow (rig.buffer.getSample (0, i), 2.0f);
                right += std::pow (rig.buffer.getSample (1, i), 2.0f);
            }
        }
        EXPECT_TRUE (rig.finite);
        return 10.0 * std::log10 (right / left);
    };

    const double full = balanceDb (100.0f);
    EXPECT_LT (full, -5.0) << "the field sits well to the left";
    EXPECT_GT (full, -9.0);
    const double half = balanceDb (50.0f);
    EXPECT_GT (half, 0.7 * full);
    EXPECT_LT (half, 0.3 * full);
    EXPECT_NEAR (balanceDb (0.0f), 0.0, 0.01) << "no width: both channels alike";
}
