#pragma once

#include "plugin/Processor.h"

#include <vector>

namespace handpan
{
/** Undo and redo of what the user changes in the editor. A step is everything that changes from
    the first parameter gesture until every gesture has ended and the message loop has turned
    once: one drag of a dial, one menu choice, one sound loaded (dozens of parameters). Changes a
    host makes (automation, no gestures) are never recorded. Undoing sets the parameters back
    through the processor's setParameter, so the host sees one gesture per parameter, as for any
    edit. [message thread] */
class EditHistory : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    static constexpr size_t maxSteps = 100;

    explicit EditHistory (HandpanProcessor& processor);
    ~EditHistory() override;

    bool canUndo() const noexcept { return !undoSteps.empty(); }
    bool canRedo() const noexcept { return !redoSteps.empty(); }

    /** Takes back or repeats the last step; false when there is none. */
    bool undo();
    bool redo();

    /** Brackets a change made without gestures, such as a saved preset restored as a whole
        state: every parameter that differs afterwards belongs to the step. */
    class Scope
    {
    public:
        explicit Scope (EditHistory* history);
        ~Scope();

    private:
        EditHistory* history;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    struct Change
    {
        int parameter;
        float before, after;
    };
    using Step = std::vector<Change>;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

    void open();
    void closeWhenIdle();
    std::vector<float> values() const;
    void apply (const Step& step, bool forwards);

    HandpanProcessor& processor;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::StringArray ids;

    std::vector<Step> undoSteps, redoSteps;
    std::vector<float> before;
    std::vector<bool> touched;
    bool stepOpen = false, everything = false, applying = false;
    int openGestures = 0, openScopes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
} // namespace handpan
