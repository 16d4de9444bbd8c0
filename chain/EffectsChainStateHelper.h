#pragma once

#include "core/VersionNumber.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace krm
{
class DeferredAction;
class ForwardingParametersManager;
} // namespace krm

namespace pdb
{
class EffectsChain;

/** Writes the effect chain as one "effect_chain" element and rebuilds a chain from one.

    The loader never edits the chain directly: it tears the graph down and builds it up again through
    the undoable chain edits, so a load is one step in the undo history and everything that listens
    to the chain sees each effect leave and join. Damaged input is skipped element by element, never
    reported and never fatal; a connection that would close a cycle is dropped.
*/
class EffectsChainStateHelper
{
public:
    EffectsChainStateHelper (EffectsChain& chain, juce::UndoManager* undoManager, krm::DeferredAction& deferredAction);

    /** A new "effect_chain" element for the current chain. forPreset leaves out every node's
        "forwarding_params_slot_index" (it belongs to one processor instance, not to a preset).
        Any thread: it holds the chain's graph lock (the state lock) while it reads. */
    std::unique_ptr<juce::XmlElement> saveChainState (bool forPreset) const;

    /** A saved chain may hold at most this many effects and this many connections; the product's holds 10 and
        11. A bigger one is refused as a whole: each effect is a processor of its own. */
    static constexpr int maxSavedEffects = 256;
    static constexpr int maxSavedConnections = 1024;

    /** Whether an "effect_chain" element can be loaded: a failure, with a message for the user, when it holds
        more effects or connections than the limits above. Any thread. */
    static juce::Result checkChainState (const juce::XmlElement& element);

    /** Rebuilds the chain from an "effect_chain" element. Message thread only.

        Every action of the load goes into `undoManager` (none: applied without a record); with
        fromPreset false the load opens its own transaction, otherwise it joins the caller's.
        fromPreset also keeps the input and output nodes' parameters (only their positions move).
        The actions never touch the preset's modified flag; the caller owns that.
        The editor argument is accepted for callers that have one at hand and is not used.
        A chain that checkChainState() refuses is not loaded (the chain stays as it was); the result says why.
        The whole load is one state change (krm::ScopedStateChange): a reader of the saved state on another
        thread sees the chain as it was before or after it, and the host hears of the load once it is over. */
    juce::Result loadChainState (juce::UndoManager* undoManager, const juce::XmlElement& element,
                                 const krm::VersionNumber& version, bool fromPreset,
                                 juce::AudioProcessorEditor* editor = nullptr);

    /** Warms up, outside the state lock, the nodes that loading this "effect_chain" element will make (see
        EffectsChain::prewarmEffect), so that the load itself, inside the lock, warms nothing up. Message thread,
        before the load; an element the load would refuse, or a node it would skip, warms nothing. */
    void prewarmChainState (const juce::XmlElement& element, const krm::VersionNumber& version);

    /** The chain as an undo step keeps it while other nodes stand in its place (the chain a preset load or an A/B
        switch replaced): its saved state, as text, and each listed node's parameter tree, to which the history's
        steps of edits made on that node refer. It keeps no node alive: restoreKeptChain builds them again. */
    class KeptChain
    {
    public:
        /** About the memory it holds, in bytes. */
        size_t getSizeInBytes() const noexcept { return sizeInBytes; }

    private:
        friend class EffectsChainStateHelper;
        juce::String state;                 // "effect_chain" as saveChainState (false) writes it
        std::vector<juce::ValueTree> trees; // each listed node's, in list order
        size_t sizeInBytes = 0;
    };

    /** The chain as it stands, to be brought back by restoreKeptChain. Message thread. */
    KeptChain keepChain() const;

    /** Warms up, outside the state lock, the nodes restoreKeptChain will make (see prewarmChainState). Message
        thread, before it. */
    void prewarmKeptChain (const KeptChain& kept);

    /** Makes the kept chain the chain again, without an undo record, as one change of the state (see
        loadChainState): each listed node is built anew from its saved state and takes over its parameter tree, so
        that undoing or redoing an edit made on it reaches the new node; the input and output nodes keep their
        parameters and take their positions back, as a preset load leaves them. The actions never touch the
        preset's modified flag. Message thread. */
    void restoreKeptChain (const KeptChain& kept);

    /** loadChainState from any thread: runs at once on the message thread, otherwise queues the load
        on the chain's deferred action and, when `wait` is set, waits up to timeoutMs for it.
        Returns true when the load has run by the time this returns. */
    bool loadChainStateOnMessageThread (juce::UndoManager* undoManager, std::unique_ptr<juce::XmlElement> element,
                                        const krm::VersionNumber& version, bool fromPreset, bool wait,
                                        int timeoutMs = 5000);

    /** The processor's forwarding parameters (null until it has made them, and again while it tears them
        down): a load holds their host notifications back and gives them once at its end. */
    void setForwardingManager (krm::ForwardingParametersManager* manager) noexcept { forwardingManager = manager; }

private:
    /** The load as one change of the state; with `keptTrees`, a kept chain's (restoreKeptChain). */
    void loadChain (juce::UndoManager* undoManager, const juce::XmlElement& element, const krm::VersionNumber& version,
                    bool fromPreset, const std::vector<juce::ValueTree>* keptTrees);

    /** The load itself, inside loadChain's state change. */
    void loadChainGraph (juce::UndoManager* undoManager, const juce::XmlElement& element,
                         const krm::VersionNumber& version, bool fromPreset,
                         const std::vector<juce::ValueTree>* keptTrees);

    void prewarmNodes (const juce::XmlElement& element, const krm::VersionNumber& version, bool ownState);

    EffectsChain& chain;
    juce::UndoManager* undoManager;
    krm::DeferredAction& deferredAction;
    krm::ForwardingParametersManager* forwardingManager = nullptr;
    std::map<juce::String, bool> typesWithWarmUp; // by type uid; the message thread's

    JUCE_DECLARE_NON_COPYABLE (EffectsChainStateHelper)
};
} // namespace pdb
