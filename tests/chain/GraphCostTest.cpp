/*
 * Builds effect graphs inside a pdb::EffectsChain, either through addEffect() and addConnection()
 * or from saved XML through the state helper, and checks both the signal that comes out and the
 * work done for it. CountingNode adds one per process() call, so a node reached over several paths
 * reveals whether it ran more than once. The fixture prepares the chain before a test adds
 * anything, and runBlock() sends one constant stereo block through it. Step counts from
 * getSchedule() include the input and output nodes, so they are two above the number of effects.
 */
#include <gtest/gtest.h>

#include "chain/EffectRegistry.h"
#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "support/JuceTestEnvironment.h"

#include <memory>
#include <vector>

// What a block costs is what the graph holds: every node once, whatever the number of paths to it, and a saved
// chain only as large as the product could ever need.
namespace
{
/** Multiplies by a gain and counts how often it runs. */
class CountingNode : public pdb::EffectBase
{
public:
    explicit CountingNode (float g)
        : EffectBase ({}, makeLayout(), nullptr)
        , gain (g)
    {
    }

    // Static because the constructor calls it for the base class argument, before this object's
    // own members exist.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"on_off", 1}, "On/Off", true));
        return layout;
    }

    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return "TEST-COUNT"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        // Counts add up over blocks and are not reset, so after block k a node that runs once per
        // block reads k.
        ++runs;
        buffer.applyGain (gain);
    }

    float gain;
    int runs = 0;
};

struct GraphCost : ::testing::Test
{
    static constexpr int blockSize = 64;

    GraphCost() { chain.prepareToPlay (48000.0, blockSize); }

    // The chain is handed the unique_ptr itself, so the raw pointer is taken first. The caller
    // gets a non-owning pointer, valid only while the chain keeps the node.
    CountingNode* add (float gain = 1.0f)
    {
        std::unique_ptr<pdb::EffectBase> node = std::make_unique<CountingNode> (gain);
        auto* raw = static_cast<CountingNode*> (node.get());
        chain.addEffect (node);
        return raw;
    }

    // Joins port 0 to port 0. False means that the chain refused the connection.
    bool connect (pdb::EffectBase* from, pdb::EffectBase* to) { return chain.addConnection ({from, 0, to, 0}); }

    float runBlock (float value = 0.25f)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, blockSize);
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        // The last sample is the furthest point of any gain ramp inside the block.
        return buffer.getSample (0, blockSize - 1);
    }

    // Declared before the chain, which is given its address: members are destroyed in reverse
    // order, so the chain goes first.
    juce::UndoManager undoManager;
    pdb::EffectsChain chain{&undoManager};
};

// The new element belongs to root, so the returned reference is valid only as long as root is.
juce::XmlElement& addSavedEffect (juce::XmlElement& root, const juce::String& uid, int inst)
{
    auto* effect = root.createNewChildElement ("effect");
    effect->setAttribute ("uid", uid);
    effect->setAttribute ("inst", inst);
    return *effect;
}

// Each target is the "inst" number of a saved effect, or -1 for the output node. The pair
// connection_j and connection_end_j describes one edge, ending at input 0 of its target.
void addSavedPort (juce::XmlElement& effect, std::vector<int> targets)
{
    auto* port = effect.createNewChildElement ("port_0");
    for (size_t j = 0; j < targets.size(); ++j)
    {
        port->setAttribute ("connection_" + juce::String ((int) j), targets[j]);
        port->setAttribute ("connection_end_" + juce::String ((int) j), 0);
    }
}
} // namespace

TEST_F (GraphCost, TwoPathsIntoOneInputAreSummedAndEachNodeRunsOnce)
{
    auto* a = add (2.0f);
    auto* b = add (3.0f);
    ASSERT_TRUE (connect (&chain.getInputNode(), a));
    ASSERT_TRUE (connect (&chain.getInputNode(), b));
    ASSERT_TRUE (connect (a, &chain.getOutputNode()));
    ASSERT_TRUE (connect (b, &chain.getOutputNode()));

    // The two branches give 0.5 and 0.75, which add up to 1.25.
    EXPECT_FLOAT_EQ (runBlock (0.25f), 0.25f * 2.0f + 0.25f * 3.0f);
    EXPECT_EQ (a->runs, 1);
    EXPECT_EQ (b->runs, 1);
}

// A legal graph whose number of paths grows like the Fibonacci numbers: node i feeds i + 1 and i + 2.
TEST_F (GraphCost, ALatticeOf32NodesRunsEachNodeOncePerBlock)
{
    std::vector<CountingNode*> lattice;
    // A gain of 0.5 makes each node from the third on the average of its two sources, so the level
    // settles near 0.083 for an input of 0.25. About 2.18 million paths lead to the last node, and
    // with unit gain the output would grow by that factor.
    for (int i = 0; i < 32; ++i)
        lattice.push_back (add (0.5f));

    ASSERT_TRUE (connect (&chain.getInputNode(), lattice[0]));
    for (size_t i = 0; i < lattice.size(); ++i)
    {
        if (i + 1 < lattice.size())
        {
            ASSERT_TRUE (connect (lattice[i], lattice[i + 1]));
        }
        // The node before the last has only the edge to its neighbour, and the last has neither;
        // it feeds the output node instead.
        if (i + 2 < lattice.size())
        {
            ASSERT_TRUE (connect (lattice[i], lattice[i + 2]));
        }
    }
    ASSERT_TRUE (connect (lattice.back(), &chain.getOutputNode()));
    EXPECT_EQ (chain.getSchedule()->getNumSteps(), 34);

    for (int block = 1; block <= 3; ++block)
    {
        const auto out = runBlock();
        EXPECT_TRUE (std::isfinite (out));
        EXPECT_GT (out, 0.0f);
        for (auto* node : lattice)
            ASSERT_EQ (node->runs, block);
    }
}

TEST_F (GraphCost, TheSameConnectionTwiceIsRefused)
{
    auto* a = add();
    ASSERT_TRUE (connect (&chain.getInputNode(), a));
    EXPECT_FALSE (connect (&chain.getInputNode(), a));
    EXPECT_TRUE (connect (a, &chain.getOutputNode()));
    EXPECT_FALSE (connect (a, &chain.getOutputNode()));
    // The refused call must not leave a second entry behind, even one that the schedule would
    // ignore.
    EXPECT_EQ (a->getConnections (0).size(), 1u);

    runBlock();
    EXPECT_EQ (a->runs, 1);
}

TEST_F (GraphCost, ASavedChainWithEveryEdgeDoubledLoadsEachEdgeOnce)
{
    constexpr int length = 20;
    juce::XmlElement root ("effect_chain");
    for (int i = 0; i < length; ++i)
    {
        // The last effect has no successor, so its two edges both point to the output node.
        const auto next = i + 1 < length ? i + 1 : -1;
        addSavedPort (addSavedEffect (root, pdb::EffectUids::cleanGain, i), {next, next});
    }
    // The input node is saved with inst -1. As a target the same number means the output node.
    addSavedPort (addSavedEffect (root, pdb::EffectUids::inputNode, -1), {0, 0});

    ASSERT_TRUE (chain.getStateHelper().loadChainState (nullptr, root, {1, 0, 0}, false).wasOk());
    ASSERT_EQ (chain.getNodes().size(), length);
    EXPECT_EQ (chain.getInputNode().getConnections (0).size(), 1u);
    for (auto* node : chain.getNodes())
        EXPECT_EQ (node->getConnections (0).size(), 1u);

    // Every node once: the twenty effects and the two end points.
    EXPECT_EQ (chain.getSchedule()->getNumSteps(), length + 2);
    float out = 0.0f;
    for (int block = 0; block < 100; ++block) // the gains ramp in after preparing
        out = runBlock (0.25f);
    // The path has 21 edges, each saved twice. If both copies were summed, the level would double
    // at every edge and 0.25 would become 0.25 * 2^21 = 524288.
    EXPECT_NEAR (out, 0.25f, 1.0e-3f);
}

TEST_F (GraphCost, ASavedChainBeyondTheLimitsIsRefusedAsAWhole)
{
    // This one-effect chain is the state that must survive the refused loads below.
    juce::XmlElement small ("effect_chain");
    addSavedPort (addSavedEffect (small, pdb::EffectUids::cleanGain, 0), {-1});
    addSavedPort (addSavedEffect (small, pdb::EffectUids::inputNode, -1), {0});
    ASSERT_TRUE (chain.getStateHelper().loadChainState (nullptr, small, {1, 0, 0}, false).wasOk());
    ASSERT_EQ (chain.getNodes().size(), 1);

    juce::XmlElement manyEffects ("effect_chain");
    // The <= makes this one effect more than the limit.
    for (int i = 0; i <= pdb::EffectsChainStateHelper::maxSavedEffects; ++i)
        addSavedEffect (manyEffects, pdb::EffectUids::cleanGain, i);

    juce::XmlElement manyConnections ("effect_chain");
    // All of these entries describe the same edge, so the limit counts what is saved and not the
    // distinct connections left after duplicates are dropped.
    addSavedPort (addSavedEffect (manyConnections, pdb::EffectUids::cleanGain, 0),
                  std::vector<int> ((size_t) pdb::EffectsChainStateHelper::maxSavedConnections + 1, -1));

    for (const auto* tooLarge : {&manyEffects, &manyConnections})
    {
        const auto result = chain.getStateHelper().loadChainState (nullptr, *tooLarge, {1, 0, 0}, false);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("Nothing was changed")) << result.getErrorMessage();
        EXPECT_EQ (chain.getNodes().size(), 1);
        // Input node, one effect and output node: the schedule is still that of the small chain.
        EXPECT_EQ (chain.getSchedule()->getNumSteps(), 3);
    }

    // At the limits a chain is taken.
    juce::XmlElement atTheLimit ("effect_chain");
    for (int i = 0; i < pdb::EffectsChainStateHelper::maxSavedEffects; ++i)
        addSavedEffect (atTheLimit, pdb::EffectUids::cleanGain, i);
    // Only the check runs here; the large chain is not loaded.
    EXPECT_TRUE (pdb::EffectsChainStateHelper::checkChainState (atTheLimit).wasOk());
}
