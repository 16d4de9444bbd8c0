#include <benchmark/benchmark.h>

#include "chain/EffectRegistry.h"
#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "effects/CleanGain.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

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

namespace
{
/** Half a second of stereo audio at 48 kHz in 512-sample blocks through whatever graph the chain holds. */
void runHalfSecond (benchmark::State& state, pdb::EffectsChain& chain)
{
    constexpr int blockSize = 512;
    constexpr int blocks = 24000 / blockSize + 1;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, blockSize);
            chain.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

    state.SetItemsProcessed (state.iterations() * blocks * blockSize);
}

void addSavedEffect (juce::XmlElement& root, const juce::String& uid, int inst, std::initializer_list<int> targets)
{
    auto* effect = root.createNewChildElement ("effect");
    effect->setAttribute ("uid", uid);
    effect->setAttribute ("inst", inst);
    auto* port = effect->createNewChildElement ("port_0");
    int j = 0;
    for (const auto target : targets)
    {
        port->setAttribute ("connection_" + juce::String (j), target);
        port->setAttribute ("connection_end_" + juce::String (j++), 0);
    }
}
} // namespace

// A saved chain of 20 clean gains with every connection written twice: the loader keeps each once and the
// block runs each stage once. Time per half second of audio.
static void BM_GraphDoubledEdgeChain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    pdb::EffectsChain chain{nullptr};
    chain.prepareToPlay (48000.0, 512);

    constexpr int length = 20;
    juce::XmlElement root ("effect_chain");
    for (int i = 0; i < length; ++i)
    {
        const auto next = i + 1 < length ? i + 1 : -1;
        addSavedEffect (root, pdb::EffectUids::cleanGain, i, {next, next});
    }
    addSavedEffect (root, pdb::EffectUids::inputNode, -1, {0, 0});
    if (!chain.getStateHelper().loadChainState (nullptr, root, {1, 0, 0}, false).wasOk())
        state.SkipWithError ("the doubled chain did not load");

    runHalfSecond (state, chain);
}
BENCHMARK (BM_GraphDoubledEdgeChain)->Unit (benchmark::kMillisecond);

// 32 clean gains where stage i feeds i + 1 and i + 2: the number of paths grows like the Fibonacci numbers,
// the work per block only with the stages. Time per half second of audio.
static void BM_GraphLattice32 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    pdb::EffectsChain chain{nullptr};
    chain.prepareToPlay (48000.0, 512);

    std::vector<pdb::EffectBase*> stages;
    for (int i = 0; i < 32; ++i)
    {
        std::unique_ptr<pdb::EffectBase> node = std::make_unique<pdb::CleanGain> (nullptr);
        stages.push_back (node.get());
        chain.addEffect (node);
    }
    chain.addConnection ({&chain.getInputNode(), 0, stages[0], 0});
    for (size_t i = 0; i < stages.size(); ++i)
        for (const auto step : {1u, 2u})
            if (i + step < stages.size())
                chain.addConnection ({stages[i], 0, stages[i + step], 0});
    chain.addConnection ({stages.back(), 0, &chain.getOutputNode(), 0});

    runHalfSecond (state, chain);
}
BENCHMARK (BM_GraphLattice32)->Unit (benchmark::kMillisecond);
