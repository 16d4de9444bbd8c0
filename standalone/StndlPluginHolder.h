#pragma once

#include "chain/MeteredDeviceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
/** Runs the product processor live in the stand-alone application.

    Owns the processor, the audio device manager and the processor player. Construction creates the
    processor with the stand-alone wrapper type, opens the audio device from the saved set-up
    ("audioSetup"), restores the processor's saved state ("filterState"), hands the processor to the
    player and publishes the device manager through the product adapter. Destruction stores both keys
    again. The device's blocks reach the player unchanged.

    A device set-up that cannot be restored (the saved device is gone, its rate is not offered) is
    reported on the standard error stream; the default device opens instead and the saved set-up is kept
    for the next start. A saved device that cannot be opened is also left as the device manager's notice,
    which the audio settings page shows.
*/
class StndlPluginHolder : public juce::AudioIODeviceCallback, public juce::Component
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** Splits device blocks into pieces no longer than the device's own buffer size. The holder builds
        one but does not register it: the device blocks reach the player whole, and nothing else uses it.
    */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& callbackToWrap)
            : inner (callbackToWrap)
        {
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        int getMaximumSize() const noexcept { return maximumSize; }

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    /** settingsToUse: the user properties file (not owned, may be null: then nothing is read or stored).
        makeProcessor: builds the processor; empty builds the product's processor.
    */
    explicit StndlPluginHolder (juce::PropertySet* settingsToUse, ProcessorFactory makeProcessor = {});
    ~StndlPluginHolder() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Builds the processor with the stand-alone wrapper type, keeps only its main buses and presets
        44100 Hz and 512 samples until the player prepares it for the real device.
    */
    virtual void createPlugin();

    /** The stored device set-up, or the default device (message thread). */
    void setupAudioDevices (bool enableAudioInput);

    /** Applies the stored processor state when there is one (message thread). */
    void reloadPluginState();

    /** The text stored under "filterState" for a state block: plain standard Base64, no length prefix. */
    static juce::String encodeState (const juce::MemoryBlock& state);

    /** The block for a stored "filterState" text; decoding stops at the first character outside the
        alphabet and keeps what came before it.
    */
    static juce::MemoryBlock decodeState (const juce::String& text);

    juce::PropertySet* settings = nullptr;
    std::unique_ptr<juce::AudioProcessor> processor;
    MeteredDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    CallbackMaxSizeEnforcer maxSizeEnforcer{*this};

private:
    ProcessorFactory processorFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginHolder)
};

/** The product's processor, as the stand-alone application runs it. */
std::unique_ptr<juce::AudioProcessor> createProductProcessor();
} // namespace cmn
