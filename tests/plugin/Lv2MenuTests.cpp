#include "support/HostedPlugin.h"

#include <cmath>
#include <iostream>
#include <map>
#include <vector>

// The menus of the built LV2 bundle as LV2 hosts read them: through lilv (the lister beside the
// tools) and through the framework's LV2 host, whose menu choices must play what they name.

namespace
{
using handpan::test::HostedLv2;
using handpan::test::TestProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Menu
{
    juce::String id, label;
    double minimum = 0.0, maximum = 0.0;
    std::vector<std::pair<double, juce::String>> entries; ///< ascending value
};

/** Every parameter of the bundle as lilv reads it, by instrument parameter ID. */
std::map<juce::String, Menu> readMenus (juce::String& problem)
{
    std::map<juce::String, Menu> menus;
#ifdef HANDPAN_LV2_MENULIST_PATH
    juce::ChildProcess lister;
    if (!lister.start (juce::StringArray { HANDPAN_LV2_MENULIST_PATH, HANDPAN_LV2_PATH, HANDPAN_LV2_URI }))
    {
        problem = "the lister did not start";
        return menus;
    }
    const auto output = lister.readAllProcessOutput();
    if (lister.getExitCode() != 0)
        problem = "the lister failed:\n" + output;

    const auto prefix = juce::String (HANDPAN_LV2_URI) + ":";
    Menu* current = nullptr;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("parameter "))
        {
            auto words = juce::StringArray::fromTokens (line, " ", "");
            Menu menu;
            menu.id = words[1].fromFirstOccurrenceOf (prefix, false, false);
            menu.minimum = words[3].getDoubleValue();
            menu.maximum = words[5].getDoubleValue();
            menu.label = line.fromFirstOccurrenceOf (" label ", false, false);
            current = &(menus[menu.id] = menu);
        }
        else if (line.startsWith ("  ") && current != nullptr)
        {
            const auto entry = line.trimStart();
            current->entries.emplace_back (entry.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(),
                                           entry.fromFirstOccurrenceOf (" ", false, false));
        }
    }
#else
    problem = "lilv's headers were missing when the tests were built (scripts/setup.sh installs liblilv-dev)";
#endif
    return menus;
}
} // namespace

TEST (Lv2Menus, EveryMenuEntryIsTheRealValueItNames)
{
    juce::String problem;
    const auto menus = readMenus (problem);
    if (problem.contains ("lilv's headers"))
        GTEST_SKIP() << problem;
    ASSERT_TRUE (problem.isEmpty()) << problem;

    TestProcessor reference;
    ASSERT_EQ ((int) menus.size(), handpan::HandpanProcessor::parameterCount);
    int withMenus = 0;
    for (const auto& [id, menu] : menus)
    {
        SCOPED_TRACE (id);
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (reference.processor.state().getParameter (id));
        ASSERT_NE (own, nullptr);
        if (menu.entries.empty())
            continue;
        ++withMenus;
        // Entry i is the minimum plus i, inside the range, and the instrument shows its label
        // at that value.
        EXPECT_EQ (menu.entries.size(), (size_t) std::lround (menu.maximum - menu.minimum) + 1);
        for (size_t i = 0; i < menu.entries.size(); ++i)
        {
            const auto& [value, label] = menu.entries[i];
            EXPECT_DOUBLE_EQ (value, menu.minimum + (double) i);
            EXPECT_LE (value, menu.maximum);
            EXPECT_EQ (own->getText (own->convertTo0to1 ((float) value), 64), label) << value;
        }
    }
    EXPECT_GE (withMenus, 23);

    const auto& reverb = menus.at ("reverbType");
    EXPECT_EQ (reverb.label, "Reverb");
    ASSERT_EQ (reverb.entries.size(), 3u);
    EXPECT_EQ (reverb.entries[1], std::make_pair (1.0, juce::String ("Hall")));
    const auto& ding = menus.at ("tuneDing");
    ASSERT_EQ (ding.entries.size(), 73u);
    EXPECT_EQ (ding.entries.front(), std::make_pair (24.0, juce::String ("24 / C1")));
    EXPECT_EQ (ding.entries[33], std::make_pair (57.0, juce::String ("57 / A3")));
}

namespace
{
/** Left + right of 1.5 s after a strike of the Ding (key 60 in the default mapping). */
std::vector<float> renderStrike (juce::AudioProcessor& plugin)
{
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    for (int block = 0; block < (int) (1.5 * rate) / blockSize; ++block)
    {
        midi.clear();
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            output.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
    }
    plugin.releaseResources();
    return output;
}

/** Energy of a - b against the energy of b, after the first quarter second (the reverb's
    character glides in over its first 50 ms). */
double residual (const std::vector<float>& a, const std::vector<float>& b)
{
    double difference = 0.0, energy = 0.0;
    for (size_t i = (size_t) (0.25 * rate); i < std::min (a.size(), b.size()); ++i)
    {
        difference += (double) (a[i] - b[i]) * (a[i] - b[i]);
        energy += (double) b[i] * b[i];
    }
    return energy > 0.0 ? difference / energy : 1.0;
}
} // namespace

TEST (Lv2Menus, TheValueTheMenuNamesHallPlaysTheHall)
{
    HostedLv2 hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.loadError;
    auto* type = hosted.parameterWithId ("reverbType");
    auto* mix = hosted.parameterWithId ("reverb");
    ASSERT_NE (type, nullptr);
    ASSERT_NE (mix, nullptr);

    // The host picks "Hall" from its menu and sends that entry's value.
    const auto hall = type->getValueForText ("Hall");
    EXPECT_EQ (type->getText (hall, 64), "Hall");
    type->setValueNotifyingHost (hall);
    mix->setValueNotifyingHost (0.6f); // 60 % wet, so that the reverb dominates
    const auto heard = renderStrike (*hosted.instance);

    // The same strike played by the instrument itself with each reverb.
    std::vector<double> residuals;
    for (int character = 0; character < 3; ++character)
    {
        TestProcessor own;
        own.processor.setParameter ("reverbType", (float) character);
        own.processor.setParameter ("reverb", 60.0f);
        residuals.push_back (residual (heard, renderStrike (own.processor)));
    }
    std::cout << "residual Room " << residuals[0] << " Hall " << residuals[1] << " Plate " << residuals[2]
              << "\n";
    EXPECT_LT (residuals[1], 1.0e-3) << "Hall";
    EXPECT_GT (residuals[0], 100.0 * residuals[1]) << "Room";
    EXPECT_GT (residuals[2], 100.0 * residuals[1]) << "Plate";
}
