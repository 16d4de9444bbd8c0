#include "dialogs/AudioSettingsPages.h"

#include "core/AppAdapter.h"
#include "core/SettingsFile.h"
#include "look/IconGlyphs.h"
#include "theme/ThemeColours.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace cmn
{
namespace
{
// The texts of a device's rates or sizes: those among the allowed ones unless every one is to be shown, and all
// of them when none is allowed (the list is never left empty).
juce::StringArray filterChoices (const juce::StringArray& all, const juce::StringArray& allowed, bool showAll)
{
    if (showAll)
        return all;

    juce::StringArray kept;
    for (const auto& text : all)
        if (allowed.contains (text))
            kept.add (text);

    return kept.isEmpty() ? all : kept;
}
} // namespace

//==============================================================================
DeviceManagerLevelMeter::DeviceManagerLevelMeter (juce::AudioDeviceManager& manager, bool input)
{
    if (auto* metered = dynamic_cast<MeteredDeviceManager*> (&manager))
        channelLevels = input ? metered->getInputChannelLevels() : metered->getOutputChannelLevels();
    else
        levelSource = input ? manager.getInputLevelGetter() : manager.getOutputLevelGetter();

    setInterceptsMouseClicks (false, false);
    startTimer (66);
}

DeviceManagerLevelMeter::~DeviceManagerLevelMeter()
{
    stopTimer();
}

void DeviceManagerLevelMeter::timerCallback()
{
    if (!isShowing())
    {
        shownLevel = 0.0f;
        return;
    }

    const auto level = channelLevels != nullptr ? channelLevels->getLouderLevel()
                       : levelSource != nullptr ? (float) levelSource->getCurrentLevel()
                                                : 0.0f;
    if (std::abs (shownLevel - level) > 0.002f || (level == 0.0f && shownLevel != 0.0f))
    {
        shownLevel = level;
        repaint();
    }
}

void DeviceManagerLevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = bounds.getHeight() * 0.5f;

    g.setColour (findColour (juce::TextButton::buttonColourId));
    g.fillRoundedRectangle (bounds, corner);

    // The cube root spreads quiet signals over more of the bar.
    const auto barWidth = shownLevel > 0.0f ? bounds.getWidth() * std::exp (std::log (shownLevel) / 3.0f) : 0.0f;
    if (barWidth > 0.0f)
    {
        g.setColour (findColour (levelMeterActive));
        g.fillRoundedRectangle (0.0f, 0.0f, barWidth, bounds.getHeight(), corner);
    }
}

//==============================================================================
StandaloneAudioSettingsPanel::StandaloneAudioSettingsPanel (juce::AudioDeviceManager& manager)
    : inputMeter (manager, true)
    , outputMeter (manager, false)
    , deviceManager (manager)
{
    allowedBufferSizes = {"16", "32", "64", "128", "256", "512", "1024", "2048"};
    allowedSampleRates = {"44100", "48000", "88200", "96000", "176400", "192000"};

    setInterceptsMouseClicks (false, true);
    deviceManager.addChangeListener (this);
    addAndMakeVisible (propertiesPanel);

    deviceManager.getAudioDeviceSetup (deviceSetup);
    updateDevices();

    // A channel after the ninth in use: that list starts unfolded.
    showAllInputChannels = deviceSetup.inputChannels.getHighestBit() >= channelsShownFolded;
    showAllOutputChannels = deviceSetup.outputChannels.getHighestBit() >= channelsShownFolded;

    // Binding the value tells the page, which rebuilds with the flags above.
    showAllRatesValue.addListener (this);
    showAllRatesValue.referTo (
        SettingsFile::getInstance()->getTree().getPropertyAsValue ("show_all_audio_device_rates", nullptr, true));
}

StandaloneAudioSettingsPanel::~StandaloneAudioSettingsPanel()
{
    deviceManager.removeChangeListener (this);
    showAllRatesValue.removeListener (this);
}

void StandaloneAudioSettingsPanel::valueChanged (juce::Value& v)
{
    if (v.refersToSameSourceAs (showAllRatesValue))
        updateDevices();
}

void StandaloneAudioSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDevices();
}

void StandaloneAudioSettingsPanel::rescanDevices (juce::AudioIODeviceType* type)
{
    if (type != nullptr)
        type->scanForDevices();
}

void StandaloneAudioSettingsPanel::applyDeviceSetup()
{
    // No device runs: the one chosen may have come (back) since the type last looked (a JACK server started).
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        rescanDevices (deviceManager.getCurrentDeviceTypeObject());

    auto error = deviceManager.setAudioDeviceSetup (deviceSetup, true);
    if (error.isEmpty())
        error = findProblemOfOpenDevice();

    const auto shownBefore = getDeviceProblem();
    refusal = error;
    if (error.isNotEmpty())
        std::cerr << error.toStdString() << std::endl;

    // A set-up equal to the current one sends no change message; the page shows the news all the same. Not at
    // once: the row whose choice led here is still running its callback.
    if (getDeviceProblem() != shownBefore)
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<StandaloneAudioSettingsPanel> (this)]
            {
                if (safe != nullptr)
                    safe->updateDevices();
            });
}

void StandaloneAudioSettingsPanel::chooseDevice (bool input, const juce::String& choice)
{
    (input ? deviceSetup.inputDeviceName : deviceSetup.outputDeviceName) = choice;

    // Chosen while the other direction names no device: the same device that way too where the type has one of
    // that name (a JACK server's "system" both plays and records), so that the device opens whole.
    auto& other = input ? deviceSetup.outputDeviceName : deviceSetup.inputDeviceName;
    if (auto* type = deviceManager.getCurrentDeviceTypeObject();
        other.isEmpty() && type != nullptr && type->getDeviceNames (!input).contains (choice))
        other = choice;

    applyDeviceSetup();
}

juce::String StandaloneAudioSettingsPanel::findProblemOfOpenDevice() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || deviceSetup.outputDeviceName.isEmpty() || !device->getOutputChannelNames().isEmpty())
        return {};
    return "The output device \"" + deviceSetup.outputDeviceName +
           "\" opened without any output channel; it may no longer be there.";
}

juce::String StandaloneAudioSettingsPanel::getDeviceProblem() const
{
    if (refusal.isNotEmpty())
        return refusal;
    if (auto* metered = dynamic_cast<const MeteredDeviceManager*> (&deviceManager);
        metered != nullptr && metered->getDeviceNotice().isNotEmpty())
        return metered->getDeviceNotice();
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return "No audio device is open.";
    return findProblemOfOpenDevice();
}

void StandaloneAudioSettingsPanel::resized()
{
    propertiesPanel.setBounds (getLocalBounds());

    const auto contentWidth = propertiesPanel.contentWidth;
    const auto x = contentWidth + (propertiesPanel.getWidth() - contentWidth) / 2 - 60;

    if (inputDeviceRow != nullptr)
        inputMeter.setBounds (x, 12, 60, 6);
    if (outputDeviceRow != nullptr)
        outputMeter.setBounds (x, 12, 60, 6);
}

void StandaloneAudioSettingsPanel::addChannelRows (juce::Array<PropertiesPanelProperty*>& rows, bool input)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    const auto names = input ? device->getInputChannelNames() : device->getOutputChannelNames();
    auto& showAll = input ? showAllInputChannels : showAllOutputChannels;
    const juce::String direction (input ? "input" : "output");

    for (int i = 0; i < names.size(); ++i)
    {
        if (!showAll && i >= channelsShownFolded)
        {
            rows.add (new PropertiesPanel::ActionComponent (
                [this, input]
                {
                    (input ? showAllInputChannels : showAllOutputChannels) = true;
                    updateDevices();
                },
                IconGlyphs::showMore, "Show more " + direction + " channels", false, false));
            return;
        }

        auto name = names[i];
        if (name.length() == 1)
            name = (input ? "Input " : "Output ") + name;

        const auto& bits = input ? deviceSetup.inputChannels : deviceSetup.outputChannels;
        rows.add (new ChannelToggleProperty (name, bits[i],
                                             [this, i, input] (bool enabled)
                                             {
                                                 if (input)
                                                 {
                                                     deviceSetup.useDefaultInputChannels = false;
                                                     deviceSetup.inputChannels.setBit (i, enabled);
                                                 }
                                                 else
                                                 {
                                                     deviceSetup.useDefaultOutputChannels = false;
                                                     deviceSetup.outputChannels.setBit (i, enabled);
                                                 }
                                                 applyDeviceSetup();
                                             }));
    }

    if (names.size() >= channelsShownFolded && showAll)
        rows.add (new PropertiesPanel::ActionComponent (
            [this, input]
            {
                (input ? showAllInputChannels : showAllOutputChannels) = false;
                updateDevices();
            },
            IconGlyphs::showFewer, "Show fewer " + direction + " channels", false, false));
}

void StandaloneAudioSettingsPanel::updateDevices()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    const auto scrollY = propertiesPanel.getViewport().getViewPositionY();
    propertiesPanel.clear();

    juce::AudioIODeviceType* currentType = nullptr;
    for (auto* type : types)
        if (type->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            currentType = type;
    if (currentType == nullptr && !types.isEmpty())
        currentType = types.getFirst();

    juce::Array<PropertiesPanelProperty*> configuration;

    if (types.size() > 1)
    {
        juce::StringArray typeNames;
        for (auto* type : types)
            typeNames.add (type->getTypeName());

        configuration.add (new CallbackComboProperty ("Device Type", typeNames, currentType->getTypeName(),
                                                      [this] (juce::String choice)
                                                      {
                                                          // Its devices as they are now, not as they were when
                                                          // the application started.
                                                          for (auto* type : deviceManager.getAvailableDeviceTypes())
                                                              if (type->getTypeName() == choice)
                                                                  rescanDevices (type);

                                                          deviceManager.setCurrentAudioDeviceType (choice, true);
                                                          // The new type opened its own devices: the page takes
                                                          // them over instead of applying the previous type's
                                                          // device names, which would close the device.
                                                          deviceManager.getAudioDeviceSetup (deviceSetup);
                                                          applyDeviceSetup();
                                                          updateDevices();
                                                      }));
    }

    // Where the device's rows would be: why there are none (or why the output has no channel rows).
    if (const auto problem = getDeviceProblem(); problem.isNotEmpty())
        configuration.add (new NoticeProperty (problem));

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto showAll = (bool) showAllRatesValue.getValue();

        juce::StringArray rateTexts;
        const auto rates = device->getAvailableSampleRates();
        for (auto rate : rates)
            rateTexts.add (juce::String (rate));

        if (!rates.isEmpty() && !rates.contains (deviceSetup.sampleRate))
            deviceSetup.sampleRate = rates.getFirst();

        juce::StringArray sizeTexts;
        for (auto size : device->getAvailableBufferSizes())
            sizeTexts.add (juce::String (size));

        // The size the device runs, which its server may have changed since it was chosen.
        if (const auto running = device->getCurrentBufferSizeSamples(); running > 0)
            deviceSetup.bufferSize = running;

        configuration.add (new CallbackComboProperty ("Sample rate",
                                                      filterChoices (rateTexts, allowedSampleRates, showAll),
                                                      juce::String (deviceSetup.sampleRate),
                                                      [this] (juce::String choice)
                                                      {
                                                          deviceSetup.sampleRate = (double) choice.getFloatValue();
                                                          applyDeviceSetup();
                                                      }));

        configuration.add (new CallbackComboProperty ("Buffer size",
                                                      filterChoices (sizeTexts, allowedBufferSizes, showAll),
                                                      juce::String (deviceSetup.bufferSize),
                                                      [this] (juce::String choice)
                                                      {
                                                          deviceSetup.bufferSize = std::atoi (choice.toRawUTF8());
                                                          applyDeviceSetup();
                                                      }));
    }

    if (!configuration.isEmpty())
        propertiesPanel.addSection ("Device Configuration", configuration);

    // Without a running device the rows choose nothing and show the set-up's devices dimmed in their place: the
    // device is not playing, and choosing it again (once its server is back, say) opens it.
    const auto running = deviceManager.getCurrentAudioDevice() != nullptr;
    const auto chosen = [running] (const juce::String& name) { return running ? name : juce::String(); };

    // Without any device type there are no devices to list; the two device rows stay, empty.
    juce::Array<PropertiesPanelProperty*> outputs;
    auto* outputRow = new CallbackComboPropertyWithTestButton (
        "Output Device", currentType != nullptr ? currentType->getDeviceNames (false) : juce::StringArray(),
        chosen (deviceSetup.outputDeviceName), [this] (juce::String choice) { chooseDevice (false, choice); },
        deviceManager);
    outputs.add (outputRow);
    outputDeviceRow = outputRow;

    juce::Array<PropertiesPanelProperty*> inputs;
    auto* inputRow = new CallbackComboProperty (
        "Input Device", currentType != nullptr ? currentType->getDeviceNames (true) : juce::StringArray(),
        chosen (deviceSetup.inputDeviceName), [this] (juce::String choice) { chooseDevice (true, choice); });
    inputs.add (inputRow);
    inputDeviceRow = inputRow;

    for (auto* row : {static_cast<CallbackComboProperty*> (outputRow), inputRow})
    {
        // The lists are read again whenever they open, so a device that came since is there to choose.
        const auto input = row == inputRow;
        if (!running)
            row->comboBox.setTextWhenNothingSelected (input ? deviceSetup.inputDeviceName
                                                            : deviceSetup.outputDeviceName);
        row->refreshItems = [this, input]
        {
            auto* type = deviceManager.getCurrentDeviceTypeObject();
            rescanDevices (type);
            return type != nullptr ? type->getDeviceNames (input) : juce::StringArray();
        };
    }

    addChannelRows (inputs, true);
    addChannelRows (outputs, false);

    propertiesPanel.addSection ("Audio Output", outputs);
    propertiesPanel.addSection ("Audio Input", inputs);

    if (auto* section = propertiesPanel.findSection ("Audio Output"))
    {
        outputMeter.setVisible (true);
        section->addAndMakeVisible (outputMeter);
    }
    if (auto* section = propertiesPanel.findSection ("Audio Input"))
    {
        inputMeter.setVisible (true);
        section->addAndMakeVisible (inputMeter);
    }

    propertiesPanel.getViewport().setViewPosition (0, scrollY);
}

//==============================================================================
DAWAudioSettingsPanel::DAWAudioSettingsPanel (juce::AudioProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, true);

    tailLengthValue.referTo (IAppAdapter::getInstance()->tailLengthValue);

    latencyValue.addListener (this);
    latencyValue = processor.getLatencySamples();

    latencyRow = new PropertiesPanel::EditableComponent<int> ("Latency (samples)", latencyValue);
    tailLengthRow = new PropertiesPanel::EditableComponent<float> ("Tail length (seconds)", tailLengthValue);
    propertiesPanel.addSection ("Audio", {latencyRow, tailLengthRow});
    addAndMakeVisible (propertiesPanel);

    latencyRow->numberLabel.minimum = minimumLatency;
    latencyRow->numberLabel.hasMinimum = true;
}

DAWAudioSettingsPanel::~DAWAudioSettingsPanel()
{
    latencyValue.removeListener (this);
}

void DAWAudioSettingsPanel::valueChanged (juce::Value& v)
{
    if (!v.refersToSameSourceAs (latencyValue))
        return;

    // The row keeps the latency at 64 samples or more; a copy of it in the search results has no limits, so the
    // page holds the rule for every way the value can be written.
    const auto latency = (int) latencyValue.getValue();
    if (latency == processor.getLatencySamples())
        return;

    if (latency < minimumLatency)
    {
        latencyValue = minimumLatency;
        return;
    }

    processor.setLatencySamples (latency);
}

void DAWAudioSettingsPanel::resized()
{
    propertiesPanel.setBounds (getLocalBounds());
}
} // namespace cmn
