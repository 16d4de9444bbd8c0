#pragma once

#include "core/DeferredAction.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace cmn
{
/** The levels of a device's first two channels, one direction: for each, the peak of the absolute sample values,
    held and falling by x0.99992 a sample while the signal stays below it, and 0 once it falls to 0.001 or less
    (the law of JUCE's own level objects, which keep only the mean of all channels). A device with one channel
    leaves the second level at 0.

    Measures only while somebody besides its device manager holds a reference to it. The audio thread writes,
    any thread reads.
*/
class DeviceChannelLevels : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DeviceChannelLevels>;

    static constexpr int numChannels = 2;

    /** Channel 0 or 1; 0 for any other channel. */
    float getLevel (int channel) const noexcept;
    /** The louder of the two channels. */
    float getLouderLevel() const noexcept { return juce::jmax (getLevel (0), getLevel (1)); }

    /** Takes one block of a device's channels (audio thread). */
    void measure (const float* const* channels, int numChannelsInBlock, int numSamples) noexcept;

    /** Back to silence, as when the device stops (any thread). */
    void reset() noexcept;

private:
    std::atomic<float> levels[numChannels]{};
};

/** An audio device manager that also measures each of the first two input and output channels of the device it
    runs (JUCE's own level objects give only the mean of all channels, so a signal on one of two channels reads
    6 dB low). Every device type the manager offers is wrapped, and each device it opens hands its blocks to the
    manager's callback first and to the two measurements afterwards: the output is measured as the device plays
    it, test sound included. The measurements fall to silence whenever the device stops.

    The wrapper also notices what the framework's devices do behind the manager's back:
    - A device that stops by itself (a JACK server that quits, a card that goes away) is closed, so that choosing
      it again opens it anew; the set-up keeps naming it, and getDeviceNotice() says what happened.
    - A device whose blocks change size while it runs (a JACK server given another buffer size) is started again in
      place, so that the callbacks are prepared for the size it really runs and the manager's set-up shows it.
    Otherwise the devices behave as the ones they wrap. Message thread, like its base.
*/
class MeteredDeviceManager : public juce::AudioDeviceManager
{
public:
    MeteredDeviceManager();
    ~MeteredDeviceManager() override;

    DeviceChannelLevels::Ptr getInputChannelLevels() const noexcept { return inputLevels; }
    DeviceChannelLevels::Ptr getOutputChannelLevels() const noexcept { return outputLevels; }

    /** Adds a device type of one's own (a test's), wrapped like the built-in ones. */
    void addMeteredAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> type);

    /** What a player should be told about the audio device, as a sentence of its own; empty while all is well. Set
        when the running device stops by itself and by setDeviceNotice; cleared when a device is opened on request.
    */
    const juce::String& getDeviceNotice() const noexcept { return deviceNotice; }
    void setDeviceNotice (const juce::String& notice);

    /** True from the moment the running device stopped by itself (and was closed) until a device is opened again. */
    bool hasLostDevice() const noexcept { return lostDevice; }

    /** The notice for a stored set-up that could not be opened, after the manager has fallen back to whatever it
        could open: which device, why in a player's words where the reason is known, and what plays instead. */
    juce::String describeUnopenedSetup (const juce::XmlElement& setup, const juce::String& error);

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    class MeteredDevice;
    class MeteredDeviceType;

    /** Brings what the devices notice on their own threads onto the message thread. */
    struct DeviceWatcher : krm::RealtimeAsyncUpdater
    {
        explicit DeviceWatcher (MeteredDeviceManager& o)
            : owner (o)
        {
        }
        void handleAsyncUpdate() override { owner.checkDevice(); }
        MeteredDeviceManager& owner;
    };

    std::unique_ptr<juce::AudioIODeviceType> wrap (std::unique_ptr<juce::AudioIODeviceType> type);
    void checkDevice();
    void deviceOpenedOnRequest();
    bool isJackServerMissing();

    DeviceChannelLevels::Ptr inputLevels{new DeviceChannelLevels()};
    DeviceChannelLevels::Ptr outputLevels{new DeviceChannelLevels()};
    juce::String deviceNotice;
    bool lostDevice = false;
    int closeAttempts = 0;
    DeviceWatcher watcher{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeteredDeviceManager)
};
} // namespace cmn
