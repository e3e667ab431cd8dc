#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace handpan
{
/** The fixed 1180 x 960 design that the editor scales to its window: it carries every part of the
    instrument and draws the window frame behind them (header, title, footer). [message thread] */
class EditorCanvas : public juce::Component
{
public:
    static constexpr int width = 1180, height = 960;

    EditorCanvas();

    void paint (juce::Graphics& g) override;
};
} // namespace handpan
