/*
 * Tests the undoable edits of an effects chain: inserting, replacing, removing and connecting
 * nodes. The fixture builds small graphs of gain nodes around the chain's input and output, and
 * the tests compare the edges as text before and after undo and redo. Some also run a constant
 * signal through the chain, so that the gains show which nodes are really in the path. The tests
 * also cover refused edits, the preset's modified flag and the callbacks that lead to the helper.
 */
#include <gtest/gtest.h>

#include "core/DummyProcessor.h"

#include "chain/ChainActions.h"
#include "chain/ChainTestNodes.h"
#include "chain/EffectsChain.h"
#include "core/ModifiedFlag.h"

#include <map>
#include <memory>
#include <vector>

using chaintest::GainNode;
using Edges = std::vector<juce::String>;

namespace
{
using DummyProcessor = krm::DummyProcessor;

// Counts how often the modified flag reports a change.
struct DirtyCounter
{
    int calls = 0;
};

class ChainEdits : public ::testing::Test
{
protected:
    ChainEdits() { chain.prepareToPlay (48000.0, 64); }

    // The chain takes ownership of the node; the raw pointer returned is for wiring and comparing,
    // and must not be deleted.
    GainNode* add (const juce::String& name, float gain = 1.0f)
    {
        auto node = std::make_unique<GainNode> (name, &undoManager);
        node->setGain (gain);
        auto* raw = node.get();
        std::unique_ptr<pdb::EffectBase> base = std::move (node);
        chain.addEffect (base);
        return raw;
    }

    // Unlike add, this leaves the node outside the chain and owned by the caller, ready to be
    // handed to an edit.
    std::unique_ptr<pdb::EffectBase> make (const juce::String& name, float gain = 1.0f)
    {
        auto node = std::make_unique<GainNode> (name, &undoManager);
        node->setGain (gain);
        return node;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // carry on with the edge missing.
    void connect (pdb::EffectBase* from, pdb::EffectBase* to, int toPort = 0)
    {
        ASSERT_TRUE (chain.addConnection ({from, 0, to, toPort}));
    }

    pdb::EffectBase* in() { return &chain.getInputNode(); }
    pdb::EffectBase* out() { return &chain.getOutputNode(); }

    // Gives each edge as "from:port->to:port", with a node's type uid as its name. The expected
    // lists are written in alphabetical order, not in the order of connecting.
    Edges graph()
    {
        return chaintest::edges (chain,
                                 [this] (const pdb::EffectBase* n) -> juce::String
                                 {
                                     if (n == in())
                                         return "In";
                                     if (n == out())
                                         return "Out";
                                     return n->getTypeUid();
                                 });
    }

    // Tests that don't call this run with no flag set on the chain.
    void installModifiedFlag()
    {
        presets = std::make_unique<krm::ModifiedFlag>();
        dirtyConnection = presets->changed.connect ([this] { ++dirty.calls; });
        chain.setModifiedFlag (presets.get());
    }

    // The order of the members matters: the chain takes the undo manager's address and the helper
    // comes from the chain. The scoped connection is last, so it is cut before the counter and the
    // flag its callback depends on are destroyed.
    juce::UndoManager undoManager;
    pdb::EffectsChain chain{&undoManager};
    pdb::EffectsChainActionHelper& helper = chain.getActionHelper();

    DummyProcessor processor;
    juce::AudioProcessorValueTreeState parameters{processor, nullptr, "Parameters", GainNode::makeLayout()};
    std::unique_ptr<krm::ModifiedFlag> presets;
    DirtyCounter dirty;
    krm::Signal<>::ScopedConnection dirtyConnection;
};
} // namespace

TEST_F (ChainEdits, InsertIntoInputToOutputAndOneUndoRestoresIt)
{
    connect (in(), out());
    EXPECT_NEAR (chaintest::runConstant (chain, 0.25f), 0.25f, 1.0e-6);

    pdb::ConnectionInfo direct{in(), 0, out(), 0};
    helper.insertIntoConnection (make ("E", 2.0f), direct);
    EXPECT_EQ (graph(), (Edges{"E:0->Out:0", "In:0->E:0"}));
    EXPECT_EQ (chain.getNodes().size(), 1);
    // The inserted gain of 2 turns 0.25 into 0.5, which shows that the signal runs through E.
    EXPECT_NEAR (chaintest::runConstant (chain, 0.25f), 0.5f, 1.0e-6);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (graph(), (Edges{"In:0->Out:0"}));
    EXPECT_EQ (chain.getNodes().size(), 0);
    EXPECT_NEAR (chaintest::runConstant (chain, 0.25f), 0.25f, 1.0e-6);
    // Nothing is left to undo, so adding the node and rewiring it were a single transaction, and
    // the connection made in the setup was not recorded.
    EXPECT_FALSE (undoManager.canUndo());

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (graph(), (Edges{"E:0->Out:0", "In:0->E:0"}));
}

TEST_F (ChainEdits, ReplaceTakesThePlaceAndConnectionsAndUndoBringsTheOldNodeBack)
{
    auto* a = add ("A");
    auto* x = add ("X", 3.0f);
    auto* b = add ("B");
    // An unusual position, so that the replacement can only match it by taking it over.
    x->setPosition (12.5f, -3.0f);
    connect (in(), a);
    connect (a, x);
    connect (x, b);
    connect (b, out());
    // Drops whatever the setup recorded, so that the last check speaks of the replacement alone.
    undoManager.clearUndoHistory();

    auto replacement = make ("E", 2.0f);
    auto* e = replacement.get();
    helper.replaceOrRemoveEffect (std::move (replacement), x);

    EXPECT_EQ (graph(), (Edges{"A:0->E:0", "B:0->Out:0", "E:0->B:0", "In:0->A:0"}));
    EXPECT_EQ (e->getPosition(), juce::Point<float> (12.5f, -3.0f));
    EXPECT_FALSE (chain.getNodes().contains (x));
    // A and B have gain 1, so the result is 0.25 times the middle node: 0.5 with E at 2, and 0.75
    // once undo brings back X at 3.
    EXPECT_NEAR (chaintest::runConstant (chain, 0.25f), 0.5f, 1.0e-6);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (graph(), (Edges{"A:0->X:0", "B:0->Out:0", "In:0->A:0", "X:0->B:0"}));
    // The same object has to return, not a copy, as the pointer x is compared.
    EXPECT_TRUE (chain.getNodes().contains (x));
    EXPECT_NEAR (chaintest::runConstant (chain, 0.25f), 0.75f, 1.0e-6);
    EXPECT_FALSE (undoManager.canUndo()); // one transaction
}

TEST_F (ChainEdits, RemoveAndBridgeJoinsTheSourceToEveryTarget)
{
    auto* a = add ("A");
    auto* x = add ("X");
    auto* b = add ("B");
    auto* c = add ("C");
    connect (in(), a);
    connect (a, x);
    connect (x, b);
    connect (x, c);

    // A null replacement means removal. X had one source and two targets, so A takes over both the
    // edge to B and the edge to C.
    helper.replaceOrRemoveEffect (nullptr, x);
    EXPECT_EQ (graph(), (Edges{"A:0->B:0", "A:0->C:0", "In:0->A:0"}));
    EXPECT_EQ (chain.getNodes().size(), 3);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (graph(), (Edges{"A:0->X:0", "In:0->A:0", "X:0->B:0", "X:0->C:0"}));

    // Without an incoming connection the node and its outgoing connections go, nothing is added.
    helper.replaceOrRemoveEffect (nullptr, b);
    // B, just removed, had a source but no target; L gets a target but no source. Neither leaves a
    // pair to join, so only their own edges go.
    auto* lone = add ("L");
    connect (lone, c);
    helper.replaceOrRemoveEffect (nullptr, lone);
    EXPECT_EQ (graph(), (Edges{"A:0->X:0", "In:0->A:0", "X:0->C:0"}));
}

TEST_F (ChainEdits, RedoOfARemovalRemovesTheSameNodeAndUndoRestoresItsConnections)
{
    auto* x = add ("X");
    connect (in(), x);
    connect (x, out());

    // The removal itself takes X's connections out as recorded edits.
    undoManager.beginNewTransaction();
    // Passing a raw pointer makes the action a removal; passing a unique_ptr, as in the next test,
    // makes it an addition.
    undoManager.perform (new pdb::AddOrRemoveEffect (chain, x, true));
    EXPECT_EQ (graph(), Edges{});

    ASSERT_TRUE (undoManager.undo());
    // Comparing the pointer shows that undo puts the same object back, which the redo below relies
    // on to find it again.
    EXPECT_EQ (chain.getNodes()[0], x);
    EXPECT_EQ (graph(), (Edges{"In:0->X:0", "X:0->Out:0"}));

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (chain.getNodes().size(), 0);
    EXPECT_EQ (graph(), Edges{});

    // The second round shows that the connections are recorded afresh by the redo, or kept through
    // it, and not used up by the first undo.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (chain.getNodes()[0], x);
    EXPECT_EQ (graph(), (Edges{"In:0->X:0", "X:0->Out:0"}));
}

TEST_F (ChainEdits, ARemovalDuringUndoStillTakesItsConnectionsOut)
{
    // Undoing an addition removes the node while the undo manager refuses nested actions; a
    // connection added outside the history must still leave with it.
    undoManager.beginNewTransaction();
    undoManager.perform (new pdb::AddOrRemoveEffect (chain, make ("X"), true));
    auto* x = chain.getNodes()[0];
    connect (x, out());

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (chain.getNodes().size(), 0);
    // An entry left here would still refer to the node that has just gone.
    EXPECT_TRUE (chain.getOutputNode().getConnectedInputs().empty());
}

TEST_F (ChainEdits, AMissingNodeFailsAtOnceAndACycleIsRefused)
{
    // The typed nulls choose the adding and then the removing constructor. A failed perform must
    // leave no entry in the history.
    EXPECT_FALSE (undoManager.perform (new pdb::AddOrRemoveEffect (chain, std::unique_ptr<pdb::EffectBase>(), true)));
    EXPECT_FALSE (
        undoManager.perform (new pdb::AddOrRemoveEffect (chain, static_cast<pdb::EffectBase*> (nullptr), true)));
    EXPECT_FALSE (undoManager.canUndo());

    auto* a = add ("A");
    auto* b = add ("B");
    connect (in(), a);
    connect (a, b);
    undoManager.clearUndoHistory();

    int added = 0;
    auto watch = chain.connectionAdded.connect ([&] (pdb::ConnectionInfo) { ++added; });
    // With A feeding B, an edge from B to A would close a loop; the next line tries the shortest
    // loop, A into itself. The false asks for an addition, the true says that the preset was
    // already modified.
    EXPECT_FALSE (undoManager.perform (new pdb::AddOrRemoveConnection (chain, {b, 0, a, 0}, false, true)));
    EXPECT_FALSE (undoManager.perform (new pdb::AddOrRemoveConnection (chain, {a, 0, a, 0}, false, true)));
    // A refused connection must not be announced to listeners either.
    EXPECT_EQ (added, 0);
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (graph(), (Edges{"A:0->B:0", "In:0->A:0"}));
    watch.disconnect();
}

TEST_F (ChainEdits, EditsMarkThePresetModifiedOnlyWhenItWasClean)
{
    installModifiedFlag();
    connect (in(), out());

    // Clean: perform sets the flag, undo clears it again, even after other changes in between.
    pdb::ConnectionInfo direct{in(), 0, out(), 0};
    helper.insertIntoConnection (make ("E"), direct);
    EXPECT_TRUE (presets->get());
    const auto callsAfterPerform = dirty.calls;
    EXPECT_GE (callsAfterPerform, 1);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (presets->get());

    // Already modified when made: perform and undo leave the flag as it is.
    presets->set (true);
    undoManager.beginNewTransaction();
    // The flag is read while the action is built, so this one remembers true. The flag is then
    // changed by hand, and undo has to leave it false and redo has to leave it true.
    undoManager.perform (new pdb::AddOrRemoveEffect (chain, make ("F"), pdb::isPresetAlreadyModified (chain)));
    presets->set (false);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (presets->get());
    presets->set (true);
    ASSERT_TRUE (undoManager.redo());
    EXPECT_TRUE (presets->get());

    // A removed connection that was never there still reports and marks.
    presets->set (false);
    int removed = 0;
    auto watch = chain.connectionRemoved.connect ([&] (pdb::ConnectionInfo) { ++removed; });
    // The first call takes out the real edge from input to output, which the earlier undo had
    // restored. The second finds no such edge, yet still succeeds and signals, hence the count of
    // 2.
    EXPECT_TRUE (undoManager.perform (
        new pdb::AddOrRemoveConnection (chain, {in(), 0, out(), 0}, true, pdb::isPresetAlreadyModified (chain))));
    EXPECT_TRUE (undoManager.perform (
        new pdb::AddOrRemoveConnection (chain, {in(), 0, out(), 0}, true, pdb::isPresetAlreadyModified (chain))));
    EXPECT_EQ (removed, 2);
    EXPECT_TRUE (presets->get());
    watch.disconnect();
}

TEST_F (ChainEdits, TheEditEntryPointsReachTheHelper)
{
    pdb::ChainEditCallbacks callbacks;
    helper.installInto (callbacks);
    connect (in(), out());

    callbacks.addEffect (make ("A"));
    EXPECT_EQ (chain.getNodes().size(), 1);
    pdb::ConnectionInfo direct{in(), 0, out(), 0};
    callbacks.insertIntoConnection (make ("E", 2.0f), direct);
    // A was added first and has no connections, so index 1 is E. Removing E joins input and output
    // again.
    callbacks.replaceOrRemoveEffect (nullptr, chain.getNodes()[1]);
    EXPECT_EQ (graph(), (Edges{"In:0->Out:0"}));

    // Three transactions.
    EXPECT_TRUE (undoManager.undo());
    EXPECT_TRUE (undoManager.undo());
    EXPECT_TRUE (undoManager.undo());
    // In turn the undos bring E back, take its insertion out and remove A, which leaves the chain
    // empty.
    EXPECT_EQ (chain.getNodes().size(), 0);
}
