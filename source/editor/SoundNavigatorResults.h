#pragma once

#include "editor/SoundNavigator.h"

#include <functional>
#include <vector>

namespace handpan
{
/** The search pop-up of the sound navigator: a query field over a list of the sound list's
    items. Every word typed must occur in an item, or in its kind ("factory", or "saved user"),
    ignoring case. Up and Down in the field move through the results, Return loads the chosen one
    and Escape closes the pop-up. It lives in a call-out box, which deletes it. */
class SoundNavigator::Results : public juce::Component, private juce::ListBoxModel
{
public:
    static constexpr int width = 350;
    static constexpr int height = 294;

    struct Item
    {
        int id;
        juce::String text;
    };

    /** The query field: Up and Down step through the results instead of moving the caret. */
    class Filter : public juce::TextEditor
    {
    public:
        bool keyPressed (const juce::KeyPress& key) override;

        std::function<void (int step)> onStep;
    };

    explicit Results (juce::ComboBox& sounds);

    /** Lists the sounds that match the query. [message thread] */
    void update();

    /** Closes the pop-up and loads the chosen sound, if it is still in the list. [message thread] */
    void apply();

    void paint (juce::Graphics& g) override;

    Filter& filterField() noexcept { return filter; }
    juce::ListBox& list() noexcept { return listBox; }
    const std::vector<Item>& items() const noexcept { return results; }
    juce::String status() const { return statusLabel.getText(); }

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int rowWidth, int rowHeight, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    void moveSelection (int step);
    void dismiss();

    juce::Component::SafePointer<juce::ComboBox> sounds;
    std::vector<Item> results;
    juce::ListBox listBox { "Preset results", this };
    Filter filter;
    juce::Label statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Results)
};
} // namespace handpan
