/*
 * Opens an application's own MIDI ports, sorts incoming messages into one collector per port
 * number and mirrors the open ports into the settings tree. The constructor fills the port maps
 * and subscribes to the audio device manager, whose change messages refresh the device lists.
 * Incoming messages find their port through the map of open inputs and end in a collector, which
 * prepare() keeps at the current sample rate. The device lists and the collectors each have a lock
 * of their own, and the two are never held together.
 */
#include "chain/MidiDeviceManager.h"

#include "core/AppAdapter.h"
#include "core/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
bool MidiDeviceManager::canCreateVirtualPorts()
{
#if JUCE_LINUX
    // Without the sequencer device ALSA has neither ports to list nor room for new ones.
    return juce::File ("/dev/snd/seq").exists();
#else
    // Here true only means that creating a port is worth trying; the constructor still checks each
    // result for null.
    return true;
#endif
}

MidiDeviceManager::MidiDeviceManager()
{
    auto adapter = IAppAdapter::getInstance();

    if (adapter->wrapperType.load() == (int) juce::AudioProcessor::wrapperType_Standalone && canCreateVirtualPorts())
    {
        const auto title = adapter->getProductTitle();

        if (auto output = juce::MidiOutput::createNewDevice ("from " + title))
        {
            // The map takes ownership on the next line and leaves the local pointer null, so the
            // plain pointer has to be taken first.
            virtualOutput = output.get();
            openOutputs[virtualPortNumber].push_back (std::move (output));
        }

        if (auto input = juce::MidiInput::createNewDevice ("to " + title, this))
        {
            virtualInput = input.get();
            openInputs[virtualPortNumber].push_back (std::move (input));
        }
    }

    if (adapter->deviceManager != nullptr)
    {
        registeredWith = adapter->deviceManager;
        registeredWith->addChangeListener (this); // ignores a second registration
    }
}

MidiDeviceManager::~MidiDeviceManager()
{
    // Leave the device manager's listener list, or its next change message would reach a dead object.
    // The host clears the adapter's pointer when it deletes its device manager; only a live one is touched.
    if (registeredWith != nullptr)
    {
        if (auto adapter = IAppAdapter::getInstance(); adapter->deviceManager == registeredWith)
            registeredWith->removeChangeListener (this);
        registeredWith = nullptr;
    }

    // Must run while the ports are still open: saving replaces the stored entries with what the
    // maps hold, so after the clears below it would store empty lists.
    saveEnabledPorts();

    {
        const std::lock_guard<std::mutex> guard (listLock);
        availableInputs.clear();
        availableOutputs.clear();
    }

    // These point at devices the maps own, so they are reset before the devices go.
    virtualOutput = nullptr;
    virtualInput = nullptr;
    openOutputs.clear();
    openInputs.clear();

    {
        const std::lock_guard<std::mutex> guard (collectorLock);
        collectors.clear();
    }

    cancelPendingUpdate();
}

void MidiDeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceLists();
}

void MidiDeviceManager::handleAsyncUpdate()
{
    saveEnabledPorts();
}

void MidiDeviceManager::updateDeviceLists()
{
    // Ask the platform before taking the lock; the lists only swap under it. Without a sequencer there are
    // no MIDI devices to list, and asking would only print ALSA errors.
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    if (canCreateVirtualPorts())
    {
        inputs = juce::MidiInput::getAvailableDevices();
        outputs = juce::MidiOutput::getAvailableDevices();
    }

    const std::lock_guard<std::mutex> guard (listLock);
    // The previous lists move into the locals, which were declared before the guard and so are
    // freed after the lock is released.
    availableInputs.swapWith (inputs);
    availableOutputs.swapWith (outputs);
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceManager::getAvailableInputs() const
{
    const std::lock_guard<std::mutex> guard (listLock);
    return availableInputs;
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceManager::getAvailableOutputs() const
{
    const std::lock_guard<std::mutex> guard (listLock);
    return availableOutputs;
}

void MidiDeviceManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    int portNumber = virtualPortNumber;
    bool found = false;
    for (const auto& [number, inputs] : openInputs)
    {
        for (const auto& input : inputs)
            if (input.get() == source)
                found = true;

        if (found)
        {
            portNumber = number;
            break;
        }
    }

    // The source must be matched by pointer; a message from an unlisted input is dropped, as is
    // one from a negative port number.
    if (!found || portNumber < 0)
        return;

    const std::lock_guard<std::mutex> guard (collectorLock);
    // A port's first message inserts a null entry here, filled before the lock is released, so
    // getCollector() never finds a half-made one.
    auto& collector = collectors[portNumber];
    if (collector == nullptr)
    {
        collector = std::make_unique<juce::MidiMessageCollector>();
        // A collector needs a sample rate before it can take messages; until prepare() has run
        // this is 44100.
        collector->reset (sampleRate);
    }
    collector->addMessageToQueue (message);
}

void MidiDeviceManager::prepare (double newSampleRate)
{
    // Collectors created later start from this stored rate; existing ones are reset below, which
    // also discards their queued messages.
    sampleRate = (float) newSampleRate;

    const std::lock_guard<std::mutex> guard (collectorLock);
    for (auto& entry : collectors)
        entry.second->reset (newSampleRate);
}

// The lock covers only the lookup. The map keeps ownership, and since entries are removed only in
// the destructor, the pointer lasts as long as the manager.
juce::MidiMessageCollector* MidiDeviceManager::getCollector (int portNumber) const
{
    const std::lock_guard<std::mutex> guard (collectorLock);
    const auto it = collectors.find (portNumber);
    return it != collectors.end() ? it->second.get() : nullptr;
}

int MidiDeviceManager::getNumCollectors() const
{
    const std::lock_guard<std::mutex> guard (collectorLock);
    return (int) collectors.size();
}

template <typename Device>
void MidiDeviceManager::writePorts (juce::ValueTree list,
                                    const std::map<int, std::vector<std::unique_ptr<Device>>>& ports)
{
    // A missing settings child arrives as an invalid tree, and nothing is created for it. A valid
    // one shares its data with the settings, so changes to this by-value copy reach them.
    if (!list.isValid())
        return;

    for (int i = list.getNumChildren(); --i >= 0;)
        list.removeChild (i, nullptr);

    for (const auto& [number, devices] : ports)
    {
        if (number < 0)
            continue;

        for (const auto& device : devices)
        {
            // Each device gets its own entry: two devices on port 0 and one on port 2 give three
            // children, with port values 0, 0 and 2.
            juce::ValueTree port (portTag);
            port.setProperty (nameProperty, device->getName(), nullptr);
            port.setProperty (portProperty, number, nullptr);
            list.appendChild (port, nullptr);
        }
    }
}

void MidiDeviceManager::saveEnabledPorts()
{
    auto settings = SettingsFile::getInstance();
    auto root = settings->getTree();

    writePorts (root.getChildWithName (enabledOutputsTag), openOutputs);
    writePorts (root.getChildWithName (enabledInputsTag), openInputs);
}
} // namespace cmn
