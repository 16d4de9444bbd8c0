/*
 * Runs small graphs of effect nodes through whole audio blocks and checks the result by
 * arithmetic: the input is a constant and the nodes only add and scale. TestNode records how it
 * was called and with which buffer, so a test can check the route through the graph as well as the
 * sound. ChainFixture prepares a chain, hands the nodes over to it and keeps raw pointers for
 * wiring and checking. The last tests use a second fixture without audio, where parameter changes
 * set a flag at once but changes from another thread are announced only when the message thread's
 * queue is pumped.
 */
#include <gtest/gtest.h>

#include "core/DummyProcessor.h"

#include "chain/EffectsChain.h"
#include "core/Parameters.h"
#include "support/JuceTestEnvironment.h"

#include <memory>
#include <thread>
#include <vector>

namespace
{
using pdb::PortType;

// Neither parameter is read by TestNode::process(), so changing them triggers the parameter
// listeners without altering the node's sound.
juce::AudioProcessorValueTreeState::ParameterLayout makeNodeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"on_off", 1}, "On/Off", true));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"level", 1}, "", 0.0f, 1.0f, 0.5f));
    return layout;
}

/** A node that multiplies by a fixed gain; with several input ports it first adds the other ports' buffers
    to the one it is given, so a mixer's result shows that every input arrived. */
class TestNode : public pdb::EffectBase
{
public:
    explicit TestNode (juce::String typeUid = "TEST-A", float gainToApply = 1.0f,
                       std::vector<PortType> ins = {PortType::Audio}, std::vector<PortType> outs = {PortType::Audio})
        : EffectBase ({}, makeNodeLayout(), std::move (ins), std::move (outs), nullptr)
        , uid (std::move (typeUid))
        , gain (gainToApply)
    {
    }

    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return uid; }

    void prepare (double rate, int length) override
    {
        preparedRate = rate;
        preparedLength = length;
    }

    void release() override { ++releases; }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        ++processCount;
        // Kept only for comparing addresses: it tells whether the node worked in place on the
        // graph buffer or on the copy in its own input port.
        lastBuffer = &buffer;

        // The buffer passed in already holds one port's signal and is recognised by its address;
        // adding it again would count that input twice. Nodes with one port skip the loop, because
        // they may be handed the graph buffer instead of their port's own buffer, whose content
        // must not be mixed in.
        if (getNumInputPorts() > 1)
            for (int port = 0; port < getNumInputPorts(); ++port)
                if (auto& other = getInputPortBuffer (port); &other != &buffer)
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        buffer.addFrom (ch, 0, other, ch, 0, buffer.getNumSamples());

        buffer.applyGain (gain);
    }

    void setOn (bool on) { getParameters().getParameter ("on_off")->setValueNotifyingHost (on ? 1.0f : 0.0f); }
    // setValueNotifyingHost() expects a normalised value; as the range of "level" is 0 to 1, the
    // normalised and the real value are the same.
    void setLevel (float v) { getParameters().getParameter ("level")->setValueNotifyingHost (v); }

    juce::String uid;
    float gain;
    int processCount = 0, releases = 0;
    juce::AudioBuffer<float>* lastBuffer = nullptr;
    double preparedRate = 0.0;
    int preparedLength = 0;
};

constexpr int blockSize = 512;

struct ChainFixture
{
    // Prepared before any node exists, so a node gets its rate and block length when it is added.
    ChainFixture() { chain.prepareToPlay (48000.0, blockSize); }

    TestNode* add (std::unique_ptr<TestNode> node)
    {
        // The raw pointer has to be taken before the move empties `node`. It stays usable after
        // removeEffect() too, as long as the test keeps the pointer that receives the removed
        // node.
        auto* raw = node.get();
        std::unique_ptr<pdb::EffectBase> base = std::move (node);
        chain.addEffect (base);
        return raw;
    }

    TestNode* add (juce::String uid = "TEST-A", float gain = 1.0f)
    {
        return add (std::make_unique<TestNode> (std::move (uid), gain));
    }

    void connect (pdb::EffectBase* source, pdb::EffectBase* target, int targetPort = 0)
    {
        // A failed ASSERT leaves only this helper: the test is marked as failed but its body runs
        // on with the connection missing.
        ASSERT_TRUE (chain.addConnection ({source, 0, target, targetPort}));
    }

    pdb::EffectBase* input() { return &chain.getInputNode(); }
    pdb::EffectBase* output() { return &chain.getOutputNode(); }

    /** Runs one block of constant `value` and returns the host buffer afterwards. */
    juce::AudioBuffer<float> run (float value = 0.25f, bool* processed = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, blockSize);
        juce::MidiBuffer midi;
        const auto ran = chain.processBlock (buffer, midi);
        if (processed != nullptr)
            *processed = ran;
        return buffer;
    }

    static void expectConstant (const juce::AudioBuffer<float>& b, float value)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            // If both the smallest and the largest sample lie within the tolerance, so does every
            // sample between them.
            const auto range = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (ch), b.getNumSamples());
            EXPECT_NEAR (range.getStart(), value, 1.0e-5f) << "channel " << ch;
            EXPECT_NEAR (range.getEnd(), value, 1.0e-5f) << "channel " << ch;
        }
    }

    // Declared before the chain, which is given its address, so that it is destroyed after the
    // chain.
    juce::UndoManager undoManager;
    pdb::EffectsChain chain{&undoManager};
};

class EffectsChainGraph : public ::testing::Test, protected ChainFixture
{
};
} // namespace

TEST_F (EffectsChainGraph, ASeriesChainProcessesTheGraphBufferItselfWithoutCopies)
{
    auto* a = add ("TEST-A", 2.0f);
    connect (input(), a);
    connect (a, output());

    expectConstant (run (0.25f), 0.5f);
    EXPECT_EQ (a->processCount, 1);
    // The same address here and at the output node shows that the signal stayed in one buffer all
    // the way.
    EXPECT_EQ (a->lastBuffer, &chain.getGraphBuffer());
    EXPECT_EQ (chain.getOutputNode().getOutputPortResult (0), &chain.getGraphBuffer());
}

TEST_F (EffectsChainGraph, AForkCopiesForAllButTheLastTargetAndATwoInputNodeRunsOncePerBlock)
{
    auto* a = add ("TEST-A", 2.0f);
    auto* b = add ("TEST-A", 3.0f);
    auto* mixer =
        add (std::make_unique<TestNode> ("TEST-M", 1.0f, std::vector<PortType>{PortType::Audio, PortType::Audio}));
    connect (input(), a);
    connect (input(), b); // added last: visited first, so it gets the copy
    connect (a, mixer, 0);
    connect (b, mixer, 1);
    connect (mixer, output());

    for (int block = 1; block <= 2; ++block)
    {
        // a gives 0.25 * 2 = 0.5 and b gives 0.25 * 3 = 0.75, so the mixer must give 1.25; a lost
        // input would leave one of the two parts.
        expectConstant (run (0.25f), 0.25f * 2.0f + 0.25f * 3.0f);
        EXPECT_EQ (a->lastBuffer, &chain.getGraphBuffer());
        EXPECT_EQ (b->lastBuffer, &b->getInputPortBuffer (0));
        // One run per block, not one per arriving input. The second block also shows that the
        // arrival count starts from zero again.
        EXPECT_EQ (mixer->processCount, block);
        EXPECT_EQ (mixer->getArrivals(), 0);
    }
}

TEST_F (EffectsChainGraph, ABranchThatLeadsNowhereIsNotProcessed)
{
    auto* a = add ("TEST-A", 2.0f);
    // With a gain of 0, a run on the shared buffer would wipe out the signal as well as raise the
    // count.
    auto* dead = add ("TEST-A", 0.0f);
    connect (input(), a);
    connect (input(), dead);
    connect (a, output());

    expectConstant (run (0.25f), 0.5f);
    EXPECT_EQ (dead->processCount, 0);
}

TEST_F (EffectsChainGraph, WithoutAPathToTheOutputNodeTheWetSignalIsSilent)
{
    expectConstant (run (0.25f), 0.0f); // Input without connections

    auto* a = add ("TEST-A", 2.0f);
    connect (input(), a);
    expectConstant (run (0.25f), 0.0f);
    EXPECT_EQ (a->processCount, 0);
}

TEST_F (EffectsChainGraph, ASwitchedOffOutputNodeGivesSilenceNotAnEarlierBlocksBuffer)
{
    auto* a = add ("TEST-A", 2.0f);
    connect (input(), a);
    connect (a, output());
    // This block leaves a real result at the output node, so the silence below can't come from a
    // chain that never ran.
    expectConstant (run (0.25f), 0.5f);

    chain.getOutputNode().getParameters().getParameter ("on_off")->setValueNotifyingHost (0.0f);
    expectConstant (run (0.25f), 0.0f);
    EXPECT_EQ (chain.getOutputNode().getOutputPortResult (0), nullptr);
}

TEST_F (EffectsChainGraph, AHeldChainLockSkipsTheWholeChainStage)
{
    auto* a = add ("TEST-A", 2.0f);
    connect (input(), a);
    connect (a, output());

    bool processed = true;
    {
        // The lock is held by the same thread that calls processBlock(). juce::SpinLock is not
        // re-entrant, so waiting for it would hang here; the call has to give up and leave the
        // host buffer at 0.25. The inner scope frees the lock for the second run.
        const juce::SpinLock::ScopedLockType editInProgress (chain.getChainLock());
        expectConstant (run (0.25f, &processed), 0.25f);
    }
    EXPECT_FALSE (processed);
    EXPECT_EQ (a->processCount, 0);

    expectConstant (run (0.25f, &processed), 0.5f);
    EXPECT_TRUE (processed);
}

TEST_F (EffectsChainGraph, BypassProcessesOnlyTheOutputNodeAndReturnsTheInput)
{
    krm::BoolParameter bypass (juce::ParameterID{"bypass", 1}, "Bypass", false);
    chain.getIOStage().bypassParameter = &bypass;
    auto* a = add ("TEST-A", 2.0f);
    connect (input(), a);
    connect (a, output());

    bypass.setValueNotifyingHost (1.0f);
    expectConstant (run (0.25f), 0.25f);
    EXPECT_EQ (a->processCount, 0);
    // The output node still ran and took the graph buffer directly, although a was passed over.
    EXPECT_EQ (chain.getOutputNode().getOutputPortResult (0), &chain.getGraphBuffer());

    bypass.setValueNotifyingHost (0.0f);
    expectConstant (run (0.25f), 0.5f);
}

TEST_F (EffectsChainGraph, ConnectionsThatWouldCloseACycleAreRefused)
{
    auto* a = add();
    auto* b = add();
    auto* c = add();
    connect (input(), a);
    connect (a, b);
    connect (b, c);

    // The three refusals cover a loop over all three nodes (a, b, c, a), a loop of two and a node
    // feeding itself.
    EXPECT_FALSE (chain.addConnection ({c, 0, a, 0}));
    EXPECT_FALSE (chain.addConnection ({b, 0, a, 0}));
    EXPECT_FALSE (chain.addConnection ({a, 0, a, 0}));
    EXPECT_FALSE (chain.addConnection ({c, 0, input(), 0}));  // Input has no input port
    EXPECT_FALSE (chain.addConnection ({output(), 0, a, 0})); // Output has no output port
    EXPECT_FALSE (chain.addConnection ({c, 1, output(), 0})); // no such port
    EXPECT_TRUE (chain.addConnection ({a, 0, c, 0}));         // a second path is not a cycle
    EXPECT_TRUE (chain.addConnection ({c, 0, output(), 0}));
    // a now feeds b and c, while c feeds only the output: the refused attempts left nothing
    // behind.
    EXPECT_TRUE (a->getConnections (0).size() == 2 && c->getConnections (0).size() == 1);

    // Never added to the chain, so it may not become a target even though its ports would fit.
    TestNode stranger;
    EXPECT_FALSE (chain.addConnection ({a, 0, &stranger, 0}));
}

TEST_F (EffectsChainGraph, NodesOnACycleThatSlippedInAreNotProcessed)
{
    auto* a = add ("TEST-A", 1.0f);
    auto* b = add ("TEST-A", 1.0f);
    connect (input(), a);
    connect (a, b);
    connect (b, output());
    {
        // Wired past the chain's check, as a damaged saved state could, and seen by the next edit.
        const juce::SpinLock::ScopedLockType lock (chain.getChainLock());
        b->addConnection ({b, 0, a, 0});
    }
    // The new node stays unconnected; adding it is just the edit that makes the chain look at its
    // connections again.
    add ("TEST-B");

    // a and b each wait for the other, so neither can go first. The block must still end, with
    // silence, although b is connected to the output.
    expectConstant (run (0.25f), 0.0f);
    EXPECT_EQ (a->processCount, 0);
    EXPECT_EQ (b->processCount, 0);
}

TEST_F (EffectsChainGraph, InstanceIndicesTakeTheSmallestFreeNumberPerType)
{
    auto* a0 = add ("TEST-A");
    auto* a1 = add ("TEST-A");
    auto* other = add ("TEST-B");
    EXPECT_EQ (a0->getInstanceIndex(), 0);
    EXPECT_EQ (a1->getInstanceIndex(), 1);
    EXPECT_EQ (other->getInstanceIndex(), 0);

    auto preset = std::make_unique<TestNode> ("TEST-A");
    // A number set beforehand is kept. It leaves 2 free below it, which the next node of this type
    // takes.
    preset->setInstanceIndex (3);
    auto* a3 = add (std::move (preset));
    EXPECT_EQ (a3->getInstanceIndex(), 3);
    EXPECT_EQ (add ("TEST-A")->getInstanceIndex(), 2);

    std::unique_ptr<pdb::EffectBase> removed;
    chain.removeEffect (a1, removed);
    EXPECT_EQ (removed.get(), a1);
    EXPECT_EQ (a1->getInstanceIndex(), -1);
    // Removing a1 freed number 1, which is reused first; then 0 to 3 are taken and the next node
    // gets 4.
    EXPECT_EQ (add ("TEST-A")->getInstanceIndex(), 1);
    EXPECT_EQ (add ("TEST-A")->getInstanceIndex(), 4);
}

TEST_F (EffectsChainGraph, AddingPreparesAndAnnouncesRemovingDisconnectsReleasesAndEmptiesTheNode)
{
    std::vector<pdb::EffectBase*> added;
    std::vector<bool> listedWhenRemoved;
    // Both connections are declared after the vectors their callbacks write to, so they are cut
    // before the vectors are destroyed.
    krm::Signal<pdb::EffectBase*>::ScopedConnection onAdd =
        chain.effectAdded.connect ([&] (pdb::EffectBase* n) { added.push_back (n); });
    krm::Signal<const pdb::EffectBase*>::ScopedConnection onRemove = chain.effectRemoved.connect (
        [&] (const pdb::EffectBase* n)
        { listedWhenRemoved.push_back (chain.getNodes().contains (const_cast<pdb::EffectBase*> (n))); });

    auto* a = add();
    auto* b = add();
    EXPECT_EQ (added, (std::vector<pdb::EffectBase*>{a, b}));
    EXPECT_EQ (a->preparedRate, 48000.0);
    EXPECT_EQ (a->preparedLength, blockSize);
    EXPECT_EQ (a->getHostTempo(), &chain.getHostTempo());
    EXPECT_EQ (a->getInputPortBuffer (0).getNumSamples(), blockSize);

    connect (input(), a);
    connect (a, b);
    connect (b, output());

    std::unique_ptr<pdb::EffectBase> removed;
    chain.removeEffect (a, removed);
    // One entry means one announcement, and true means that the node was still listed when it was
    // sent.
    EXPECT_EQ (listedWhenRemoved, (std::vector<bool>{true}));
    EXPECT_FALSE (chain.getNodes().contains (a));
    EXPECT_TRUE (a->getConnections (0).empty());
    EXPECT_TRUE (b->getConnectedInputs().empty());
    EXPECT_EQ (a->releases, 1);

    // Connections into a removed node must not survive it, or the traversal would still reach it.
    auto* c = add();
    connect (input(), c);
    connect (b, c);
    connect (c, output());
    std::unique_ptr<pdb::EffectBase> removedToo;
    chain.removeEffect (c, removedToo);
    // Input was connected to a and later to c, so an empty list shows that both removals cleaned
    // up the source's side.
    EXPECT_TRUE (chain.getInputNode().getConnections (0).empty());
    EXPECT_EQ (b->getConnections (0).size(), 1u); // b -> Output stays
    EXPECT_EQ (c->releases, 1);
    // `removed` still owns a, so its emptied port buffer can be inspected.
    EXPECT_EQ (a->getInputPortBuffer (0).getNumChannels(), 0);
    EXPECT_EQ (a->getInputPortBuffer (0).getNumSamples(), 0);
}

//==============================================================================
namespace
{
using DummyProcessor = krm::DummyProcessor;

// The chain starts with one node and no flag, so each test decides from when on changes count. It
// is never prepared, as no audio is run.
class EffectsChainModifiedFlag : public ::testing::Test
{
protected:
    EffectsChainModifiedFlag()
    {
        auto owned = std::make_unique<TestNode>();
        node = owned.get();
        std::unique_ptr<pdb::EffectBase> base = std::move (owned);
        chain->addEffect (base);
    }

    void installFlag()
    {
        flag = std::make_unique<krm::ModifiedFlag>();
        connection = flag->changed.connect ([this] { ++notifications; });
        chain->setModifiedFlag (flag.get());
    }

    static void changeOnAnotherThread (TestNode& n, float value)
    {
        // Joining at once makes sure the change is complete before the test reads the flag, while
        // the message queue has not been pumped yet.
        std::thread audio ([&n, value] { n.setLevel (value); });
        audio.join();
    }

    // Members are destroyed in reverse order: the chain, which was given the flag's address, goes
    // first, then the connection, then the flag.
    std::unique_ptr<krm::ModifiedFlag> flag;
    krm::Signal<>::ScopedConnection connection;
    int notifications = 0;
    juce::UndoManager undoManager;
    std::unique_ptr<pdb::EffectsChain> chain = std::make_unique<pdb::EffectsChain> (&undoManager);
    TestNode* node = nullptr;
};
} // namespace

TEST_F (EffectsChainModifiedFlag, AChangeOnTheMessageThreadMarksOnceAndOnlyWithAFlag)
{
    node->setLevel (0.1f); // no flag yet, as during the processor's construction
    installFlag();
    // The earlier change is not made up for when the flag is installed.
    EXPECT_FALSE (flag->get());

    node->setLevel (0.2f);
    node->setOn (false);
    EXPECT_TRUE (flag->get());
    // Two changes, one notification: the second finds the flag already set.
    EXPECT_EQ (notifications, 1);
}

TEST_F (EffectsChainModifiedFlag, ChangesFromAnotherThreadMarkAtOnceAndNotifyOnceOnTheMessageThread)
{
    installFlag();

    changeOnAnotherThread (*node, 0.1f);
    changeOnAnotherThread (*node, 0.9f);
    EXPECT_TRUE (flag->get());
    EXPECT_EQ (notifications, 0); // only on the message thread

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return notifications > 0; }));
    // pumpUntil() stops at the first notification; draining the queue gives a second one the
    // chance to show up before the count is checked.
    fmtest::drainMessages();
    EXPECT_EQ (notifications, 1);
}

TEST_F (EffectsChainModifiedFlag, PendingNotificationsAreDroppedWhenTheFlagGoes)
{
    installFlag();
    changeOnAnotherThread (*node, 0.7f);
    // The chain has to let go of the flag before it is destroyed, and the change just made still
    // has its notification outstanding.
    chain->setModifiedFlag (nullptr);
    flag.reset();

    fmtest::drainMessages();
    EXPECT_EQ (notifications, 0);
}

TEST_F (EffectsChainModifiedFlag, ARemovedNodeNoLongerMarksThePreset)
{
    installFlag();
    std::unique_ptr<pdb::EffectBase> removed;
    // `removed` keeps the node alive for the change below. The flag staying clear also shows that
    // the removal itself did not set it.
    chain->removeEffect (node, removed);

    node->setLevel (0.3f);
    EXPECT_FALSE (flag->get());
}
