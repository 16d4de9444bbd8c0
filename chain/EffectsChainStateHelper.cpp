/*
 * Turns the effect chain into an XML tree and rebuilds it from one, for saved states, presets and
 * the in-memory snapshots of keepChain. Saving writes each listed node with its state and its
 * outgoing connections, targets given as list positions, then Input and Output in the same form.
 * Every load goes through loadChain, which holds the graph lock and the host notifications around
 * loadChainGraph; that strips the connections, then the nodes, adds the saved nodes and only then
 * reconnects them, since a connection needs both ends in the list. The prewarm methods build
 * throwaway nodes from the same XML and are meant to run before the load.
 */
#include "chain/EffectsChainStateHelper.h"

#include "chain/ChainActions.h"
#include "chain/EffectRegistry.h"
#include "chain/EffectsChain.h"
#include "core/DeferredAction.h"
#include "core/ForwardingParameter.h"
#include "core/StateChange.h"

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pdb
{
namespace
{
// These names are the stored format: saving and loading both go through them, so changing one
// makes existing states and presets unreadable.
const juce::String effectChainTag{"effect_chain"};
const juce::String effectTag{"effect"};
const juce::String uidAttribute{"uid"};
const juce::String instAttribute{"inst"};
const juce::String nameAttribute{"name"};
// Sits on the node's own state element, not on the effect element around it.
const juce::String slotIndexAttribute{"forwarding_params_slot_index"};

// Port 0 becomes "port_0". checkChainState counts by the bare "port_" prefix, so the two must
// change together.
juce::String portTag (int port)
{
    return "port_" + juce::String (port);
}
juce::String connectionAttribute (int j)
{
    return "connection_" + juce::String (j);
}
juce::String connectionEndAttribute (int j)
{
    return "connection_end_" + juce::String (j);
}

// One saved connection end: the target's position in the node list, where a negative number means
// the Output node, and the input port on it.
struct SavedTarget
{
    int node = 0;
    int port = 0;
};

using SavedPorts = std::map<int, std::vector<SavedTarget>>;

int countConnections (EffectBase& node, int port)
{
    return (int) node.getConnections (port).size();
}
} // namespace

EffectsChainStateHelper::EffectsChainStateHelper (EffectsChain& c, juce::UndoManager* um, krm::DeferredAction& deferred)
    : chain (c)
    , undoManager (um)
    , deferredAction (deferred)
{
}

// Counts from the XML alone, so an oversized state is refused before the chain is touched. The
// Input and Output entries count as effects too, and a state exactly at a limit passes.
juce::Result EffectsChainStateHelper::checkChainState (const juce::XmlElement& element)
{
    int effects = 0, connections = 0;
    for (auto* saved : element.getChildWithTagNameIterator (effectTag))
    {
        ++effects;
        // Each connection takes two attributes, target and target port, so a port element with 6
        // attributes adds 3 connections. The tag is matched without regard to case, as the load
        // does.
        for (auto* child : saved->getChildIterator())
            if (child->getTagName().startsWithIgnoreCase ("port_"))
                connections += child->getNumAttributes() / 2;
    }

    if (effects > maxSavedEffects)
        return juce::Result::fail ("This effect chain holds " + juce::String (effects) + " effects, more than the " +
                                   juce::String (maxSavedEffects) + " that can be loaded. Nothing was changed.");

    if (connections > maxSavedConnections)
        return juce::Result::fail ("This effect chain holds " + juce::String (connections) +
                                   " connections, more than the " + juce::String (maxSavedConnections) +
                                   " that can be loaded. Nothing was changed.");

    return juce::Result::ok();
}

// Builds the tree under the graph lock, so that no edit can change the list or a connection
// between two nodes being written.
std::unique_ptr<juce::XmlElement> EffectsChainStateHelper::saveChainState (bool forPreset) const
{
    const juce::ScopedLock structure (chain.getGraphLock());
    auto root = std::make_unique<juce::XmlElement> (effectChainTag);
    auto& nodes = chain.getNodes();

    // Listed nodes come first, so that their order in the document equals their list positions,
    // which the connections refer to. Input and Output have no position and follow at the end.
    std::vector<EffectBase*> order (nodes.begin(), nodes.end());
    order.push_back (&chain.getInputNode());
    order.push_back (&chain.getOutputNode());

    // Maps a node to its list position, to avoid searching the list for each connection.
    std::unordered_map<const EffectBase*, int> listIndex;
    for (int i = 0; i < nodes.size(); ++i)
        listIndex.emplace (nodes[i], i);

    for (auto* node : order)
    {
        auto* effect = root->createNewChildElement (effectTag);
        auto state = node->createStateXml();

        effect->setAttribute (uidAttribute, node->getTypeUid());
        effect->setAttribute (instAttribute, node->getInstanceIndex());
        effect->setAttribute (nameAttribute, node->getName());

        if (state != nullptr)
        {
            // A preset carries no forwarding slot; other saves keep the slot the node had.
            if (forPreset)
                state->removeAttribute (slotIndexAttribute);
            // Must be added before the port elements: loading takes the first child element as the
            // node's state. The XML tree owns it from here.
            effect->addChildElement (state.release());
        }

        for (int port = 0; port < node->getNumOutputPorts(); ++port)
        {
            const auto& connections = node->getConnections (port);
            if (connections.empty())
                continue;

            // For a chain A, B where output 0 of A feeds input 1 of B and input 0 of Output, this
            // gives A a port_0 element with connection_0=1, connection_end_0=1, connection_1=-1
            // and connection_end_1=0.
            auto* portElement = effect->createNewChildElement (portTag (port));
            for (size_t j = 0; j < connections.size(); ++j)
            {
                const auto target = listIndex.find (connections[j].target);
                // Output is not in the index, so it is written as -1, which the load turns back
                // into the Output node.
                portElement->setAttribute (connectionAttribute ((int) j),
                                           target != listIndex.end() ? target->second : -1);
                portElement->setAttribute (connectionEndAttribute ((int) j), connections[j].targetPort);
            }
        }
    }

    return root;
}

// The size check comes first, so a failed result means the chain is unchanged. Entries dropped
// during the load itself, such as unknown types, don't make it fail.
juce::Result EffectsChainStateHelper::loadChainState (juce::UndoManager* um, const juce::XmlElement& element,
                                                      const krm::VersionNumber& version, bool fromPreset,
                                                      juce::AudioProcessorEditor*)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto check = checkChainState (element); check.failed())
        return check;

    loadChain (um, element, version, fromPreset, nullptr);
    return juce::Result::ok();
}

void EffectsChainStateHelper::loadChain (juce::UndoManager* um, const juce::XmlElement& element,
                                         const krm::VersionNumber& version, bool fromPreset,
                                         const std::vector<juce::ValueTree>* keptTrees)
{
    // A reader of the saved state waits for the whole load rather than see half of it; what the load tells the
    // host waits until it is over.
    const krm::ScopedStateChange change (chain.getGraphLock());

    // Host notifications about parameter changes are held back for the whole load and given once.
    auto* fm = forwardingManager;
    // Remembers the earlier value because loads can nest: an inner load finds true here and puts
    // true back, leaving the notification to the outermost one. Without a manager the value is not
    // used.
    const auto previousHold = fm != nullptr ? std::exchange (fm->deferHostNotifications, true) : true;

    loadChainGraph (um, element, version, fromPreset, keptTrees);

    if (fm != nullptr)
    {
        // Has to come before the notification, which stays silent while the hold is set.
        fm->deferHostNotifications = previousHold;
        fm->notifyHostOfParameterInfoChange(); // says nothing while an outer load still holds back
    }
}

// Takes the text and the parameter trees under one hold of the graph lock, so both describe the
// same chain. saveChainState takes the lock again, which works because a juce::CriticalSection is
// re-entrant.
EffectsChainStateHelper::KeptChain EffectsChainStateHelper::keepChain() const
{
    KeptChain kept;
    const juce::ScopedLock structure (chain.getGraphLock());

    // As text: a parsed document takes several times the memory, and a history holds many.
    kept.state = saveChainState (false)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // Each parameter entry of a tree is a shared object with its own property set.
    constexpr size_t treeEntryBytes = 256;
    // An estimate for budgeting, not an exact figure: a node whose tree has 10 children adds 256 *
    // 11 = 2816 bytes plus one ValueTree handle.
    kept.sizeInBytes = sizeof (KeptChain) + kept.state.getNumBytesAsUTF8();
    for (auto* node : chain.getNodes())
    {
        // Copying a ValueTree shares its data, so the snapshot keeps the node's actual tree alive.
        // The order is that of the list, without Input and Output, and loadChainGraph pairs trees
        // with saved nodes by that order.
        kept.trees.push_back (node->getParameters().state);
        kept.sizeInBytes +=
            sizeof (juce::ValueTree) + treeEntryBytes * (size_t) (1 + kept.trees.back().getNumChildren());
    }
    return kept;
}

// Reads the nodes with restoreOwnState, as restoreKeptChain will, so that the warmed-up settings
// match those of the nodes that join later.
void EffectsChainStateHelper::prewarmKeptChain (const KeptChain& kept)
{
    if (const auto element = juce::parseXML (kept.state))
        prewarmNodes (*element, {}, true);
}

// Passes no undo manager, so the restore records no undo steps of its own. Being loaded as a
// preset, it restores only the positions of Input and Output. Text that can't be parsed leaves the
// chain as it is.
void EffectsChainStateHelper::restoreKeptChain (const KeptChain& kept)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto element = juce::parseXML (kept.state))
        loadChain (nullptr, *element, {}, true, &kept.trees);
}

// A state the load would refuse is not worth warming up, so it is skipped by the same check.
void EffectsChainStateHelper::prewarmChainState (const juce::XmlElement& element, const krm::VersionNumber& version)
{
    if (checkChainState (element).failed())
        return;

    prewarmNodes (element, version, false);
}

void EffectsChainStateHelper::prewarmNodes (const juce::XmlElement& element, const krm::VersionNumber& version,
                                            bool ownState)
{
    // The nodes the load makes with a warm-up, made the same way (registry, then the saved parameters), for their
    // settings. Which types have one is learnt once per type.
    const auto& registry = EffectRegistry::getInstance();
    for (auto* saved : element.getChildIterator())
    {
        const auto uid = saved->getStringAttribute (uidAttribute);
        if (saved->getTagName() != effectTag || uid.isEmpty())
            continue;

        // A type known to have no warm-up is skipped without building a node. Types the registry
        // can't create are remembered as false as well.
        auto known = typesWithWarmUp.find (uid);
        if (known != typesWithWarmUp.end() && !known->second)
            continue;

        // A temporary node that never joins the chain, hence no undo manager; it is gone at the
        // end of this pass.
        auto node = registry.create (uid, nullptr);
        typesWithWarmUp[uid] = node != nullptr && node->hasWarmUp();
        if (node == nullptr || !node->hasWarmUp())
            continue;

        // The settings must be in place before the warm-up, because the result is only of use to a
        // node that joins with the same ones.
        if (auto* state = saved->getFirstChildElement())
        {
            if (ownState)
                node->restoreOwnState (*state, node->getParameters().state);
            else
                node->setStateFromXml (state, version, true);
        }
        chain.prewarmEffect (*node);
    }
}

void EffectsChainStateHelper::loadChainGraph (juce::UndoManager* um, const juce::XmlElement& element,
                                              const krm::VersionNumber& version, bool fromPreset,
                                              const std::vector<juce::ValueTree>* keptTrees)
{
    // Outside a preset load, the whole load becomes an undo step of its own. A preset load starts
    // none here, so its edits join the transaction the undo manager has open.
    if (!fromPreset && um != nullptr)
        um->beginNewTransaction();

    // Actions of a load are made "already modified": they never touch the preset's flag.
    const auto removeConnection = [&] (const ConnectionInfo& c)
    { performChainEdit (um, std::make_unique<AddOrRemoveConnection> (chain, c, true, true)); };

    // 1. Every connection out.
    auto& nodes = chain.getNodes();
    // Connections go before nodes, so no node leaves while another still points at it. Undo runs
    // the actions backwards and so brings the nodes back before their connections.
    std::vector<EffectBase*> sources (nodes.begin(), nodes.end());
    sources.push_back (&chain.getInputNode());
    for (auto* node : sources)
        for (int port = 0; port < node->getNumOutputPorts(); ++port)
            for (int left = countConnections (*node, port); left > 0;)
            {
                // Taken from the back until none are left: 3 connections go 3, 2, 1, 0. If a
                // removal has no effect, the count stays at 3 and the loop gives up on this port.
                removeConnection (node->getConnections (port).back());
                const auto now = countConnections (*node, port);
                if (now >= left)
                    break; // nothing moved; don't spin
                left = now;
            }

    // 2. Every effect out, last first. Those no history keeps go once the new ones have joined: what the nodes share
    //    (the render pool and its threads) stays up across the load instead of ending and starting again.
    std::vector<std::unique_ptr<AddOrRemoveEffect>> leaving;
    for (int left = nodes.size(); left > 0;)
    {
        auto removal = std::make_unique<AddOrRemoveEffect> (chain, nodes.getLast(), true);
        // UndoManager::perform refuses new actions while an undo or redo is running, so the
        // removal is then carried out directly, as it is without an undo manager. The undo manager
        // owns an action passed to it; a direct one is kept in `leaving` until this function
        // returns.
        if (um != nullptr && !um->isPerformingUndoRedo())
            um->perform (removal.release());
        else if (removal->perform())
            leaving.push_back (std::move (removal));
        // If the list did not shrink, the last node could not be removed, and trying again would
        // loop forever.
        if (nodes.size() >= left)
            break;
        left = nodes.size();
    }

    // 3. The saved nodes, in document order; remember their saved connections by node key.
    std::map<int, SavedPorts> savedConnections;
    auto& inputNode = chain.getInputNode();
    auto& outputNode = chain.getOutputNode();

    // Restores one node from its saved element and notes its connections under `key`. A kept tree
    // takes precedence; otherwise the full state is loaded, or just the position for Input and
    // Output in a preset. Connections can't be made yet, as their targets may not have joined.
    const auto restoreNode = [&] (EffectBase& node, const juce::XmlElement& saved, bool fullRestore, int key,
                                  const juce::ValueTree* keptTree)
    {
        if (auto* state = saved.getFirstChildElement())
        {
            if (keptTree != nullptr)
                node.restoreOwnState (*state, *keptTree);
            else if (fullRestore)
                node.setStateFromXml (state, version, true);
            else
                node.restorePosition (state);
        }

        // Output starts no connections. For a repeated key, such as a second Input entry, the
        // first set of connections stands.
        if (&node == &outputNode || savedConnections.count (key) != 0)
            return;

        SavedPorts ports;
        for (int port = 0; port < node.getNumOutputPorts(); ++port)
        {
            const auto tag = portTag (port);
            for (auto* child : saved.getChildIterator())
            {
                if (!child->getTagName().equalsIgnoreCase (tag))
                    continue;

                auto& targets = ports[port];
                const int n = child->getNumAttributes() / 2;
                for (int j = 0; j < n; ++j)
                    targets.push_back ({child->getIntAttribute (connectionAttribute (j), 0),
                                        child->getIntAttribute (connectionEndAttribute (j), 0)});
                // Only the first element for a port counts; repeats are ignored.
                break;
            }
        }
        savedConnections.emplace (key, std::move (ports));
    };

    const auto& registry = EffectRegistry::getInstance();
    size_t listed = 0; // a kept chain's trees are in the order of its listed nodes
    for (auto* saved : element.getChildIterator())
    {
        if (saved->getTagName() != effectTag)
            continue;

        const auto uid = saved->getStringAttribute (uidAttribute);
        const auto inst = saved->getIntAttribute (instAttribute, -1);
        if (uid.isEmpty())
            continue;

        // Input and Output belong to the chain permanently, so they are restored in place rather
        // than created. They are skipped before `listed` advances, since a kept chain has no trees
        // for them.
        if (uid == inputNode.getTypeUid())
        {
            restoreNode (inputNode, *saved, !fromPreset, -1, nullptr);
            continue;
        }
        if (uid == outputNode.getTypeUid())
        {
            restoreNode (outputNode, *saved, !fromPreset, -1, nullptr);
            continue;
        }

        // Advances even when the type turns out to be unknown, so that later nodes still get their
        // own kept tree.
        const auto index = listed++;
        auto node = registry.create (uid, chain.getUndoManager());
        if (node == nullptr)
            continue;

        node->setInstanceIndex (inst);
        // The key is the list size before the node joins, which is the position it is appended at:
        // the first node gets 0, the second 1. Its state is restored first, so it joins with its
        // final settings.
        restoreNode (*node, *saved, true, nodes.size(),
                     keptTrees != nullptr && index < keptTrees->size() ? &(*keptTrees)[index] : nullptr);
        performChainEdit (um, std::make_unique<AddOrRemoveEffect> (chain, std::move (node), true));
    }

    // 4. Reconnect, with saved indices taken as they stand now. Targets outside the list, self
    //    connections, ports that don't exist, edges that would close a cycle and a second copy of an
    //    edge are dropped (the chain refuses the last two).
    for (const auto& [key, ports] : savedConnections)
    {
        // Key -1 is the Input node. A key past the end of the list, as after a node that failed to
        // join, has no source and is skipped.
        EffectBase* source = key < 0 ? &inputNode : (key < nodes.size() ? nodes[key] : nullptr);
        if (source == nullptr)
            continue;

        for (const auto& [port, targets] : ports)
        {
            if (port >= source->getNumOutputPorts())
                continue;

            for (const auto& saved : targets)
            {
                // With two nodes listed, a saved 1 is the second node, -1 is Output, and 2 finds
                // nothing and is dropped.
                EffectBase* target =
                    saved.node < 0 ? &outputNode : (saved.node < nodes.size() ? nodes[saved.node] : nullptr);
                if (target == nullptr || target == source || saved.port < 0 || saved.port >= target->getNumInputPorts())
                    continue;

                // The first flag is false for adding, where step 1 passes true to remove.
                performChainEdit (um, std::make_unique<AddOrRemoveConnection> (
                                          chain, ConnectionInfo{source, port, target, saved.port}, false, true));
            }
        }
    }

    // Emitted once, when the graph is complete. Nodes held in `leaving` still exist at this point,
    // so listeners can let go of them first.
    chain.chainChanged();
}

// For callers on any thread: hands the load to the message thread, which loadChainState requires.
// Having no element counts as success with nothing to do.
bool EffectsChainStateHelper::loadChainStateOnMessageThread (juce::UndoManager* um,
                                                             std::unique_ptr<juce::XmlElement> element,
                                                             const krm::VersionNumber& version, bool fromPreset,
                                                             bool wait, int timeoutMs)
{
    if (element == nullptr)
        return true;

    // The callable needs to be copyable, which a unique_ptr capture would prevent. Shared
    // ownership also keeps the XML alive for as long as the callable exists, even after this
    // method has returned.
    std::shared_ptr<juce::XmlElement> state (std::move (element));
    return krm::callOnMessageThreadAndWait (
        deferredAction, [this, um, state, version, fromPreset] { loadChainState (um, *state, version, fromPreset); },
        wait ? timeoutMs : 0);
}
} // namespace pdb
