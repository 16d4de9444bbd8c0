#include <benchmark/benchmark.h>

#include "core/Parameters.h"
#include "effects/InputOutputNodes.h"

#include <juce_events/juce_events.h>

// The per-block cost every node pays in processNode on top of its own processing: the on/off test, and the
// input metering (sum of squares, one log10 per channel, one detector step per sample) when it is on.
namespace
{
void nodeOverhead (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce; // the node's parameter tree runs a timer
    juce::ScopedNoDenormals noDenormals;

    const auto blockSize = (int) state.range (0);
    pdb::OutputProcessor node (nullptr);
    node.setInputMeteringEnabled (state.range (1) != 0);
    node.prepareNode (blockSize, 48000.0);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        node.processNode (block);
        benchmark::DoNotOptimize (node.getInputLevel (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The audio thread reads every float parameter through its modulated value once per block.
void modulatedValueOfSkewedParameter (benchmark::State& state)
{
    krm::ParamUtils::ParameterList list;
    krm::ParamUtils::addFreqHzParameter (list, "freq", "", 20.0f, 20000.0f, 2000.0f, 440.0f);
    auto& freq = dynamic_cast<krm::FloatParameter&> (*list[0]);
    freq.setModulationAmount (0.1);

    for (auto _ : state)
        benchmark::DoNotOptimize (freq.getModulatedValue());
}
} // namespace

BENCHMARK (nodeOverhead)->ArgNames ({"block", "metering"})->Args ({512, 0})->Args ({512, 1})->Args ({64, 1});
BENCHMARK (modulatedValueOfSkewedParameter);
