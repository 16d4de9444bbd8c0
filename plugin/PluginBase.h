/*
 * Supplies default answers to the host's calls on an audio processor, which a derived class can
 * override one by one. Audio goes from processBlock to the derived processAudioBlock, saved state
 * passes through the parameter tree as XML in binary form, and program calls go through
 * programAdapter to the presets. The preset manager starts out empty, and the derived class has to
 * fill it.
 */
#pragma once

#include "core/Identifiers.h"
#include "core/ProductInfo.h"
#include "presets/ProductPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace krm
{
/** The toolbox's processor base: the parameter tree, the preset manager and the host program list.
    The undo manager lives in the derived processor; only its address is stored here. */
template <typename Derived>
class PluginBase : public juce::AudioProcessor
{
public:
    PluginBase (const BusesProperties& buses, juce::UndoManager* undoManager,
                juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : juce::AudioProcessor (buses)
        , parameters (*this, undoManager, PresetIds::parameters, std::move (layout))
        , programAdapter (std::make_unique<ProgramAdapter::PresetsProgramAdapter> (presetManager))
    {
    }

    // Null until the derived class has set presetManager.
    virtual PresetManager* getPresetManager() { return presetManager.get(); }

    /** The block work of a processor that keeps this base's processBlock. */
    virtual void processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    virtual juce::String getWrapperTypeName() const
    {
        // Indexed by wrapperType, so the order must match JUCE's enum: wrapperType_AAX is 5 and
        // gives "AAX". A value outside the table gives an empty string.
        static const char* const names[] = {"Undefined", "VST",        "VST3",  "AU", "AUv3",
                                            "AAX",       "Standalone", "Unity", "LV2"};
        const auto type = (int) wrapperType;
        return type >= 0 && type < (int) std::size (names) ? juce::String (names[type]) : juce::String();
    }

    //==============================================================================
    const juce::String getName() const override { return cmn::ProductInfo::title; }
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override
    {
        // Only records the rate and block size, which getSampleRate() and getBlockSize() then
        // report; an override that skips this base method must record them itself.
        setRateAndBufferSizeDetails (newSampleRate, maximumBlockSize);
    }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Lives until the end of the call, so the derived block work runs with denormals flushed
        // to zero.
        const juce::ScopedNoDenormals noDenormals;
        processAudioBlock (buffer, midi);
    }
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Input and output must have the same layout: mono to mono and stereo to stereo pass, mono
        // to stereo does not.
        const auto out = layouts.getMainOutputChannelSet();
        return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) &&
               layouts.getMainInputChannelSet() == out;
    }

    int getNumPrograms() override { return programAdapter->getNumPrograms(); }
    int getCurrentProgram() override { return programAdapter->getCurrentProgram(); }
    void setCurrentProgram (int index) override { programAdapter->setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return programAdapter->getProgramName (index); }
    void changeProgramName (int index, const juce::String& name) override
    {
        programAdapter->changeProgramName (index, name);
    }

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        // copyState() first brings pending parameter values into the tree, so the saved copy is up
        // to date. If no XML results, destination is left as it was.
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destination);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        // Data that does not decode, or whose root tag differs from the parameter tree's type,
        // leaves the current values untouched.
        if (auto xml = getXmlFromBinary (data, sizeInBytes))
            if (xml->hasTagName (parameters.state.getType()))
                parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<PresetManager> presetManager;
    // Declared after presetManager, so it is built after that pointer exists and destroyed before
    // it. The adapter is handed the pointer while it is still empty.
    std::unique_ptr<ProgramAdapter::PresetsProgramAdapter> programAdapter;
};
} // namespace krm
