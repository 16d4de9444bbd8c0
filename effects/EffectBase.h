#pragma once

#include "core/DummyProcessor.h"
#include "core/VersionNumber.h"
#include "effects/LevelDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pdb
{
class EffectBase;
class SettledStates;

/** Kinds of node port. */
enum class PortType : std::int32_t
{
    Audio = 0,
    Modulation = 1,
    Level = 2
};

/** One edge of the effect graph: output port sourcePort of source feeds input port targetPort of target. */
struct ConnectionInfo
{
    EffectBase* source = nullptr;
    int sourcePort = 0;
    EffectBase* target = nullptr;
    int targetPort = 0;

    friend bool operator== (const ConnectionInfo& a, const ConnectionInfo& b) noexcept
    {
        return a.source == b.source && a.sourcePort == b.sourcePort && a.target == b.target &&
               a.targetPort == b.targetPort;
    }
    friend bool operator!= (const ConnectionInfo& a, const ConnectionInfo& b) noexcept { return !(a == b); }
};

/** The switch every node class puts first in its layout: bool "on_off", named "On/Off". */
inline std::unique_ptr<juce::AudioParameterBool> makeOnOffParameter (bool defaultOn, int versionHint = 1)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"on_off", versionHint}, "On/Off", defaultOn);
}

/** A juce::AudioProcessor whose plug-in side is inert: nodes get JUCE's parameter machinery, but only the
    effect chain drives them, never a host. */
class JuceProcWrapper : public krm::DummyProcessor
{
public:
    explicit JuceProcWrapper (const juce::String& processorName)
        : name (processorName)
    {
    }

    const juce::String getName() const override { return name; }
    int getNumPrograms() override { return 0; }

protected:
    juce::String name;
};

/** The settled state of a node whose warm-up settles one value that copies by assignment (a circuit object, a
    filter): the node's saveSettledState() and loadSettledState() are then one line each. */
template <typename Value>
struct AssignedSettledState;

/** Base of every node of the effect graph.

    A node owns its parameter state (type "Parameters", always with a bool "on_off"), typed input and output
    ports, the outgoing connections of each output port, one buffer and one level detector per input port, a
    graph position and two indices (forwarding slot, instance). The chain prepares it with prepareNode(),
    runs it with processNode() and saves it with createStateXml().
*/
class EffectBase : public JuceProcWrapper
{
public:
    /** The process-wide background queue nodes share (2048 entries, thread "Convolution background loader"),
        for effects that load impulse responses or tables in the background; it lives while any node that has
        asked for it does. JUCE's queue polls every 10 ms for as long as it exists, and none of this product's
        effects posts to it, so it is made on the first request only. */
    class ConvolutionMessageQueue : public juce::dsp::ConvolutionMessageQueue
    {
    public:
        ConvolutionMessageQueue()
            : juce::dsp::ConvolutionMessageQueue (2048)
        {
        }
    };

    static constexpr float noLevelDb = -100.0f;

    EffectBase (const juce::String& processorName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                std::vector<PortType> inputPortTypes, std::vector<PortType> outputPortTypes,
                juce::UndoManager* undoManager);

    /** One Audio input port and one Audio output port. */
    EffectBase (const juce::String& processorName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                juce::UndoManager* undoManager);

    ~EffectBase() override;

    /** How many nodes exist in the process, twins and nodes made for a warm-up included: whatever holds on to nodes
        shows here. Any thread. */
    static int getNumLiveNodes() noexcept { return numLiveNodes.load(); }

    const juce::String getName() const override { return name; }

    /** The shared background queue, made (and its thread started) on the first request. Not on the audio
        thread. */
    ConvolutionMessageQueue& getBackgroundQueue();

    //==============================================================================
    virtual int getCategory() const = 0;
    /** The node type's 36-character uid. */
    virtual juce::String getTypeUid() const = 0;

    /** The parameter state as "Parameters" with "x_pos", "y_pos" and "forwarding_params_slot_index". Any thread
        (a save): the tree as it was last restored, with every parameter's value read from the parameter itself,
        so nothing is flushed into the tree (nor through the undo manager) on the caller's thread. */
    virtual std::unique_ptr<juce::XmlElement> createStateXml();
    /** Restores what createStateXml() wrote; an element of another tag (or none) changes nothing. */
    virtual void setStateFromXml (const juce::XmlElement* xml, const krm::VersionNumber& stateVersion,
                                  bool restorePositionToo);

    /** Restores a state this build's createStateXml() wrote moments ago (nothing in it is upgraded) into `tree`, a
        parameter tree of this type, which becomes the tree the parameters live in; nothing goes through the undo
        manager. A node built again to bring back one that left the chain (an undo of a preset load) takes over the
        tree the node before it had: the history's steps of edits made on that node refer to that tree. Message
        thread, before the node joins a chain. */
    void restoreOwnState (const juce::XmlElement& xml, juce::ValueTree tree);

    virtual void inputConnectionChanged (int inputPort, bool connected);
    /** "Audio Input", "Modulation Output", ... */
    virtual juce::String getPortName (int portIndex, bool isInput) const;

    virtual void prepare (double sampleRate, int maximumBlockLength) = 0;
    virtual void release() {}
    /** Processes the block in place. */
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    /** Called instead of process() while "on_off" is off; the default passes the block on unchanged. */
    virtual void processWhenOff (juce::AudioBuffer<float>& buffer);

    /** Keeps the state that prepare() (with any warm-up) left the node in; prepareNode() calls it last. A node
        whose circuit has to settle after preparing copies its state here, so that restoreSettledState() can go
        back to it without running the warm-up again. The default keeps nothing. */
    virtual void keepSettledState() {}

    /** Goes back to the state kept by keepSettledState(), after a block that ran away (NaN or a huge value):
        a copy, no simulation, nothing allocated. The default prepares the node again, which for a node without
        a warm-up is as cheap. Audio thread. */
    virtual void restoreSettledState();

    /** Called by processNode() when the node, having run on one channel, is given two (the input mode changed from
        a mono one to stereo). A mono input feeds both channels alike, so the second channel carries on from a
        copy of the first's state, exactly as if it had run beside it all along. A node whose channels keep no
        state of their own leaves the default, which does nothing. Audio thread: a copy, nothing allocated. */
    virtual void copyFirstChannelToSecond() {}

    //==============================================================================
    /** What a node's warm-up leaves behind: the state its circuits settle in, held apart from the node, so that it
        can be computed on one instance off the audio thread, stored, and taken over by another instance of the same
        type. A node with a warm-up derives its own, holding whatever its warm-up settles (in whatever precision). */
    struct SettledState
    {
        virtual ~SettledState() = default;

        double sampleRate = 0.0; // what it was computed for; 0 until then
        int blockLength = 0;
    };

    /** A node whose prepare() runs a warm-up (a simulation until its circuit has settled) says so, so that the chain
        computes the states it settles in at every oversampling factor ahead of time (SettledStates) and a change of
        factor on the audio thread only copies one in. Such a node also overrides the five functions below. */
    virtual bool hasWarmUp() const noexcept { return false; }

    /** A new node of the same type, for the warm-up to run on. Made where the node gets its settled states (the
        thread that prepares the chain or adds the node). */
    virtual std::unique_ptr<EffectBase> createTwin() const { return nullptr; }

    /** An empty state of this node's kind. */
    virtual std::unique_ptr<SettledState> createSettledState() const { return nullptr; }

    /** Copies the state keepSettledState() kept into `state`. Never on the audio thread (it may allocate). */
    virtual void saveSettledState (SettledState&) const {}

    /** Makes a state made by saveSettledState() on a node of the same type, prepared alike, this node's state, as if
        its own warm-up had just ended. Audio thread: a copy, nothing allocated. */
    virtual void loadSettledState (const SettledState&) noexcept {}

    /** Everything prepare() does but the warm-up. */
    virtual void prepareWithoutWarmUp (double sampleRate, int maximumBlockLength)
    {
        prepare (sampleRate, maximumBlockLength);
    }

    //==============================================================================
    /** Prepares the node, sizes and clears the input-port buffers and resets the input level detectors. */
    void prepareNode (int maximumBlockLength, double sampleRate);

    /** prepareNode() for oversampling factor 2^factorIndex: a node with settled states that hold one for exactly
        this rate and length takes it (prepareWithoutWarmUp, then a copy) instead of running its warm-up; otherwise
        the warm-up runs here. Audio thread when the factor changes: prepared for the largest factor before, it
        allocates nothing; the chain changes factor only once hasSettledStateAt() says the copy is there. */
    void prepareNodeAtFactor (int factorIndex, int maximumBlockLength, double sampleRate);

    /** Everything prepareNode() does but the warm-up: gives the node room for this rate and length (its buffers),
        leaving its circuit unsettled until it is prepared again. */
    void prepareNodeWithoutWarmUp (int maximumBlockLength, double sampleRate);

    /** Whether prepareNodeAtFactor() with these arguments would copy a settled state in rather than run a warm-up:
        true for a node without settled states (one without a warm-up, or in no prepared chain), else whether the
        newest state of that factor is for exactly this rate and length. Whoever prepares the node (the audio
        thread): no lock, no allocation. */
    bool hasSettledStateAt (int factorIndex, int maximumBlockLength, double sampleRate) noexcept;

    /** The states this node's warm-up reaches at every factor, kept current by the chain; null for a node without
        a warm-up and for one in no prepared chain. Set while the audio thread cannot reach the node, or (the first
        time, from null) while it cannot prepare it. */
    void setSettledStates (std::shared_ptr<SettledStates> states) noexcept;
    const std::shared_ptr<SettledStates>& getSettledStates() const noexcept { return settledStates; }

    /** After a runaway block: restoreSettledState(), input-port buffers and input level detectors cleared.
        Audio thread; costs about a copy of the node's state. */
    void recoverNode();

    /** Meters the input when asked to, then runs process() or processWhenOff(); a block of two channels after one
        of one first calls copyFirstChannelToSecond(). Real-time safe. */
    void processNode (juce::AudioBuffer<float>& buffer);

    /** Called on connection.source with the chain lock held. */
    void addConnection (const ConnectionInfo& connection);
    /** Called on connection.source with the chain lock held; an unknown connection changes nothing. */
    void removeConnection (const ConnectionInfo& connection);

    /** Reads "x_pos" and "y_pos" of a "Parameters" element. */
    void restorePosition (const juce::XmlElement* xml);

    //==============================================================================
    int getNumInputPorts() const noexcept { return (int) inputTypes.size(); }
    int getNumOutputPorts() const noexcept { return (int) outputTypes.size(); }
    PortType getInputPortType (int port) const { return inputTypes[(size_t) port]; }
    PortType getOutputPortType (int port) const { return outputTypes[(size_t) port]; }
    const std::vector<PortType>& getInputPortTypes() const noexcept { return inputTypes; }
    const std::vector<PortType>& getOutputPortTypes() const noexcept { return outputTypes; }

    /** Outgoing connections of an output port, in order of addition. */
    const std::vector<ConnectionInfo>& getConnections (int outputPort) const { return outgoing[(size_t) outputPort]; }

    int getNumInputPortBuffers() const noexcept { return (int) inputBuffers.size(); }
    juce::AudioBuffer<float>& getInputPortBuffer (int port) { return inputBuffers[(size_t) port]; }

    /** The target port of every connection ending here, ascending, one entry per connection. */
    const std::vector<int>& getConnectedInputs() const noexcept { return connectedInputs; }

    /** Connections that delivered a block during the current traversal. */
    int getArrivals() const noexcept { return arrivals; }
    void setArrivals (int count) noexcept { arrivals = count; }
    int addArrival() noexcept { return ++arrivals; }

    /** Null stands for the buffer the node processed itself; only the Output node writes an entry. */
    juce::AudioBuffer<float>* getOutputPortResult (int port) const noexcept { return outputResults[(size_t) port]; }
    void setOutputPortResult (int port, juce::AudioBuffer<float>* buffer) noexcept
    {
        outputResults[(size_t) port] = buffer;
    }
    int getNumOutputPortResults() const noexcept { return (int) outputResults.size(); }

    juce::Point<float> getPosition() const noexcept { return position; }
    void setPosition (float x, float y) noexcept { position = {x, y}; }

    /** The forwarding slot group bound to this node; -1 for none. */
    int getForwardingSlotIndex() const noexcept { return forwardingSlotIndex; }
    void setForwardingSlotIndex (int index) noexcept { forwardingSlotIndex = index; }

    /** Tells apart nodes of one type in a chain; -1 while the node is in no chain. */
    int getInstanceIndex() const noexcept { return instanceIndex; }
    void setInstanceIndex (int index) noexcept { instanceIndex = index; }

    juce::MidiBuffer* getCurrentMidi() const noexcept { return currentMidi; }
    void setCurrentMidi (juce::MidiBuffer* midi) noexcept { currentMidi = midi; }

    /** The chain's host tempo in beats per minute; null until the node joins a chain. */
    const std::atomic<double>* getHostTempo() const noexcept { return hostTempo; }
    void setHostTempo (const std::atomic<double>* tempo) noexcept { hostTempo = tempo; }

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameters() const noexcept { return parameters; }

    /** True while "on_off" is on (a node without "on_off" counts as on). */
    bool isOn() const noexcept;

    bool isInputMeteringEnabled() const noexcept { return inputMetering; }
    void setInputMeteringEnabled (bool shouldMeter) noexcept { inputMetering = shouldMeter; }
    krm::LevelDetector<float>& getInputLevelDetector (int port) { return *inputDetectors[(size_t) port]; }
    /** The last published input level of a port, in dB. */
    float getInputLevel (int port) const { return inputDetectors[(size_t) port]->getLastResult(); }

protected:
    juce::MidiBuffer* currentMidi = nullptr;
    const std::atomic<double>* hostTempo = nullptr;
    juce::AudioProcessorValueTreeState parameters;

private:
    void meterInput (const juce::AudioBuffer<float>& buffer, krm::LevelDetector<float>& detector) noexcept;
    /** Sets the parameter to a restored value (a non-finite one falls back to the default) and gives its tree entry
        exactly what the parameter then holds, so that taking the tree over writes nothing back through the undo
        manager. */
    void settleRestoredValue (juce::RangedAudioParameter& param, std::atomic<float>& raw, juce::ValueTree& child,
                              float value);
    /** Makes `tree` the one the parameters live in, with the slot index and (when asked) the position of `xml`. */
    void takeTree (juce::ValueTree tree, const juce::XmlElement& xml, bool restorePositionToo);
    /** Keeps the tree's shape for createStateXml; the message thread calls it wherever the tree is replaced. */
    void keepTreeShape();
    void prepareInputs (int maximumBlockLength, double sampleRate);

    std::vector<juce::AudioBuffer<float>*> outputResults;
    std::vector<int> connectedInputs;
    std::atomic<float>* onOffValue = nullptr;
    std::vector<std::vector<ConnectionInfo>> outgoing;
    std::vector<juce::AudioBuffer<float>> inputBuffers;
    int arrivals = 0;
    int channelsLastBlock = 0; // 0: none since preparing, when both channels' states are alike
    double preparedRate = 0.0;
    int preparedLength = 0;
    juce::Point<float> position;
    std::shared_ptr<ConvolutionMessageQueue> backgroundQueue;
    std::shared_ptr<SettledStates> settledStates;
    std::atomic<SettledStates*> settledStatesInUse{nullptr}; // what preparing reads: no reference counting there
    bool inputMetering = false;
    std::vector<std::unique_ptr<krm::LevelDetector<float>>> inputDetectors;
    std::vector<PortType> inputTypes;
    std::vector<PortType> outputTypes;
    int forwardingSlotIndex = -1;
    int instanceIndex = -1;
    mutable juce::SpinLock treeShapeLock;
    std::shared_ptr<const juce::XmlElement> treeShape;

    static std::atomic<int> numLiveNodes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectBase)
};

template <typename Value>
struct AssignedSettledState final : EffectBase::SettledState
{
    Value value;

    static std::unique_ptr<EffectBase::SettledState> create() { return std::make_unique<AssignedSettledState>(); }

    static void save (EffectBase::SettledState& state, const Value& kept)
    {
        static_cast<AssignedSettledState&> (state).value = kept;
    }

    /** Audio thread: the live value was prepared alike, so the copy reuses whatever storage it has. */
    static void load (const EffectBase::SettledState& state, Value& live) noexcept
    {
        live = static_cast<const AssignedSettledState&> (state).value;
    }
};
} // namespace pdb
