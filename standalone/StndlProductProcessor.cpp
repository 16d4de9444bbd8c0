#include "standalone/StndlPluginHolder.h"

// TEMPORARY: stands in for FuzzMarlinProcessor until it is in the tree; replace this file's body with
// `return std::make_unique<FuzzMarlinProcessor>();` then.
namespace
{
class PlaceholderEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        constrainer.setMinimumSize (800, 600);
        setConstrainer (&constrainer);
        setSize (1000, 700);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e2228));
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText ("Kestrum FuzzMarlin", getLocalBounds(), juce::Justification::centred);
    }

private:
    juce::ComponentBoundsConstrainer constrainer;
};

class PlaceholderProcessor : public juce::AudioProcessor
{
public:
    PlaceholderProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "Kestrum-FuzzMarlin"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new PlaceholderEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override { dest = state; }
    void setStateInformation (const void* data, int size) override { state = juce::MemoryBlock (data, (size_t) size); }

private:
    juce::MemoryBlock state{"placeholder", 11};
};
} // namespace

namespace cmn
{
std::unique_ptr<juce::AudioProcessor> createProductProcessor()
{
    return std::make_unique<PlaceholderProcessor>();
}
} // namespace cmn
