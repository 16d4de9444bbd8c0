/*
 * Hosts one audio processor behind the system's audio device and carries its state and the device
 * set-up from one run to the next. Device callbacks enter the holder and go straight on to the
 * player, which runs the processor while it has one. Start-up order matters: the processor comes
 * first because its bus layout decides which channels are opened, and it reaches the player only
 * after its state is restored. Shutdown saves the state while the processor still exists, detaches
 * it from the player and only then destroys it.
 */
#include "standalone/StndlPluginHolder.h"

#include "core/AppAdapter.h"
#include "core/FloatCompare.h"
#include "core/ProductInfo.h"
#include "core/RunningStandalone.h"

#include <algorithm>
#include <iostream>

namespace cmn
{
namespace
{
// Both keys name entries in users' saved settings; renaming one makes the next start ignore what
// was stored under the old name.
const juce::String audioSetupKey ("audioSetup");
const juce::String filterStateKey ("filterState");

void reportAudioDeviceProblem (const juce::String& message)
{
    std::cerr << ProductInfo::title << ": " << message << std::endl;
}

// Counts the channels of bus 0 in the given direction. A processor without such a bus, for example
// a synthesiser with no input, yields 0 instead of a null dereference.
int getMainBusChannels (const juce::AudioProcessor& processor, bool isInput)
{
    const auto* bus = processor.getBus (isInput, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}

juce::String describeDevice (juce::AudioIODevice& device)
{
    return device.getTypeName() + " device \"" + device.getName() + "\"";
}
} // namespace

//==============================================================================
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData, int numOutputChannels,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Before the device has started there is no size to split by: the block goes on whole rather than
    // never finishing.
    if (maximumSize <= 0)
    {
        inner.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                numOutputChannels, numSamples, context);
        return;
    }

    // The pointer arrays were sized when the device started; a block never carries more channels than
    // those, and the audio thread must not grow them.
    const auto numIns = juce::jmin (numInputChannels, (int) storedInputChannels.size());
    const auto numOuts = juce::jmin (numOutputChannels, (int) storedOutputChannels.size());

    // With a maximum of 512, a block of 1200 samples goes on as 512, 512 and 176, starting at
    // positions 0, 512 and 1024. A block of zero samples makes no inner call at all.
    for (int position = 0; position < numSamples;)
    {
        const auto length = juce::jmin (maximumSize, numSamples - position);

        for (int i = 0; i < numIns; ++i)
            storedInputChannels[(size_t) i] = inputChannelData[i] + position;

        for (int i = 0; i < numOuts; ++i)
            storedOutputChannels[(size_t) i] = outputChannelData[i] + position;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns, storedOutputChannels.data(),
                                                numOuts, length, context);
        position += length;
    }
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    maximumSize = device->getCurrentBufferSizeSamples();
    // One slot per active channel, not per channel the device has: with channels 0, 1 and 3
    // switched on, three bits are set and three pointers are stored.
    storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
StndlPluginHolder::StndlPluginHolder (juce::PropertySet* settingsToUse, ProcessorFactory makeProcessor)
    : settings (settingsToUse)
    , processorFactory (makeProcessor ? std::move (makeProcessor) : ProcessorFactory (createProductProcessor))
{
    createPlugin();

    const auto enableAudioInput = getMainBusChannels (*processor, true) > 0;

    // Registered before the device opens, so the player learns the real sample rate and block size
    // while it still has no processor.
    deviceManager.addAudioCallback (this);
    setupAudioDevices (enableAudioInput);
    reloadPluginState();
    // Comes last: the player prepares the processor for the running device here, and audio must
    // not pass through it before its saved state is applied.
    player.setProcessor (processor.get());

    IAppAdapter::getInstance()->deviceManager = &deviceManager;
}

StndlPluginHolder::~StndlPluginHolder()
{
    if (settings != nullptr && processor != nullptr)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        settings->setValue (filterStateKey, encodeState (state));
    }

    if (processor != nullptr)
        processor->suspendProcessing (true);

    // The player holds only a plain pointer, so it has to let go before the processor is
    // destroyed. Blocks that still arrive afterwards find a player without a processor.
    player.setProcessor (nullptr);
    processor.reset();

    if (settings != nullptr)
    {
        const auto state = deviceManager.createStateXml();
        // The XML may be null when no set-up was ever chosen; an empty value is then stored, and
        // the next start opens the default device.
        settings->setValue (audioSetupKey, state.get());
    }

    // Must happen before the members go: the player is declared after the device manager and so is
    // destroyed first, and a callback still registered would reach it.
    deviceManager.removeAudioCallback (this);

    auto adapter = IAppAdapter::getInstance();
    // Cleared only while it still points at this holder's manager, so one published later by
    // another holder stays in place.
    if (adapter->deviceManager == &deviceManager)
        adapter->deviceManager = nullptr;
}

void StndlPluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                          float* const* outputChannelData, int numOutputChannels,
                                                          int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}

void StndlPluginHolder::createPlugin()
{
    isRunningStandalone = true;

    // The processor's base constructor picks up this type, so it must be set before the factory
    // runs. It is reset straight afterwards so that processors created later are not marked as
    // stand-alone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto created = processorFactory();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // The factory must return a processor: the assertion acts in debug builds only, and the lines
    // below dereference the pointer unconditionally.
    jassert (created != nullptr);
    processor = std::move (created);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void StndlPluginHolder::setupAudioDevices (bool enableAudioInput)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
        savedState = settings->getXmlValue (audioSetupKey);

    const auto numInputs = getMainBusChannels (*processor, true);
    auto numOutputs = getMainBusChannels (*processor, false);
    // A MIDI effect may have no audio channels, yet the device callback is what drives the player,
    // so one output is requested to get a device running.
    if (numInputs == 0 && numOutputs == 0 && processor->isMidiEffect())
        numOutputs = 1;

    const auto inputsWanted = enableAudioInput ? numInputs : 0;

    // The framework would fall back to the default device by itself but would drop the reason; ask for
    // the saved set-up alone first so a refusal can be told before the fallback.
    auto error = deviceManager.initialise (inputsWanted, numOutputs, savedState.get(), false, {}, nullptr);
    // The framework restores a set-up only from XML with this tag and otherwise opens the default
    // device, so an error without it is no refusal of saved settings and is not retried.
    const auto hasSavedSetup = savedState != nullptr && savedState->hasTagName ("DEVICESETUP");

    if (error.isNotEmpty() && hasSavedSetup)
    {
        reportAudioDeviceProblem ("the saved audio device set-up was refused (" + error.replace ("\n", " ") +
                                  "); using the default device instead");
        const auto refusal = error;
        error = deviceManager.initialise (inputsWanted, numOutputs, nullptr, false, {}, nullptr);

        // Told where the device is chosen, too: a player does not read the error stream.
        deviceManager.setDeviceNotice (deviceManager.describeUnopenedSetup (*savedState, refusal));
    }
    else if (error.isEmpty() && hasSavedSetup && savedState->hasAttribute ("audioDeviceRate"))
    {
        // A device can open without error at another rate: saved 96000, running at 48000, gives a
        // message but no fallback. The rates are floating-point, hence the approximate comparison.
        const auto savedRate = savedState->getDoubleAttribute ("audioDeviceRate");
        if (auto* device = deviceManager.getCurrentAudioDevice();
            device != nullptr && !krm::approximatelyEqual (device->getCurrentSampleRate(), savedRate))
        {
            reportAudioDeviceProblem ("the saved sample rate of " + juce::String (savedRate) +
                                      " Hz is not offered by the " + describeDevice (*device) + "; running at " +
                                      juce::String (device->getCurrentSampleRate()) + " Hz");
        }
    }

    // Reached with an error either when the first attempt had no saved set-up or when the default
    // device failed as well. The holder carries on without a device.
    if (error.isNotEmpty())
        reportAudioDeviceProblem ("no audio device could be opened (" + error.replace ("\n", " ") + ")");
}

void StndlPluginHolder::reloadPluginState()
{
    if (settings == nullptr)
        return;

    const auto state = decodeState (settings->getValue (filterStateKey));
    // An absent or undecodable entry gives an empty block, and the processor then keeps the state
    // it was built with.
    if (state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int) state.getSize());
}

juce::String StndlPluginHolder::encodeState (const juce::MemoryBlock& state)
{
    // MemoryBlock's own toBase64Encoding writes a different format; encoding and decoding have to
    // change together, or states already stored become unreadable.
    return juce::Base64::toBase64 (state.getData(), state.getSize());
}

juce::MemoryBlock StndlPluginHolder::decodeState (const juce::String& text)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, text);
    return out.getMemoryBlock();
}
} // namespace cmn
