#include "chain/MeteredDeviceManager.h"

#include <mutex>
#include <vector>

namespace cmn
{
namespace
{
// How many turns of the message loop a device that stopped by itself gets to finish closing before it is deleted.
constexpr int maxCloseAttempts = 100;
} // namespace

float DeviceChannelLevels::getLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, numChannels) ? levels[channel].load (std::memory_order_relaxed) : 0.0f;
}

void DeviceChannelLevels::reset() noexcept
{
    for (auto& level : levels)
        level.store (0.0f, std::memory_order_relaxed);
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
/** A device that plays through the device it wraps, measuring what goes in and out around the manager's callback,
    and telling its manager when it stops without being asked to or when its blocks change size. */
class MeteredDeviceManager::MeteredDevice : public juce::AudioIODevice, private juce::AudioIODeviceCallback
{
public:
    MeteredDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap, MeteredDeviceManager& ownerToTell)
        : juce::AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName())
        , inner (std::move (deviceToWrap))
        , owner (ownerToTell)
        , inputLevels (*ownerToTell.inputLevels)
        , outputLevels (*ownerToTell.outputLevels)
    {
    }

    ~MeteredDevice() override
    {
        // A device that stopped by itself may still be reached from threads of its own: the framework's JACK device
        // forgets its client when the server goes, without closing it, so the client's threads keep calling the
        // device (a port-connection callback can follow the shutdown one). Such a device is kept for the life of
        // the process rather than deleted under them; it is one small object per lost server.
        if (stoppedByItself)
            keepForever (std::move (inner));
        inner.reset();
    }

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

    void close() override
    {
        stopRequested = true;
        inner->close();
    }

    bool isOpen() override { return inner->isOpen(); }

    /** The manager starts its devices on the message thread, after opening them on request. */
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        callback.store (newCallback);
        stopRequested = false;
        stoppedByItself = false;
        owner.deviceOpenedOnRequest();
        inner->start (this);
    }

    void stop() override
    {
        stopRequested = true;
        inner->stop();
    }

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

    /** It stopped without being asked to, and has not started again since. */
    bool hasStoppedByItself() const noexcept { return stoppedByItself.load(); }

    /** Its blocks are no longer the size it started with (message thread). */
    bool hasChangedBlockSize()
    {
        return blockSizeChanged.load() && inner->isPlaying() &&
               inner->getCurrentBufferSizeSamples() != startedBlockSize.load();
    }

    /** Stops and starts the device it wraps, so that the callbacks are prepared again for what it runs now. */
    void restart()
    {
        stopRequested = true;
        inner->stop();
        stopRequested = false;
        inner->start (this);
    }

private:
    static void keepForever (std::unique_ptr<juce::AudioIODevice> device)
    {
        static std::mutex lock;
        static auto* kept = new std::vector<std::unique_ptr<juce::AudioIODevice>>(); // never freed, on purpose
        const std::scoped_lock sl (lock);
        kept->push_back (std::move (device));
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        if (auto* c = callback.load())
            c->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                 numOutputChannels, numSamples, context);

        inputLevels.measure (inputChannelData, numInputChannels, numSamples);
        outputLevels.measure (outputChannelData, numOutputChannels, numSamples);

        // A JACK server can be given another buffer size while clients run; the framework's device does not say.
        // The message thread looks once per start whether the size really changed.
        if (numSamples != startedBlockSize.load (std::memory_order_relaxed) && !blockSizeChanged.exchange (true))
            owner.watcher.triggerAsyncUpdate();
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        startedBlockSize = inner->getCurrentBufferSizeSamples();
        blockSizeChanged = false;
        stoppedByItself = false;

        if (auto* c = callback.load())
            c->audioDeviceAboutToStart (this);
    }

    /** On whichever thread the device stops: the message thread when asked to, a thread of the device's own when
        it stops by itself. */
    void audioDeviceStopped() override
    {
        if (auto* c = callback.load())
            c->audioDeviceStopped();

        // A stopped device measures nothing; the meters must not keep its last levels.
        inputLevels.reset();
        outputLevels.reset();

        if (!stopRequested)
        {
            stoppedByItself = true;
            owner.watcher.triggerAsyncUpdate();
        }
    }

    void audioDeviceError (const juce::String& message) override
    {
        if (auto* c = callback.load())
            c->audioDeviceError (message);
    }

    std::unique_ptr<juce::AudioIODevice> inner;
    MeteredDeviceManager& owner;
    DeviceChannelLevels& inputLevels;
    DeviceChannelLevels& outputLevels;
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stoppedByItself{false};
    std::atomic<bool> blockSizeChanged{false};
    std::atomic<int> startedBlockSize{0};
};

/** A device type that lists what the type it wraps lists and wraps each device it creates. */
class MeteredDeviceManager::MeteredDeviceType : public juce::AudioIODeviceType,
                                                private juce::AudioIODeviceType::Listener
{
public:
    MeteredDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap, MeteredDeviceManager& ownerToTell)
        : juce::AudioIODeviceType (typeToWrap->getTypeName())
        , inner (std::move (typeToWrap))
        , owner (ownerToTell)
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
        return device != nullptr ? new MeteredDevice (std::move (device), owner) : nullptr;
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    MeteredDeviceManager& owner;
};

//==============================================================================
MeteredDeviceManager::MeteredDeviceManager() = default;

MeteredDeviceManager::~MeteredDeviceManager()
{
    // The device measures into this object's levels until it stops; the base would stop it only after they went.
    closeAudioDevice();
    watcher.cancelPendingUpdate();
}

std::unique_ptr<juce::AudioIODeviceType> MeteredDeviceManager::wrap (std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return nullptr;
    return std::make_unique<MeteredDeviceType> (std::move (type), *this);
}

void MeteredDeviceManager::setDeviceNotice (const juce::String& notice)
{
    if (deviceNotice == notice)
        return;
    deviceNotice = notice;
    sendChangeMessage();
}

void MeteredDeviceManager::deviceOpenedOnRequest()
{
    lostDevice = false;
    closeAttempts = 0;
    if (deviceNotice.isNotEmpty())
        setDeviceNotice ({});
}

void MeteredDeviceManager::checkDevice()
{
    auto* device = dynamic_cast<MeteredDevice*> (getCurrentAudioDevice());
    if (device == nullptr)
        return;

    if (device->hasStoppedByItself() && !device->isPlaying())
    {
        // The device's own thread is still on its way out of the call that told of the stop (JACK's shutdown
        // handler marks the device closed last): wait for it rather than delete the device under it.
        if (device->getInner().isOpen() && ++closeAttempts < maxCloseAttempts)
        {
            watcher.triggerAsyncUpdate();
            return;
        }

        const auto type = device->getTypeName();
        const auto name = device->getName();
        closeAudioDevice();
        lostDevice = true;
        closeAttempts = 0;

        deviceNotice = type == "JACK" ? "The JACK server stopped, so \"" + name +
                                            "\" stopped playing. Start the server again, then choose the device again."
                                      : "The audio device \"" + name +
                                            "\" stopped; it may have been unplugged or taken by another program. "
                                            "Choose it again once it is back.";
        sendChangeMessage();
        return;
    }

    if (device->hasChangedBlockSize())
        device->restart();
}

bool MeteredDeviceManager::isJackServerMissing()
{
    // A running server always has clients to list ("system" at least).
    for (auto* type : getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            return type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty();
    return false;
}

juce::String MeteredDeviceManager::describeUnopenedSetup (const juce::XmlElement& setup, const juce::String& error)
{
    const auto type = setup.getStringAttribute ("deviceType");
    auto name = setup.getStringAttribute ("audioOutputDeviceName");
    if (name.isEmpty())
        name = setup.getStringAttribute ("audioInputDeviceName");

    const auto serverMissing = type == "JACK" && isJackServerMissing();
    auto notice = "The saved audio device \"" + name + "\"" + (type.isNotEmpty() ? " (" + type + ")" : juce::String()) +
                  " could not be opened: " +
                  (serverMissing ? juce::String ("the JACK server is not running")
                                 : error.upToFirstOccurrenceOf ("\n", false, false).trim().trimCharactersAtEnd (".")) +
                  ".";

    if (auto* current = getCurrentAudioDevice())
        notice << " \"" << current->getName() << "\" (" << current->getTypeName() << ") plays instead.";

    if (serverMissing)
        notice << " Start the server, then choose the device.";

    return notice;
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
