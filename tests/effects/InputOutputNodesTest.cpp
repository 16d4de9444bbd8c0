/*
 * Checks the fixed input and output nodes at the two ends of the effect chain. A block goes
 * through the input node and then the output node, and must come out sample for sample as it went
 * in, while the output node remembers which buffer reached it last. The fixture connects and
 * prepares both nodes before each block test. Other tests pin the identities, the ports and the
 * saved state.
 */
#include <gtest/gtest.h>

#include "effects/InputOutputNodes.h"

namespace
{
void switchOff (pdb::EffectBase& node)
{
    node.getParameters().getParameter ("on_off")->setValueNotifyingHost (0.0f);
}

// Sample i of channel ch is (i - ch) / samples, so the channels differ: with 128 samples channel 0
// starts at 0 and channel 1 at -1/128. Swapped channels or a shift in time would show.
juce::AudioBuffer<float> makeRamp (int channels, int samples)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            block.setSample (ch, i, (float) (i - ch) / (float) samples);
    return block;
}

// Compares exactly, without tolerance. The sizes are checked first, so the loops never index past
// the end of b.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

TEST (FixedNodes, IdentityPortsAndParameters)
{
    juce::UndoManager undo;
    pdb::InputProcessor input (&undo);
    pdb::OutputProcessor output (&undo);

    EXPECT_EQ (input.getTypeUid(), "33B2FF10-84EF-4858-93A2-84F33E90DE3C");
    EXPECT_EQ (output.getTypeUid(), "647C342B-348E-4BD1-830C-424DE2A9F6E3");

    for (pdb::EffectBase* node : {(pdb::EffectBase*) &input, (pdb::EffectBase*) &output})
    {
        EXPECT_EQ (node->getCategory(), 6);
        EXPECT_TRUE (node->getName().isEmpty());
        ASSERT_EQ (node->getParameters().processor.getParameters().size(), 1);
        auto* onOff = dynamic_cast<juce::AudioParameterBool*> (node->getParameters().getParameter ("on_off"));
        ASSERT_NE (onOff, nullptr);
        EXPECT_EQ (onOff->getName (100), "On/Off");
        EXPECT_TRUE (onOff->get());
        EXPECT_EQ (node->getNumOutputPortResults(), 1);
    }

    EXPECT_EQ (input.getNumInputPorts(), 0);
    EXPECT_EQ (input.getNumOutputPorts(), 1);
    EXPECT_EQ (input.getPortName (0, false), "Audio Output");
    EXPECT_EQ (output.getNumInputPorts(), 1);
    EXPECT_EQ (output.getNumOutputPorts(), 0);
    EXPECT_EQ (output.getPortName (0, true), "Audio Input");
}

class FixedNodesBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connection is added on the input node alone, yet the output node must list it among
        // its connected inputs.
        input.addConnection ({&input, 0, &output, 0});
        input.prepareNode (128, 48000.0);
        output.prepareNode (128, 48000.0);
    }

    pdb::InputProcessor input{nullptr};
    pdb::OutputProcessor output{nullptr};
};

TEST_F (FixedNodesBlock, ABlockPassesUnchangedAndTheOutputRemembersIt)
{
    EXPECT_EQ (output.getConnectedInputs(), std::vector<int>{0});
    EXPECT_EQ (output.getInputPortBuffer (0).getNumSamples(), 128);
    EXPECT_EQ (output.getOutputPortResult (0), nullptr);

    auto block = makeRamp (2, 128);
    const auto original = block;

    input.processNode (block);
    output.processNode (block);

    EXPECT_TRUE (sameSamples (block, original));
    // Compares addresses: the output node keeps a pointer to the caller's buffer, not a copy, so
    // the result is usable only while that buffer lives.
    EXPECT_EQ (output.getOutputPortResult (0), &block);

    // Reached twice in one block: the last arrival counts.
    juce::AudioBuffer<float> other (2, 128);
    other.clear();
    output.processNode (other);
    EXPECT_EQ (output.getOutputPortResult (0), &other);
}

TEST_F (FixedNodesBlock, SwitchedOffNodesLeaveBlockAndResultAlone)
{
    switchOff (input);
    switchOff (output);

    auto block = makeRamp (2, 128);
    const auto original = block;
    input.processNode (block);
    output.processNode (block);

    EXPECT_TRUE (sameSamples (block, original));
    EXPECT_EQ (output.getOutputPortResult (0), nullptr);
}

TEST_F (FixedNodesBlock, PositionsAndOnOffRoundTripThroughTheirState)
{
    output.setPosition (300.0f, 40.0f);
    // Nodes start switched on, so finding the restored node off shows that the value came from the
    // XML.
    switchOff (output);
    auto xml = output.createStateXml();

    pdb::OutputProcessor restored (nullptr);
    restored.setStateFromXml (xml.get(), {}, true);

    EXPECT_EQ (restored.getPosition(), juce::Point<float> (300.0f, 40.0f));
    EXPECT_FALSE (restored.isOn());
}
} // namespace
