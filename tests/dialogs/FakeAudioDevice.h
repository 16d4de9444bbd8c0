#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace fmtest
{
/** What the fake devices offer: the tests shape rates, sizes and channels per case. */
struct FakeDeviceSpec
{
    juce::Array<double> rates{44100.0, 48000.0, 96000.0};
    juce::Array<int> bufferSizes{128, 256, 512};
    juce::StringArray inputChannels{"1", "2"};
    juce::StringArray outputChannels{"L", "R"};
    /** A device of this name refuses to open with `failure`. */
    juce::String failingDevice;
    juce::String failure{"Could not open the device: No such file or directory"};
    /** A device of this name opens but offers no output channel (a plug device whose card has gone). */
    juce::String deviceWithoutOutputs;
};

/** A device that opens at whatever it is asked and runs no audio thread: a device manager can be driven through
    every set-up without a sound card, and a test plays blocks through the callback it was started with. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& name, const juce::String& typeName, const FakeDeviceSpec& s)
        : juce::AudioIODevice (name, typeName)
        , spec (s)
    {
    }

    juce::StringArray getOutputChannelNames() override
    {
        return getName() == spec.deviceWithoutOutputs ? juce::StringArray() : spec.outputChannels;
    }
    juce::StringArray getInputChannelNames() override { return spec.inputChannels; }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.bufferSizes.getFirst(); }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                       int bufferSize) override
    {
        if (getName() == spec.failingDevice)
            return spec.failure;
        activeInputs = inputs;
        activeOutputs = outputs;
        activeInputs.setRange (spec.inputChannels.size(), 64, false);
        activeOutputs.setRange (getOutputChannelNames().size(), 64, false);
        currentRate = rate > 0 ? rate : spec.rates.getFirst();
        currentSize = bufferSize > 0 ? bufferSize : spec.bufferSizes.getFirst();
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        callback = newCallback;
        playing = true;
    }
    void stop() override
    {
        playing = false;
        callback = nullptr;
    }

    /** One block through the device: the given input channels in, the callback's output channels out. */
    void play (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(),
                                                        output.getArrayOfWritePointers(), output.getNumChannels(),
                                                        output.getNumSamples(), {});
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeDeviceSpec spec;
    juce::BigInteger activeInputs, activeOutputs;
    double currentRate = 0.0;
    int currentSize = 0;
    bool opened = false, playing = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type with the given device names, each device offering the same spec. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (const juce::String& name, juce::StringArray deviceNames, const FakeDeviceSpec& s)
        : juce::AudioIODeviceType (name)
        , names (std::move (deviceNames))
        , spec (s)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? names.indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        if (!names.contains (name) || (inputName.isNotEmpty() && !names.contains (inputName)))
            return nullptr;
        lastCreated = new FakeAudioDevice (name, getTypeName(), spec);
        return lastCreated;
    }

    /** The device made last (a device manager owns it and may have deleted it since). */
    FakeAudioDevice* lastCreated = nullptr;

private:
    juce::StringArray names;
    FakeDeviceSpec spec;
};
} // namespace fmtest
