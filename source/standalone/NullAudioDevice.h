#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace handpan
{
/** An output device for computers without a sound card: a thread asks the callback for blocks at
    the pace of a real device and discards them, so that the instrument runs, its meter moves and
    its fields glow exactly as with audio hardware. */
class NullAudioDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    static constexpr const char* deviceName = "Silent output";

    NullAudioDevice();
    ~NullAudioDevice() override;

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 88200.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024, 2048 }; }
    // Nobody hears it, so large blocks: the thread wakes seldom (47 times a second at 48 kHz).
    int getDefaultBufferSize() override { return 1024; }

    /** [message thread] */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    /** The device's own audio thread. */
    void run() override;

    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> block;
    juce::BigInteger outputs;
    double rate = 48000.0;
    int bufferSize = 1024;
    bool opened = false;
};

/** The device type that offers the silent output in the audio settings. */
class NullAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "No sound card";

    NullAudioDeviceType() : juce::AudioIODeviceType (typeName) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;
};
} // namespace handpan
