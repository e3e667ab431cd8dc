/*
 * Takes a null audio device through its life: created by name, opened, started, stopped and
 * closed. One case counts the blocks it requests, one opens it with settings it has to replace,
 * and one plays the instrument through juce::AudioDeviceManager. Blocks arrive while the test
 * waits, so results are polled.
 */
#include "standalone/NullAudioDevice.h"
#include "support/ProcessorFixture.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace handpan::test
{
namespace
{
/** Waits until the condition holds, at most a generous while (the machine may be crowded). */
template <typename Condition>
bool eventually (Condition condition)
{
    // Gives up after 1000 sleeps of 10 ms, about ten seconds. The condition is evaluated again on
    // return, so it has to stay true once reached.
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return condition();
}

struct BlockCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int channels,
                                           int samples, const juce::AudioIODeviceCallbackContext&) override
    {
        // One badly shaped block leaves this false for good. It is written before the count goes
        // up, so five counted blocks mean five checked shapes.
        shapeOk =
            shapeOk && channels == 2 && samples == 256 && outputs[0] != nullptr && outputs[1] != nullptr;
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        startedAt = device->getCurrentSampleRate();
    }
    void audioDeviceStopped() override { stopped = true; }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> shapeOk { true }, stopped { false };
    std::atomic<double> startedAt { 0.0 };
};
} // namespace

TEST (NullAudioDevice, AsksForStereoBlocksUntilStopped)
{
    NullAudioDeviceType type;
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray (NullAudioDevice::deviceName));
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty());
    EXPECT_EQ (type.createDevice ("Some other card", {}), nullptr);

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice (NullAudioDevice::deviceName, {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->open ({}, 3, 44100.0, 256), "");
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);

    BlockCounter counter;
    device->start (&counter);
    // Read without waiting, so start() has to have called audioDeviceAboutToStart before it
    // returns.
    EXPECT_EQ (counter.startedAt.load(), 44100.0);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_TRUE (eventually ([&] { return counter.blocks >= 5; }));
    EXPECT_TRUE (counter.shapeOk);

    device->stop();
    EXPECT_TRUE (counter.stopped);
    EXPECT_FALSE (device->isPlaying());
    // A block of 256 samples at 44100 Hz lasts about 5.8 ms, so a device still running would add
    // some eight blocks in the 50 ms pause.
    const int afterStop = counter.blocks;
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (counter.blocks, afterStop);
    device->close();
    EXPECT_FALSE (device->isOpen());
}

TEST (NullAudioDevice, UnsupportedSettingsFallBackToWorkingOnes)
{
    NullAudioDevice device;
    // 12345 Hz becomes 48000 and a size of -1 becomes the default size, and open() still reports
    // success.
    EXPECT_EQ (device.open ({}, 3, 12345.0, -1), "");
    EXPECT_EQ (device.getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device.getCurrentBufferSizeSamples(), device.getDefaultBufferSize());
    EXPECT_EQ (device.getActiveOutputChannels().countNumberOfSetBits(), 2);
}

TEST (NullAudioDevice, PlaysTheInstrumentThroughTheDeviceManager)
{
    TestProcessor rig;
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<NullAudioDeviceType>());
    devices.setCurrentAudioDeviceType (NullAudioDeviceType::typeName, true);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), NullAudioDevice::deviceName);

    juce::AudioProcessorPlayer player;
    player.setProcessor (&rig.processor);
    devices.addAudioCallback (&player);

    ASSERT_TRUE (rig.processor.enqueue ({ Command::padStrike, 2, -1, 0.8f, -1 }));
    EXPECT_TRUE (
        eventually ([&] { return rig.processor.padLevel (2) > 0.1f && rig.processor.outputLevel() > 0.0f; }));

    // The callback goes first, so the device no longer calls the player when it lets go of the
    // processor.
    devices.removeAudioCallback (&player);
    player.setProcessor (nullptr);
    devices.closeAudioDevice();
}
} // namespace handpan::test
