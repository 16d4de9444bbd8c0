/*
 * Turns edits of the effect graph into undoable actions. The helper's methods build compound edits
 * (add, replace, remove with bridging, insert) from two primitives, one for a node and one for a
 * connection, and every primitive runs through performChainEdit(). Each compound edit holds a
 * state change on the graph lock and opens one undo transaction, so it is saved and undone as a
 * whole. A node outside the chain is owned by its action, which keeps the raw pointers in the
 * recorded connections valid.
 */
#include "chain/ChainActions.h"

#include "chain/EffectsChain.h"
#include "core/StateChange.h"

#include <algorithm>
#include <vector>

namespace pdb
{
namespace
{
void setPresetModified (EffectsChain& chain, bool modified)
{
    if (auto* flag = chain.getModifiedFlag())
        flag->set (modified);
}
} // namespace

// With an undo manager, ownership of the edit passes to it. Without one, or while an undo or redo
// is running, the edit is performed directly, is not recorded and is destroyed on return, together
// with a node it has taken out of the chain.
bool performChainEdit (juce::UndoManager* um, std::unique_ptr<juce::UndoableAction> edit)
{
    if (um != nullptr && !um->isPerformingUndoRedo())
        return um->perform (edit.release());

    return edit->perform();
}

// A chain without a flag counts as modified, so the actions then leave the flag alone.
bool isPresetAlreadyModified (EffectsChain& chain)
{
    auto* flag = chain.getModifiedFlag();
    return flag == nullptr || flag->get();
}

//==============================================================================
AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& c, std::unique_ptr<EffectBase> newNode, bool modified)
    : chain (c)
    , ownedNode (std::move (newNode))
    , remove (false)
    , alreadyModified (modified)
{
}

// The removing form only borrows the node; ownership arrives when removeNode() takes it out of the
// chain.
AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& c, EffectBase* listedNode, bool modified)
    : chain (c)
    , node (listedNode)
    , remove (true)
    , alreadyModified (modified)
{
}

AddOrRemoveEffect::~AddOrRemoveEffect() = default;

bool AddOrRemoveEffect::add()
{
    // A missing node is a failed action; it is not waited for (a nested message loop here could
    // run other edits, or a host's callbacks, in the middle of this one).
    if (ownedNode == nullptr)
        return false;

    // Noted before the owning pointer is handed to the chain, because removeNode() needs it to
    // name the node later.
    node = ownedNode.get();
    chain.addEffect (ownedNode);
    return true;
}

bool AddOrRemoveEffect::removeNode()
{
    if (node == nullptr)
        return false;

    // The chain hands the node back through ownedNode. The same object is put back on undo, so
    // pointers to it stay good; an empty ownedNode means nothing was removed and the action fails.
    chain.removeEffect (node, ownedNode);
    return ownedNode != nullptr;
}

bool AddOrRemoveEffect::perform()
{
    // The edit and the flag it sets are one change of the saved state.
    const krm::ScopedStateChange change (chain.getGraphLock());
    if (!(remove ? removeNode() : add()))
        return false;

    // Only the action that found the preset unmodified touches the flag. In a transaction of three
    // actions on a clean preset the first sees false and sets it, the other two see true. Undo
    // runs backwards, so the first action is undone last and clears the flag once all is restored.
    if (!alreadyModified)
        setPresetModified (chain, true);
    return true;
}

bool AddOrRemoveEffect::undo()
{
    const krm::ScopedStateChange change (chain.getGraphLock());
    if (!(remove ? add() : removeNode()))
        return false;

    if (!alreadyModified)
        setPresetModified (chain, false);
    return true;
}

//==============================================================================
AddOrRemoveConnection::AddOrRemoveConnection (EffectsChain& c, const ConnectionInfo& info, bool rem, bool modified)
    : chain (c)
    , connection (info)
    , remove (rem)
    , alreadyModified (modified)
{
}

// Both directions share this path: perform() passes `remove` and undo() its opposite. A refused
// connection returns before the chain is notified and before the flag changes.
bool AddOrRemoveConnection::change (bool doRemove, bool markModified)
{
    if (connection.source == nullptr || connection.target == nullptr)
        return false;

    const krm::ScopedStateChange stateChange (chain.getGraphLock());

    // The chain takes its lock for the change itself and refuses an edge that would close a cycle
    // (or that names a node or port outside the graph).
    if (doRemove)
        chain.removeConnection (connection);
    else if (!chain.addConnection (connection))
        return false;

    // Notified after the edge has changed, so whoever reacts finds the graph in its new form.
    if (doRemove)
        chain.connectionRemoved (connection);
    else
        chain.connectionAdded (connection);

    if (!alreadyModified)
        setPresetModified (chain, markModified);
    return true;
}

bool AddOrRemoveConnection::perform()
{
    return change (remove, true);
}

bool AddOrRemoveConnection::undo()
{
    // Undoing a removal cannot meet a cycle in a consistent history; if it ever did, the connection
    // would stay out rather than hang the audio thread, and the rest of the history stays usable.
    change (!remove, false);
    return true;
}

bool AddOrRemoveConnection::apply (EffectsChain& chain, juce::UndoManager* undoManager,
                                   const ConnectionInfo& connection, bool remove, bool alreadyModified)
{
    return performChainEdit (undoManager,
                             std::make_unique<AddOrRemoveConnection> (chain, connection, remove, alreadyModified));
}

//==============================================================================
EffectsChainActionHelper::EffectsChainActionHelper (EffectsChain& c)
    : chain (c)
    , undoManager (c.getUndoManager())
{
}

void EffectsChainActionHelper::installInto (ChainEditCallbacks& callbacks)
{
    // The callbacks capture this helper by pointer, so it must outlive every use of them.
    callbacks.addEffect = [this] (std::unique_ptr<EffectBase> e) { addEffect (std::move (e)); };
    callbacks.replaceOrRemoveEffect = [this] (std::unique_ptr<EffectBase> e, EffectBase* existing)
    { replaceOrRemoveEffect (std::move (e), existing); };
    callbacks.insertIntoConnection = [this] (std::unique_ptr<EffectBase> e, ConnectionInfo& c)
    { insertIntoConnection (std::move (e), c); };
}

bool EffectsChainActionHelper::performEffect (std::unique_ptr<AddOrRemoveEffect> action)
{
    return performChainEdit (undoManager, std::move (action));
}

void EffectsChainActionHelper::connect (const ConnectionInfo& c, bool remove)
{
    // The flag is read anew for each connection, so later steps of a compound edit see what the
    // earlier ones set. The result is dropped: a refused connection is left out and the edit goes
    // on.
    AddOrRemoveConnection::apply (chain, undoManager, c, remove, isPresetAlreadyModified (chain));
}

void EffectsChainActionHelper::addEffect (std::unique_ptr<EffectBase> effect)
{
    if (effect == nullptr)
        return;

    const krm::ScopedStateChange change (chain.getGraphLock());
    // Opens a new undo step, so this edit does not merge with the one before it.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    performEffect (std::make_unique<AddOrRemoveEffect> (chain, std::move (effect), isPresetAlreadyModified (chain)));
}

// With an effect, it takes over the position and connections of `existing`; with null, `existing`
// is removed and its source is joined to its targets. A node that is not in the chain is ignored.
void EffectsChainActionHelper::replaceOrRemoveEffect (std::unique_ptr<EffectBase> effect, EffectBase* existing)
{
    if (existing == nullptr || !chain.getNodes().contains (existing))
        return;

    // A save sees the chain before the whole edit or after it.
    const krm::ScopedStateChange change (chain.getGraphLock());
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // Every node that may feed `existing`: the listed ones other than it, then the input node.
    std::vector<EffectBase*> sources;
    for (auto* n : chain.getNodes())
        if (n != existing)
            sources.push_back (n);
    sources.push_back (&chain.getInputNode());

    // The loops below cut and add connections while they iterate, which would invalidate iterators
    // into the live list.
    const auto outgoingOf = [] (EffectBase* n, int port) { return n->getConnections (port); }; // a copy

    if (effect != nullptr)
    {
        auto* replacement = effect.get();
        const auto pos = existing->getPosition();
        replacement->setPosition (pos.x, pos.y);
        // The replacement has to be in the chain before it is wired, since connections to nodes
        // outside the graph are refused. If adding it fails, the old node is still fully
        // connected.
        if (!performEffect (
                std::make_unique<AddOrRemoveEffect> (chain, std::move (effect), isPresetAlreadyModified (chain))))
            return;

        for (auto* n : sources)
            for (int port = 0; port < n->getNumOutputPorts(); ++port)
            {
                const auto conns = outgoingOf (n, port);
                for (auto it = conns.rbegin(); it != conns.rend(); ++it)
                    if (it->target == existing)
                    {
                        connect (*it, true);
                        // Source port and target port keep their numbers; only the target node
                        // changes.
                        connect ({n, port, replacement, it->targetPort}, false);
                    }
            }

        for (int port = 0; port < existing->getNumOutputPorts(); ++port)
        {
            const auto conns = outgoingOf (existing, port);
            for (auto it = conns.rbegin(); it != conns.rend(); ++it)
            {
                connect (*it, true);
                // Connections from ports the replacement lacks are cut without a substitute: going
                // from two outputs to one, those of port 1 are dropped.
                if (port < replacement->getNumOutputPorts())
                    connect ({replacement, port, it->target, it->targetPort}, false);
            }
        }
    }
    else
    {
        // Bridge: the first connection into `existing`, input node first, then the listed nodes.
        EffectBase* bridgeSource = nullptr;
        int bridgePort = 0;
        // Moves the input node from the back to the front: {A, B, input} becomes {input, A, B}.
        // The list holds at least the input node, so end() - 1 is valid.
        std::rotate (sources.begin(), sources.end() - 1, sources.end());
        for (auto* n : sources)
        {
            for (int port = 0; port < n->getNumOutputPorts() && bridgeSource == nullptr; ++port)
            {
                const auto conns = outgoingOf (n, port);
                // A port's list is walked from its end, so among several connections into
                // `existing` on one port the last listed becomes the bridge.
                for (auto it = conns.rbegin(); it != conns.rend(); ++it)
                    if (it->target == existing)
                    {
                        connect (*it, true);
                        bridgeSource = n;
                        bridgePort = port;
                        break;
                    }
            }
            if (bridgeSource != nullptr)
                break;
        }

        // Each target gets its own connection from the bridge: A to X, X to B and X to C become A
        // to B and A to C. Without a source the outgoing connections are only cut.
        for (int port = 0; port < existing->getNumOutputPorts(); ++port)
        {
            const auto conns = outgoingOf (existing, port);
            for (auto it = conns.rbegin(); it != conns.rend(); ++it)
            {
                connect (*it, true);
                if (bridgeSource != nullptr)
                    connect ({bridgeSource, bridgePort, it->target, it->targetPort}, false);
            }
        }
    }

    // The node goes last, after its outgoing connections were cut by actions of their own. Undo
    // therefore puts the node back first and can then reconnect it. Without an undo manager
    // `existing` is destroyed here and must not be used afterwards.
    performEffect (std::make_unique<AddOrRemoveEffect> (chain, existing, isPresetAlreadyModified (chain)));
}

void EffectsChainActionHelper::insertIntoConnection (std::unique_ptr<EffectBase> effect, ConnectionInfo& connection)
{
    if (effect == nullptr || connection.source == nullptr || connection.target == nullptr)
        return;

    const krm::ScopedStateChange change (chain.getGraphLock());
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // Taken before the move below empties `effect`; the new connections need it.
    auto* inserted = effect.get();
    connect (connection, true);
    if (!performEffect (
            std::make_unique<AddOrRemoveEffect> (chain, std::move (effect), isPresetAlreadyModified (chain))))
        return;

    // The insert uses port 0 on both sides, while the outer ends keep their ports: A port 1 to B
    // port 0 becomes A port 1 to X port 0, then X port 0 to B port 0.
    connect ({connection.source, connection.sourcePort, inserted, 0}, false);
    connect ({inserted, 0, connection.target, connection.targetPort}, false);
}
} // namespace pdb
