#pragma once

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

private:
    std::atomic<float> levels[numChannels]{};
};

/** An audio device manager that also measures each of the first two input and output channels of the device it
    runs (JUCE's own level objects give only the mean of all channels, so a signal on one of two channels reads
    6 dB low). Every device type the manager offers is wrapped, and each device it opens hands its blocks to the
    manager's callback first and to the two measurements afterwards: the output is measured as the device plays
    it, test sound included. Otherwise the devices behave as the ones they wrap. Message thread, like its base.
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

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    class MeteredDevice;
    class MeteredDeviceType;

    std::unique_ptr<juce::AudioIODeviceType> wrap (std::unique_ptr<juce::AudioIODeviceType> type);

    DeviceChannelLevels::Ptr inputLevels{new DeviceChannelLevels()};
    DeviceChannelLevels::Ptr outputLevels{new DeviceChannelLevels()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeteredDeviceManager)
};
} // namespace cmn
