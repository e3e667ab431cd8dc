/*
 * Records parameter edits as undo steps by comparing two snapshots. Opening a step stores the
 * current values; closing it, in an asynchronous update, keeps the parameters that differ.
 * Gestures and Scope objects both open a step and are counted, and the update is requested when
 * both counts are back at zero. Undo and redo move a step between two stacks and write its before
 * or after values to the processor.
 */
#include "editor/EditHistory.h"

#include <cmath>

namespace handpan
{
namespace
{
constexpr float unchanged = 1.0e-6f;
}

EditHistory::EditHistory (HandpanProcessor& p) : processor (p)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // The two lists grow together: one index addresses parameters, ids, touched and the
            // snapshots.
            parameters.add (parameter);
            ids.add (ranged->getParameterID());
            parameter->addListener (this);
        }
    touched.assign ((size_t) parameters.size(), false);
}

EditHistory::~EditHistory()
{
    cancelPendingUpdate();
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

std::vector<float> EditHistory::values() const
{
    std::vector<float> now;
    now.reserve ((size_t) ids.size());
    for (const auto& id : ids)
        now.push_back (processor.value (id));
    return now;
}

void EditHistory::open()
{
    // A gesture or scope that overlaps an open step joins it and keeps the first snapshot.
    if (stepOpen)
        return;
    stepOpen = true;
    everything = false;
    std::fill (touched.begin(), touched.end(), false);
    before = values();
}

void EditHistory::closeWhenIdle()
{
    if (openGestures == 0 && openScopes == 0)
        triggerAsyncUpdate();
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool starting)
{
    // Gestures come from the editor on the message thread; a host's automation has none.
    if (applying || !juce::MessageManager::existsAndIsCurrentThread())
        return;

    const auto slot = parameters.indexOf (processor.getParameters()[parameterIndex]);
    if (slot < 0)
        return;

    if (starting)
    {
        open();
        touched[(size_t) slot] = true;
        ++openGestures;
    }
    else if (stepOpen)
    {
        openGestures = juce::jmax (0, openGestures - 1);
        closeWhenIdle();
    }
}

void EditHistory::handleAsyncUpdate()
{
    // A new gesture may have begun since the update was requested; the step then stays open until
    // that one ends.
    if (!stepOpen || openGestures > 0 || openScopes > 0)
        return;
    stepOpen = false;

    const auto after = values();
    Step step;
    // A dial dragged from 0.4 to 0.7 and back to 0.4 leaves nothing to undo.
    for (size_t i = 0; i < after.size(); ++i)
        if ((everything || touched[i]) && std::abs (after[i] - before[i]) > unchanged)
            step.push_back ({ (int) i, before[i], after[i] });

    if (step.empty())
        return;
    undoSteps.push_back (std::move (step));
    if (undoSteps.size() > maxSteps)
        undoSteps.erase (undoSteps.begin());
    redoSteps.clear();
}

void EditHistory::apply (const Step& step, bool forwards)
{
    // Setting parameters raises gestures that come back to parameterGestureChanged; the flag keeps
    // them from being recorded as a new step.
    const juce::ScopedValueSetter<bool> quiet (applying, true);
    for (const auto& change : step)
        processor.setParameter (ids[change.parameter], forwards ? change.after : change.before);
}

bool EditHistory::undo()
{
    handleUpdateNowIfNeeded(); // a step that just ended is the one to take back
    if (undoSteps.empty() || stepOpen)
        return false;
    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    apply (step, false);
    redoSteps.push_back (std::move (step));
    return true;
}

bool EditHistory::redo()
{
    handleUpdateNowIfNeeded();
    if (redoSteps.empty() || stepOpen)
        return false;
    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    apply (step, true);
    undoSteps.push_back (std::move (step));
    return true;
}

EditHistory::Scope::Scope (EditHistory* h) : history (h)
{
    if (history == nullptr)
        return;
    // open() clears everything when it starts a step, so the flag has to be set after it.
    history->open();
    history->everything = true;
    ++history->openScopes;
}

EditHistory::Scope::~Scope()
{
    if (history == nullptr)
        return;
    history->openScopes = juce::jmax (0, history->openScopes - 1);
    history->closeWhenIdle();
}
} // namespace handpan
