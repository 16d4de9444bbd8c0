#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace cmn
{
/** Keeps the lists of MIDI devices present, holds the MIDI ports an instance has open (grouped by a port
    number), routes MIDI from an open input to a per-port message collector, and stores the open ports in
    the global settings when it is destroyed.

    In the stand-alone application (the adapter's wrapper type at construction) it publishes two virtual
    ports under port number -1, "from <product title>" (a source) and "to <product title>" (a destination),
    so other programs can connect to it. Port -1 is neither routed nor saved. Where the platform cannot
    create virtual ports (Linux without an ALSA sequencer) the manager simply has none.

    Construction, device-change messages, saving and destruction happen on the message thread; MIDI
    arrives on the MIDI input thread.
*/
class MidiDeviceManager : public juce::ChangeListener, public juce::AsyncUpdater, public juce::MidiInputCallback
{
public:
    /** The virtual ports' port number: never routed, never saved. */
    static constexpr int virtualPortNumber = -1;

    MidiDeviceManager();
    ~MidiDeviceManager() override;

    /** The published audio device manager's setup changed: refreshes the device lists. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    /** Saves the enabled ports. */
    void handleAsyncUpdate() override;

    /** Replaces both device lists with the MIDI inputs and outputs present now (own virtual ports included). */
    void updateDeviceLists();

    /** Rewrites the "EnabledMidiOutputPorts" and "EnabledMidiInputPorts" children of the global settings, when
        they exist, with the devices open under port numbers 0 and above. */
    void saveEnabledPorts();

    /** Preparation: stores the rate and resets every collector with it. */
    void prepare (double newSampleRate);

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() const;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() const;

    juce::MidiInput* getVirtualInput() const noexcept { return virtualInput; }
    juce::MidiOutput* getVirtualOutput() const noexcept { return virtualOutput; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** The collector of a port number, or null when that port has received nothing. */
    juce::MidiMessageCollector* getCollector (int portNumber) const;
    int getNumCollectors() const;

    /** Whether this machine can publish virtual MIDI ports (on Linux: an ALSA sequencer exists). */
    static bool canCreateVirtualPorts();

    // Names of the saved form in the global settings.
    static constexpr const char* enabledOutputsTag = "EnabledMidiOutputPorts";
    static constexpr const char* enabledInputsTag = "EnabledMidiInputPorts";
    static constexpr const char* portTag = "MidiPort";
    static constexpr const char* nameProperty = "Name";
    static constexpr const char* portProperty = "Port";

private:
    template <typename Device>
    static void writePorts (juce::ValueTree list, const std::map<int, std::vector<std::unique_ptr<Device>>>& ports);

    float sampleRate = 44100.0f;

    mutable std::mutex collectorLock; // guards the map; each collector has its own lock for its queue
    std::map<int, std::unique_ptr<juce::MidiMessageCollector>> collectors;

    // Written only during construction, before any device can deliver MIDI.
    std::map<int, std::vector<std::unique_ptr<juce::MidiInput>>> openInputs;
    std::map<int, std::vector<std::unique_ptr<juce::MidiOutput>>> openOutputs;
    juce::MidiInput* virtualInput = nullptr;
    juce::MidiOutput* virtualOutput = nullptr;

    mutable std::mutex listLock;
    juce::Array<juce::MidiDeviceInfo> availableInputs;
    juce::Array<juce::MidiDeviceInfo> availableOutputs;

    juce::AudioDeviceManager* registeredWith = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceManager)
};
} // namespace cmn
