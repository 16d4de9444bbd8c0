#pragma once

#include "chain/MeteredDeviceManager.h"
#include "dialogs/NumberRows.h"
#include "dialogs/PropertiesPanel.h"
#include "dialogs/PropertyRows.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A small live level bar for the device's input or output: the louder of the first two channels (holding the
    level object makes it measure). A device manager that does not measure channels on their own gives the mean
    of all channels, through JUCE's level object. */
class DeviceManagerLevelMeter : public juce::Component, private juce::Timer
{
public:
    DeviceManagerLevelMeter (juce::AudioDeviceManager& deviceManager, bool input);
    ~DeviceManagerLevelMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    float getShownLevel() const noexcept { return shownLevel; }

private:
    DeviceChannelLevels::Ptr channelLevels;
    juce::AudioDeviceManager::LevelMeter::Ptr levelSource;
    float shownLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManagerLevelMeter)
};

/** The "Audio" page of the stand-alone application: device type, sample rate and buffer size, the output and the
    input device with one on/off row per channel, and a level meter in the title strip of each device section.

    The page edits its own copy of the device set-up, read once from the device manager, and applies the whole
    copy at every edit. It rebuilds itself from the device manager at every change message, so it always shows
    the devices, rates and channels the manager offers and the buffer size the device runs; the device lists are
    read again whenever they open. A refused set-up, a device that stopped by itself and a saved device that could
    not be opened are told in a notice row where the device's rows would be; while no device runs, the device rows
    show the chosen devices dimmed, and choosing one of them again applies it. Message thread only.
*/
class StandaloneAudioSettingsPanel : public ISettingsDialogPanel,
                                     public juce::ChangeListener,
                                     public juce::Value::Listener
{
public:
    explicit StandaloneAudioSettingsPanel (juce::AudioDeviceManager& deviceManager);
    ~StandaloneAudioSettingsPanel() override;

    PropertiesPanel* getPropertiesPanel() override { return &propertiesPanel; }
    void valueChanged (juce::Value& v) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;

    /** Rebuilds every section from the device manager and the page's set-up. */
    void updateDevices();

    /** Applies the page's set-up as the chosen device. A refusal, or an output device that opens without any
        output channel (a plug device whose card is gone), goes to the standard error stream and stays on the page
        in place of the device's rows until a set-up succeeds. */
    void applyDeviceSetup();

    /** What the page shows about the device instead of its rows: the last refusal, what the device manager has to
        tell (a device that stopped by itself, a saved one that could not be opened), or what is wrong with the
        device that is open; empty when all is well. */
    juce::String getDeviceProblem() const;

    const juce::AudioDeviceManager::AudioDeviceSetup& getDeviceSetup() const noexcept { return deviceSetup; }
    DeviceManagerLevelMeter& getInputMeter() noexcept { return inputMeter; }
    DeviceManagerLevelMeter& getOutputMeter() noexcept { return outputMeter; }

    /** A channel list stops after this many rows until the user asks for more. */
    static constexpr int channelsShownFolded = 9;

private:
    void addChannelRows (juce::Array<PropertiesPanelProperty*>& rows, bool input);
    void chooseDevice (bool input, const juce::String& choice);
    juce::String findProblemOfOpenDevice() const;
    static void rescanDevices (juce::AudioIODeviceType* type);

    DeviceManagerLevelMeter inputMeter;
    DeviceManagerLevelMeter outputMeter;
    juce::Component::SafePointer<juce::Component> outputDeviceRow;
    juce::Component::SafePointer<juce::Component> inputDeviceRow;
    juce::AudioDeviceManager::AudioDeviceSetup deviceSetup;
    juce::AudioDeviceManager& deviceManager;
    PropertiesPanel propertiesPanel;
    bool showAllInputChannels = false;
    bool showAllOutputChannels = false;
    juce::String refusal;
    juce::Value showAllRatesValue;
    juce::StringArray allowedBufferSizes;
    juce::StringArray allowedSampleRates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneAudioSettingsPanel)
};

/** The "Audio" page inside a plug-in host: the processor's latency (at least 64 samples) and the application-wide
    tail length. */
class DAWAudioSettingsPanel : public ISettingsDialogPanel, public juce::Value::Listener
{
public:
    explicit DAWAudioSettingsPanel (juce::AudioProcessor& processor);
    ~DAWAudioSettingsPanel() override;

    PropertiesPanel* getPropertiesPanel() override { return &propertiesPanel; }
    void valueChanged (juce::Value& v) override;
    void resized() override;

    PropertiesPanel::EditableComponent<int>& getLatencyRow() noexcept { return *latencyRow; }
    PropertiesPanel::EditableComponent<float>& getTailLengthRow() noexcept { return *tailLengthRow; }

    static constexpr int minimumLatency = 64;

private:
    juce::AudioProcessor& processor;
    juce::Value latencyValue;
    juce::Value tailLengthValue;
    PropertiesPanel propertiesPanel;
    PropertiesPanel::EditableComponent<int>* latencyRow;      // owned by the panel
    PropertiesPanel::EditableComponent<float>* tailLengthRow; // owned by the panel

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DAWAudioSettingsPanel)
};
} // namespace cmn
