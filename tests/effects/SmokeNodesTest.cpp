/*
 * A quick check that a block passes through the input and output nodes unchanged and that a
 * frequency parameter prints its value in hertz.
 */
#include <gtest/gtest.h>

#include "core/Identifiers.h"
#include "core/Parameters.h"
#include "effects/InputOutputNodes.h"

TEST (FoundationSmoke, NodesAndParametersWork)
{
    pdb::InputProcessor input (nullptr);
    pdb::OutputProcessor output (nullptr);
    input.addConnection ({ &input, 0, &output, 0 });
    input.prepareNode (64, 48000.0);
    output.prepareNode (64, 48000.0);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 3, 0.5f);
    input.processNode (block);
    output.processNode (block);
    EXPECT_EQ (output.getOutputPortResult (0), &block);
    EXPECT_EQ (block.getSample (0, 3), 0.5f);

    krm::ParamUtils::ParameterList list;
    krm::ParamUtils::addFreqHzParameter (list, cmn::ParamIds::dryWet, "", 20.0f, 20000.0f, 2000.0f, 1000.0f);
    // The value goes to the normalised range and back to text, so both conversions are checked.
    // The length argument of 3 does not shorten the text.
    EXPECT_EQ (list[0]->getText (list[0]->convertTo0to1 (440.0f), 3), "440.00 Hz");
}
