/*
 * Shows the sound list's entries as a filtered list and turns a choice there into a selection in
 * the combo box the rest of the editor listens to. Typing runs update(), which rebuilds the
 * results from the combo box. Arrow keys move only the list box selection. Return, a click, or
 * Return inside the list all end in apply(), which reads that selection, closes the pop-up and
 * selects the item's id in the combo box. The combo box is held through a safe pointer, so both
 * paths check that it still exists.
 */
#include "editor/SoundNavigatorResults.h"

namespace handpan
{
namespace
{
// The field and the list keep 8 pixels of margin on both sides: 8 + 334 + 8 gives the width of
// 350. The list height of 210 shows exactly seven rows of 30.
const juce::Rectangle<int> filterBounds { 8, 8, 334, 33 };
const juce::Rectangle<int> listBounds { 8, 49, 334, 210 };
const juce::Rectangle<int> statusBounds { 9, 263, 334, 25 };
constexpr int rowHeight = 30;
constexpr int tagWidth = 66, tagRight = 12, textLeft = 9, textRightReserve = 90;
const juce::Colour hintColour { 0xff9caab5 };
const juce::Colour statusColour { 0xffd0d5d9 };

// The kind goes in front of the item's text, so one substring test covers both. The words "saved
// bell" match a saved item whose text contains "Bell", in either order.
juce::String searchableText (int id, const juce::String& text)
{
    return (id >= SoundNavigator::firstSavedId ? "saved user " : "factory ") + text;
}
} // namespace

bool SoundNavigator::Results::Filter::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        if (onStep)
            onStep (key == juce::KeyPress::upKey ? -1 : 1);
        // Reported as handled even without a callback, so the text editor does not also act on the
        // key.
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}

SoundNavigator::Results::Results (juce::ComboBox& soundList) : sounds (&soundList)
{
    setSize (width, height);

    filter.setComponentID ("sound-query");
    filter.setTextToShowWhenEmpty ("Find a sound, factory or saved", hintColour);
    filter.setBounds (filterBounds);
    filter.onTextChange = [this] { update(); };
    filter.onReturnKey = [this] { apply(); };
    filter.onEscapeKey = [this] { dismiss(); };
    filter.onStep = [this] (int step) { moveSelection (step); };
    addAndMakeVisible (filter);

    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setBounds (listBounds);
    addAndMakeVisible (listBox);

    statusLabel.setColour (juce::Label::textColourId, statusColour);
    statusLabel.setBounds (statusBounds);
    addAndMakeVisible (statusLabel);

    // With an empty query there are no tokens to fail, so this first call lists every sound.
    update();
}

void SoundNavigator::Results::update()
{
    juce::StringArray tokens;
    tokens.addTokens (filter.getText().trim(), " \t", {});
    tokens.removeEmptyStrings();

    results.clear();
    int chosenRow = 0;
    if (sounds != nullptr)
    {
        for (int index = 0; index < sounds->getNumItems(); ++index)
        {
            const int id = sounds->getItemId (index);
            // Skipped items make row numbers differ from combo box indices, which is why each
            // result carries its own id.
            if (!isSound (id))
                continue;
            const auto text = sounds->getItemText (index);
            const auto searchable = searchableText (id, text);
            bool matches = true;
            for (const auto& token : tokens)
                matches = matches && searchable.containsIgnoreCase (token);
            if (!matches)
                continue;
            // Taken before the push, the size is the row this item is about to get. If the current
            // sound is filtered out, row 0 stays chosen, so Return loads the first match.
            if (id == sounds->getSelectedId())
                chosenRow = (int) results.size();
            results.push_back ({ id, text });
        }
    }

    // The old selection refers to rows of the previous results, so it goes before the list box
    // reads the new row count.
    listBox.deselectAllRows();
    listBox.updateContent();
    if (!results.empty())
        listBox.selectRow (chosenRow);

    statusLabel.setText (results.empty()
                             ? juce::String ("No matching sounds")
                             : juce::String ((int) results.size()) + "   /   Enter to load     Esc to cancel",
                         juce::dontSendNotification);
}

void SoundNavigator::Results::moveSelection (int step)
{
    if (results.empty())
        return;
    // The limits stop the selection at both ends: with five results, Down on row 4 gives 5, cut
    // back to 4. With no row selected, the list box reports -1, and Down leads to row 0.
    listBox.selectRow (juce::jlimit (0, (int) results.size() - 1, listBox.getSelectedRow() + step));
}

void SoundNavigator::Results::apply()
{
    const int row = listBox.getSelectedRow();
    if (sounds == nullptr || row < 0 || row >= (int) results.size())
        return;
    const int id = results[(size_t) row].id;
    // The sound list may have changed since the results were built. If the id is gone, nothing is
    // loaded and the pop-up stays open.
    if (sounds->indexOfItemId (id) < 0)
        return;

    // The box deletes this pop-up later, from its message queue, so the list is still ours here.
    juce::Component::SafePointer<juce::ComboBox> list = sounds;
    dismiss();
    list->setSelectedId (id, juce::sendNotificationSync);
}

void SoundNavigator::Results::dismiss()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void SoundNavigator::Results::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}

int SoundNavigator::Results::getNumRows()
{
    return (int) results.size();
}

void SoundNavigator::Results::paintListBoxItem (int row, juce::Graphics& g, int rowWidth, int rowHeightNow,
                                                bool selected)
{
    if (row < 0 || row >= (int) results.size())
        return;
    const auto& item = results[(size_t) row];
    const auto accent = findColour (juce::ComboBox::arrowColourId);

    if (selected)
    {
        g.setColour (accent.withAlpha (0.22f));
        g.fillRoundedRectangle (0.0f, 1.0f, (float) rowWidth, (float) rowHeightNow - 2.0f, 5.0f);
    }

    g.setColour (findColour (juce::ComboBox::textColourId));
    g.setFont (juce::Font (15.0f));
    // The text ends at rowWidth - 81 and the tag starts at rowWidth - 78, so a long name is
    // shortened with an ellipsis before it reaches the tag.
    g.drawText (item.text, textLeft, 0, rowWidth - textRightReserve, rowHeightNow,
                juce::Justification::centredLeft, true);

    g.setColour (accent);
    g.setFont (juce::Font (12.0f));
    g.drawText (item.id >= firstSavedId ? "SAVED" : "FACTORY", rowWidth - tagWidth - tagRight, 0, tagWidth,
                rowHeightNow, juce::Justification::centredRight, false);
}

void SoundNavigator::Results::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The row must be selected first, because apply() takes its row from the selection and not
    // from an argument.
    listBox.selectRow (row);
    apply();
}

void SoundNavigator::Results::returnKeyPressed (int)
{
    apply();
}
} // namespace handpan
