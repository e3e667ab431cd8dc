#pragma once

#include "editor/TitledComboBox.h"
#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace handpan
{
/** The studio effects, one page at a time: page tabs, the page's factory presets and character,
    its switch and one dial per effect control, all built from the effect table. Remembers which
    factory preset each page last loaded and shows "Custom settings" once the user moves away
    from it. */
class EffectsPanel : public juce::Component
{
public:
    static constexpr int width = 486;
    static constexpr int height = 326;

    /** Opens on the page the processor remembers. [message thread] */
    explicit EffectsPanel (HandpanProcessor& processor);
    ~EffectsPanel() override;

    /** Shows a page and tells the processor, which keeps it for the next editor. [message thread] */
    void showPage (FxPage page);

    /** Takes the values the shown page's preset has just set, to notice later edits.
        [message thread] */
    void rememberPreset();

    /** Follows the processor's page, enables "Time" only for free delay times and detects edits of
        a loaded preset; the window calls it on each tick of its display clock. [message thread] */
    void refresh();

    void paint (juce::Graphics& g) override;

    FxPage shownPage() const noexcept { return static_cast<FxPage> (page); }

private:
    struct Dial
    {
        const FxParameter* parameter = nullptr;
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void buildDial (const FxParameter& row);
    void placeDials();
    void updateDialEnabling();
    /** The shown page's rows, its switch and its character, in that order. */
    std::vector<float> pageValues() const;

    HandpanProcessor& processor;
    int page = 0;

    std::array<juce::TextButton, fxPageCount> tabs;
    std::vector<std::unique_ptr<Dial>> dials;
    TitledComboBox presetBox;
    juce::ComboBox styleBox;
    juce::ToggleButton enableButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> styleAttachment;

    std::array<int, fxPageCount> rememberedPreset;
    std::array<std::vector<float>, fxPageCount> pageSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsPanel)
};
} // namespace handpan
