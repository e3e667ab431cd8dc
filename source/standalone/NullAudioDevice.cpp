/*
 * Implements an output device that needs no hardware: a thread hands cleared blocks to the current
 * callback at the pace the sample rate implies and drops what comes back. Opening fixes the format
 * and starts the thread, which idles through its blocks until a callback is set. The callback
 * pointer is shared between the thread and the controlling calls, so it is touched only under
 * callbackLock. The device type at the end lists and creates this one device.
 */
#include "standalone/NullAudioDevice.h"

namespace handpan
{
NullAudioDevice::NullAudioDevice()
    : juce::AudioIODevice (deviceName, NullAudioDeviceType::typeName), juce::Thread ("Silent output")
{
}

NullAudioDevice::~NullAudioDevice()
{
    // The thread runs on this object's members, so it must end before they are destroyed.
    close();
}

juce::String NullAudioDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels,
                                    double sampleRate, int bufferSizeSamples)
{
    // Ends the previous thread first, because the fields below are read by run() without a lock.
    close();
    rate = getAvailableSampleRates().contains (sampleRate) ? sampleRate : 48000.0;
    // Zero or less gives the default 1024; other sizes are clamped, so 8 becomes 16 and 10000
    // becomes 4096.
    bufferSize = bufferSizeSamples > 0 ? juce::jlimit (16, 4096, bufferSizeSamples) : getDefaultBufferSize();
    outputs = outputChannels;
    // Clears every channel bit from 2 upwards, leaving at most the stereo pair.
    outputs.setRange (2, outputs.getHighestBit() + 1, false);
    block.setSize (2, bufferSize);
    opened = true;
    startThread (juce::Thread::Priority::highest);
    return {};
}

void NullAudioDevice::close()
{
    stop();
    stopThread (2000);
    opened = false;
}

void NullAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (!opened || newCallback == nullptr)
        return;
    // Preparation comes before the pointer is published, so no block can reach an unprepared
    // callback.
    newCallback->audioDeviceAboutToStart (this);
    const juce::ScopedLock lock (callbackLock);
    callback = newCallback;
}

void NullAudioDevice::stop()
{
    // Swapping under the lock waits for a block in progress. The callback is then told outside the
    // lock, when the thread can no longer call it, and a second stop() finds null and does
    // nothing.
    juce::AudioIODeviceCallback* stopped = nullptr;
    {
        const juce::ScopedLock lock (callbackLock);
        std::swap (stopped, callback);
    }
    if (stopped != nullptr)
        stopped->audioDeviceStopped();
}

bool NullAudioDevice::isPlaying()
{
    const juce::ScopedLock lock (callbackLock);
    return callback != nullptr;
}

void NullAudioDevice::run()
{
    // 1024 samples at 48 kHz last about 21.3 ms; that stays fractional, so the rounding of single
    // waits does not add up.
    const auto blockMs = 1000.0 * bufferSize / rate;
    auto due = juce::Time::getMillisecondCounterHiRes();
    const juce::AudioIODeviceCallbackContext context;

    while (!threadShouldExit())
    {
        {
            const juce::ScopedLock lock (callbackLock);
            if (callback != nullptr)
            {
                block.clear();
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(),
                                                            block.getNumChannels(), bufferSize, context);
            }
        }

        // Keep the pace of a real device; after a stall, start afresh rather than race to catch up.
        due += blockMs;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (due < now - 10.0 * blockMs)
            due = now;
        // Waits without the lock, so start() and stop() can get in; stopThread() wakes it early.
        if (due > now)
            wait ((int) std::ceil (due - now));
    }
}

juce::StringArray NullAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    if (wantInputNames)
        return {};
    return { NullAudioDevice::deviceName };
}

int NullAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return !asInput && dynamic_cast<NullAudioDevice*> (device) != nullptr ? 0 : -1;
}

// An empty name means the default device. The caller owns the result.
juce::AudioIODevice* NullAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String&)
{
    return outputDeviceName == NullAudioDevice::deviceName || outputDeviceName.isEmpty()
               ? new NullAudioDevice()
               : nullptr;
}
} // namespace handpan
