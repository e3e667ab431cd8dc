/*
 * Steps through and searches a combo box that belongs to its creator. step() only changes the
 * box's selection and leaves the loading to the box's change handler, while show() opens a search
 * pop-up over the same box. That pop-up refers to the box, so the destructor dismisses it.
 */
#include "editor/SoundNavigator.h"

#include "editor/SoundNavigatorResults.h"

namespace handpan
{
namespace
{
constexpr int arrowWidth = 32, findGap = 5;
} // namespace

SoundNavigator::SoundNavigator (juce::ComboBox& soundList) : sounds (soundList)
{
    back.setComponentID ("sound-back");
    back.setTooltip ("Previous sound");
    back.onClick = [this] { step (-1); };
    find.setComponentID ("sound-find");
    find.setTooltip ("Search factory sounds and saved presets (Ctrl+F)");
    find.onClick = [this] { show(); };
    next.setComponentID ("sound-next");
    next.setTooltip ("Next sound");
    next.onClick = [this] { step (1); };
    for (auto* button : { &back, &find, &next })
        addAndMakeVisible (button);
}

SoundNavigator::~SoundNavigator()
{
    if (popup != nullptr)
        popup->dismiss();
}

void SoundNavigator::resized()
{
    const int w = getWidth(), h = getHeight();
    const int backWidth = juce::jmin (w, arrowWidth);
    const int nextWidth = juce::jmin (w - backWidth, arrowWidth);
    back.setBounds (0, 0, backWidth, h);
    next.setBounds (w - nextWidth, 0, nextWidth, h);
    // At a width of 270 this leaves 270 - 64 - 10 = 196 for the search button.
    find.setBounds (backWidth + findGap, 0, juce::jmax (0, w - backWidth - nextWidth - 2 * findGap), h);
}

void SoundNavigator::step (int direction)
{
    const int count = sounds.getNumItems();
    if (count == 0)
        return;

    int index = sounds.getSelectedItemIndex();
    // Backwards from nothing selected starts at the end; forwards starts at the first item.
    if (direction < 0 && index < 1)
        index = 0;

    for (int tries = 0; tries < count; ++tries)
    {
        // Adding count keeps the remainder from going negative: with 5 items, back from 0 gives 4,
        // and forward from -1 (nothing selected) gives 0.
        index = (index + count + direction) % count;
        const int id = sounds.getItemId (index);
        if (isSound (id))
        {
            sounds.setSelectedId (id, juce::sendNotificationSync);
            return;
        }
    }
}

void SoundNavigator::show()
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return;

    auto results = std::make_unique<Results> (sounds);
    // Fetched before the call-out box takes ownership of the results.
    auto* filter = &results->filterField();
    auto& box = juce::CallOutBox::launchAsynchronously (
        std::move (results), editor->getLocalArea (this, getLocalBounds()), editor);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    // A SafePointer, so it turns null when the box deletes itself.
    popup = &box;
    filter->grabKeyboardFocus();
}
} // namespace handpan
