#include "chain/MeteredDeviceManager.h"

namespace cmn
{
float DeviceChannelLevels::getLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, numChannels) ? levels[channel].load (std::memory_order_relaxed) : 0.0f;
}

void DeviceChannelLevels::measure (const float* const* channels, int numChannelsInBlock, int numSamples) noexcept
{
    // Only the manager holds it: nobody looks, and the next one to look starts from silence.
    const auto watched = getReferenceCount() > 1;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = watched && c < numChannelsInBlock && channels != nullptr ? channels[c] : nullptr;
        if (data == nullptr)
        {
            levels[c].store (0.0f, std::memory_order_relaxed);
            continue;
        }

        auto level = levels[c].load (std::memory_order_relaxed);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = std::abs (data[i]);
            if (s > level)
                level = s;
            else if (level > 0.001f)
                level *= 0.99992f;
            else
                level = 0.0f;
        }
        levels[c].store (level, std::memory_order_relaxed);
    }
}

//==============================================================================
/** A device that plays through the device it wraps, measuring what goes in and out around the manager's callback. */
class MeteredDeviceManager::MeteredDevice : public juce::AudioIODevice, private juce::AudioIODeviceCallback
{
public:
    MeteredDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap, DeviceChannelLevels& in, DeviceChannelLevels& out)
        : juce::AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName())
        , inner (std::move (deviceToWrap))
        , inputLevels (in)
        , outputLevels (out)
    {
    }

    ~MeteredDevice() override { inner.reset(); }

    juce::AudioIODevice& getInner() const noexcept { return *inner; }

    juce::StringArray getOutputChannelNames() override { return inner->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return inner->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return inner->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return inner->getDefaultBufferSize(); }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                       int bufferSize) override
    {
        return inner->open (inputs, outputs, rate, bufferSize);
    }

    void close() override { inner->close(); }
    bool isOpen() override { return inner->isOpen(); }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        callback.store (newCallback);
        inner->start (this);
    }

    void stop() override { inner->stop(); }
    bool isPlaying() override { return inner->isPlaying(); }
    juce::String getLastError() override { return inner->getLastError(); }
    int getCurrentBufferSizeSamples() override { return inner->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return inner->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return inner->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return inner->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return inner->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return inner->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return inner->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return inner->hasControlPanel(); }
    bool showControlPanel() override { return inner->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool enabled) override { return inner->setAudioPreprocessingEnabled (enabled); }
    int getXRunCount() const noexcept override { return inner->getXRunCount(); }

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        if (auto* c = callback.load())
            c->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                 numOutputChannels, numSamples, context);

        inputLevels.measure (inputChannelData, numInputChannels, numSamples);
        outputLevels.measure (outputChannelData, numOutputChannels, numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        if (auto* c = callback.load())
            c->audioDeviceAboutToStart (this);
    }

    void audioDeviceStopped() override
    {
        if (auto* c = callback.load())
            c->audioDeviceStopped();
    }

    void audioDeviceError (const juce::String& message) override
    {
        if (auto* c = callback.load())
            c->audioDeviceError (message);
    }

    std::unique_ptr<juce::AudioIODevice> inner;
    DeviceChannelLevels& inputLevels;
    DeviceChannelLevels& outputLevels;
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
};

/** A device type that lists what the type it wraps lists and wraps each device it creates. */
class MeteredDeviceManager::MeteredDeviceType : public juce::AudioIODeviceType,
                                                private juce::AudioIODeviceType::Listener
{
public:
    MeteredDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap, DeviceChannelLevels& in,
                       DeviceChannelLevels& out)
        : juce::AudioIODeviceType (typeToWrap->getTypeName())
        , inner (std::move (typeToWrap))
        , inputLevels (in)
        , outputLevels (out)
    {
        inner->addListener (this);
    }

    ~MeteredDeviceType() override { inner->removeListener (this); }

    void scanForDevices() override { inner->scanForDevices(); }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return inner->getDeviceNames (wantInputNames);
    }
    int getDefaultDeviceIndex (bool forInput) const override { return inner->getDefaultDeviceIndex (forInput); }
    bool hasSeparateInputsAndOutputs() const override { return inner->hasSeparateInputsAndOutputs(); }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // The wrapped type knows only its own devices.
        if (auto* metered = dynamic_cast<MeteredDevice*> (device))
            device = &metered->getInner();
        return inner->getIndexOfDevice (device, asInput);
    }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override
    {
        std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputDeviceName, inputDeviceName));
        return device != nullptr ? new MeteredDevice (std::move (device), inputLevels, outputLevels) : nullptr;
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    DeviceChannelLevels& inputLevels;
    DeviceChannelLevels& outputLevels;
};

//==============================================================================
MeteredDeviceManager::MeteredDeviceManager() = default;

MeteredDeviceManager::~MeteredDeviceManager()
{
    // The device measures into this object's levels until it stops; the base would stop it only after they went.
    closeAudioDevice();
}

std::unique_ptr<juce::AudioIODeviceType> MeteredDeviceManager::wrap (std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return nullptr;
    return std::make_unique<MeteredDeviceType> (std::move (type), *inputLevels, *outputLevels);
}

void MeteredDeviceManager::addMeteredAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> type)
{
    addAudioDeviceType (wrap (std::move (type)));
}

void MeteredDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> plain;
    juce::AudioDeviceManager::createAudioDeviceTypes (plain);

    while (!plain.isEmpty())
        types.add (wrap (std::unique_ptr<juce::AudioIODeviceType> (plain.removeAndReturn (0))).release());
}
} // namespace cmn
