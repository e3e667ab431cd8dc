/*
 * Renders audio on a second thread while the main thread creates, uses and destroys a hundred
 * editors on the same processor. The threads share three atomics: one stops the rendering, one
 * counts blocks and one records whether the samples stayed finite. The audio thread has to be
 * joined before the processor releases its resources.
 */
#include "editor/EditorTestSupport.h"
#include "support/DesktopWindow.h"

#include <atomic>
#include <thread>

namespace handpan
{
using test::findById;
using test::pumpMessages;

TEST (Concurrency, EditorOpensAndClosesAHundredTimesWhileAudioRenders)
{
    test::TestProcessor t;
    auto& processor = t.processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running.load())
            {
                processor.processBlock (buffer, midi);
                // Once false it stays false, so one bad block anywhere in the run is still seen at
                // the end.
                finite = finite && test::allFinite (buffer);
                blocks.fetch_add (1);
            }
        });

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1180);
        // Every tenth window is shown on screen, runs its timer and closes with the about card open;
        // most close with the mouse still pressed on the pan.
        if (i % 10 == 0)
        {
            test::showOnDesktop (*editor);
        }
        if (auto* pan = findById (*editor, "handpan-surface"))
        {
            const auto centre = pan->getLocalBounds().getCentre().toFloat();
            pan->mouseDown (test::mouseAt (*pan, centre));
            // Releases the mouse for i = 0, 3, 6 and so on; the other editors are destroyed in the
            // middle of a press.
            if (i % 3 == 0)
                pan->mouseUp (test::mouseAt (*pan, centre));
        }
        if (i % 10 == 0)
        {
            if (auto* open = dynamic_cast<juce::Button*> (findById (*editor, "open-about")))
                open->triggerClick();
            pumpMessages (60);
        }
        // Destroyed while blocks are still being rendered, which is the overlap under test.
        editor.reset();
    }

    // Waits for four more blocks after the last editor has gone, so rendering is shown to go on
    // without one.
    const auto before = blocks.load();
    while (blocks.load() < before + 4)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 100);
    processor.releaseResources();
}
} // namespace handpan
