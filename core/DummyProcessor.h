/*
 * Fills in the overrides of juce::AudioProcessor with empty bodies or fixed answers, so that an
 * object can stand wherever JUCE demands a processor. It touches no audio and saves or restores
 * nothing itself, so whatever the attached tree holds must be read from the tree.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace krm
{
/** An inert processor: it lets a juce::AudioProcessorValueTreeState hold state that must never reach a host. */
class DummyProcessor : public juce::AudioProcessor
{
public:
    DummyProcessor() = default;

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // JUCE asks for at least one program even from a processor without any, because some hosts
    // cope badly with 0.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace krm
