#include <benchmark/benchmark.h>

#include "chain/EffectsChain.h"
#include "effects/CleanGain.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

namespace
{
/** Input -> N clean gain stages in series -> Output, prepared at 48 kHz for 512-sample blocks. */
struct GainGraph
{
    GainGraph (int stages, bool stagesOn)
    {
        chain.prepareToPlay (48000.0, blockSize);

        pdb::EffectBase* previous = &chain.getInputNode();
        for (int i = 0; i < stages; ++i)
        {
            std::unique_ptr<pdb::EffectBase> node = std::make_unique<pdb::CleanGain> (nullptr);
            node->getParameters().getParameter ("on_off")->setValueNotifyingHost (stagesOn ? 1.0f : 0.0f);
            auto* raw = node.get();
            chain.addEffect (node);
            chain.addConnection ({previous, 0, raw, 0});
            previous = raw;
        }
        chain.addConnection ({previous, 0, &chain.getOutputNode(), 0});

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, 0.25f * std::sin (0.01f * (float) i + (float) ch));
    }

    static constexpr int blockSize = 512;
    juce::ScopedJuceInitialiser_GUI juce;
    pdb::EffectsChain chain{nullptr};
    juce::AudioBuffer<float> input{2, blockSize};
    juce::AudioBuffer<float> host{2, blockSize};
    juce::MidiBuffer midi;
};

void runBlocks (benchmark::State& state, bool stagesOn)
{
    GainGraph graph ((int) state.range (0), stagesOn);

    for (auto _ : state)
    {
        graph.host.makeCopyOf (graph.input, true);
        graph.chain.processBlock (graph.host, graph.midi);
        benchmark::DoNotOptimize (graph.host.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * GainGraph::blockSize);
}
} // namespace

// One stereo 512-sample block through the chain with N clean gain stages in series: the block step's
// copies, the traversal and N gain stages. items/s is samples per second.
static void BM_ChainBlockThroughCleanGains (benchmark::State& state)
{
    runBlocks (state, true);
}
BENCHMARK (BM_ChainBlockThroughCleanGains)->Arg (1)->Arg (4)->Arg (16);

// The same graph with every stage switched off: what remains is the traversal itself (node visits, on/off
// checks) plus the block step's fixed copies.
static void BM_ChainTraversalOnly (benchmark::State& state)
{
    runBlocks (state, false);
}
BENCHMARK (BM_ChainTraversalOnly)->Arg (1)->Arg (4)->Arg (16);
