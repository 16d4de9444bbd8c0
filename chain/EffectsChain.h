#pragma once

#include "chain/ChainIOStage.h"
#include "chain/GraphSchedule.h"
#include "chain/SettledStateKeeper.h"
#include "core/DeferredAction.h"
#include "core/ModifiedFlag.h"
#include "core/Signal.h"
#include "effects/EffectBase.h"
#include "effects/InputOutputNodes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace pdb
{
class EffectsChainActionHelper;
class EffectsChainStateHelper;

/** The effect graph of one processor: a list of effect nodes between the fixed Input and Output nodes,
    joined by connections from output ports to input ports.

    Once per block the audio thread pushes the graph buffer depth-first from the Input node along the
    connections (copying where the signal forks, waiting at nodes with several inputs until all have
    arrived) and hands what reaches the Output node to the output stage. Edits run on the message thread;
    the chain lock keeps them apart from the audio thread, which only ever tries it once per block.

    Any change of a listed node's parameter marks the current preset as modified.
*/
class EffectsChain : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The undo manager is the processor's (the one of its parameter state); it may be null in tests. */
    explicit EffectsChain (juce::UndoManager* undoManager);
    ~EffectsChain() override;

    //==============================================================================
    krm::Signal<EffectBase*> effectAdded;
    krm::Signal<const EffectBase*> effectRemoved;
    krm::Signal<> chainChanged;
    krm::Signal<ConnectionInfo> connectionAdded;
    krm::Signal<ConnectionInfo> connectionRemoved;

    //==============================================================================
    /** Takes the node over, numbers it among nodes of its type, prepares it and appends it. Message thread. */
    void addEffect (std::unique_ptr<EffectBase>& node);

    /** Takes the node out of the list (after removing its outgoing connections) and hands it to `out`,
        released and with empty input buffers. Message thread. */
    void removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& out);

    /** Prepares Input, Output and every listed node at the current (oversampled) rate and block length.
        The caller holds the chain lock. A node with a warm-up takes the state it settles in at that rate from
        its settled states (computed off the audio thread), so this allocates and simulates nothing when the
        audio thread calls it after a change of factor. */
    void prepareNodes();

    /** The largest oversampling factor (16x): preparation gives every node room for it. */
    static constexpr int maxOversamplingFactor = 16;

    //==============================================================================
    /** True when the connection names two nodes of this graph and existing ports, and adding it would not
        close a cycle (the traversal would never end). */
    bool canConnect (const ConnectionInfo& connection) const;

    /** True when `to` can be reached from `from` along existing connections (or is `from`). */
    bool isReachable (const EffectBase* from, const EffectBase* to) const;

    /** Adds the connection under the chain lock unless canConnect() refuses it. Emits nothing. */
    bool addConnection (const ConnectionInfo& connection);

    /** Removes the connection under the chain lock; an unknown one changes nothing. Emits nothing. */
    void removeConnection (const ConnectionInfo& connection);

    //==============================================================================
    /** Sets rate and block length, sizes the graph buffer for the largest oversampling factor and the
        stage's buffers for the block, primes the stage's gains and prepares the nodes under the chain lock.
        The processor builds the oversampler table before. */
    void prepareToPlay (double newSampleRate, int newMaximumBlockLength);

    using InputMeterCallback = std::function<void (juce::AudioBuffer<float>&)>;

    /** Points the signal-path stage at the processor's plug-in-wide parameters (bypass, input routing and
        level, dry/wet, output level, oversampling) and the processor itself. Message thread. */
    void attachParameters (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& owner);

    /** The chain's block step: tries the chain lock once; when an edit holds it, returns false and leaves
        `buffer` as it came. Otherwise routes the input ("in_mode"), applies the input gain, feeds the input
        meters, up-samples, runs the graph and the output stage into `buffer`, and restores the input when
        bypassed. Audio thread. */
    bool processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                       const InputMeterCallback& inputMeterCallback);
    bool processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        return processBlock (buffer, midi, {});
    }

    /** The graph step, with the chain lock held and the graph buffer filled with the block's input:
        traverses the graph and runs the output stage into `hostBuffer`. Audio thread. */
    void processGraph (juce::MidiBuffer& midi, juce::AudioBuffer<float>& hostBuffer, bool bypassed);
    void processGraph (juce::MidiBuffer& midi, juce::AudioBuffer<float>& hostBuffer)
    {
        processGraph (midi, hostBuffer, isBypassed());
    }

    /** After a runaway block: resets the oversamplers, snaps the gains and clears the input. Audio thread. */
    void resetAfterRunaway() noexcept;

    /** After a runaway block: every node goes back to the state its preparation left it in (their states may
        hold a NaN), by copying, when the chain lock is free; false when an edit held it. Audio thread. */
    bool recoverNodes();

    /** The oversampler table index selected by the parameters (the rendering pair when rendering offline). */
    int selectOversamplerIndex (bool allowRenderingPair) const noexcept;

    /** Listener of every parameter of every listed node: marks the current preset as modified and has the
        settled states of the nodes computed again. Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    const juce::OwnedArray<EffectBase>& getNodes() const noexcept { return nodes; }
    InputProcessor& getInputNode() noexcept { return inputNode; }
    OutputProcessor& getOutputNode() noexcept { return outputNode; }
    juce::SpinLock& getChainLock() noexcept { return chainLock; }

    /** The lock of the processor's saved state. The message thread holds it across each whole change of that
        state (krm::ScopedStateChange: one chain edit with the modified flag it sets, a state load, a preset load
        with its undo and redo, an A/B switch, a restore) and while it changes the node list or a connection; a
        save (on any thread) holds it while it reads. Nothing calls out of the plug-in while it is held. The audio
        thread never takes it. Taken before the chain lock. */
    juce::CriticalSection& getGraphLock() noexcept { return graphLock; }

    /** Warms a node up that is about to join (one made from the state about to be loaded), at the factor the chain
        runs at, outside any lock of the chain's: the node that joins with these settings then takes the result.
        Message thread, before the change of the state that adds the node. */
    void prewarmEffect (const EffectBase& node)
    {
        settledStateKeeper.prewarm (node, factorIndexOf (ioStage.getOversamplingFactor()));
    }

    /** Keeps the states the nodes' warm-ups reach at every factor current. */
    SettledStateKeeper& getSettledStateKeeper() noexcept { return settledStateKeeper; }

    /** The order the audio thread runs the graph in (tests and checks; message thread). */
    const GraphSchedule* getSchedule() const noexcept { return schedule.get(); }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    krm::DeferredAction& getDeferredAction() noexcept { return deferredAction; }
    ChainIOStage& getIOStage() noexcept { return ioStage; }
    juce::AudioBuffer<float>& getGraphBuffer() noexcept { return graphBuffer; }
    juce::AudioBuffer<float>& getBypassBuffer() noexcept { return bypassBuffer; }
    juce::MidiBuffer& getScaledMidi() noexcept { return scaledMidi; }

    std::atomic<double>& getHostTempo() noexcept { return hostTempo; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockLength() const noexcept { return maximumBlockLength; }
    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    void setMaximumBlockLength (int length) noexcept { maximumBlockLength = length; }

    /** The undoable composite edits (add, replace or remove, insert into a connection). */
    EffectsChainActionHelper& getActionHelper() noexcept { return *actionHelper; }
    /** Saves the chain as "effect_chain" and rebuilds it from one. */
    EffectsChainStateHelper& getStateHelper() noexcept { return *stateHelper; }

    /** Points the chain at the current preset's modified flag (the preset manager's), which edits of
        the graph and of the nodes' parameters set; null (as in tests of the bare graph) marks nothing.
        Message thread; the flag must outlive the chain or be withdrawn first. */
    void setModifiedFlag (krm::ModifiedFlag* flag) noexcept { modifiedFlag = flag; }
    krm::ModifiedFlag* getModifiedFlag() const noexcept { return modifiedFlag; }

    /** Sets the modified flag unless it is already set or there is none. Any thread. */
    void markPresetModified();

private:
    void prepareNodesAt (int factor);
    /** Whether every listed node can be prepared at this factor from a settled state (no warm-up). Audio thread,
        with the chain lock held. */
    bool canRunAtFactor (int factor) noexcept;
    static int factorIndexOf (int factor) noexcept;
    void changeGraph (const GraphSchedule::Edit& edit, const std::function<void()>& change);
    bool isInGraph (const EffectBase* node) const;
    void setParameterListening (EffectBase& node, bool listen);
    float readOutputLevel() const noexcept;
    bool isBypassed() const noexcept;

    double sampleRate = 48000.0;
    int maximumBlockLength = 512;
    ChainIOStage ioStage;
    juce::OwnedArray<EffectBase> nodes;
    juce::SpinLock chainLock;
    juce::CriticalSection graphLock;
    std::unique_ptr<GraphSchedule> schedule; // swapped inside the chain lock
    juce::UndoManager* undoManager = nullptr;
    InputProcessor inputNode;
    juce::AudioBuffer<float> graphBuffer;
    juce::AudioBuffer<float> bypassBuffer;
    OutputProcessor outputNode;
    krm::ModifiedFlag* modifiedFlag = nullptr;
    krm::DeferredAction deferredAction{32};
    juce::MidiBuffer scaledMidi;
    std::atomic<double> hostTempo{120.0};
    std::unique_ptr<EffectsChainActionHelper> actionHelper;
    std::unique_ptr<EffectsChainStateHelper> stateHelper;
    SettledStateKeeper settledStateKeeper; // after the nodes: it stops, then they go

    JUCE_DECLARE_NON_COPYABLE (EffectsChain)
};
} // namespace pdb
