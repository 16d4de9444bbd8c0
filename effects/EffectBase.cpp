/*
 * Runs what effect nodes have in common around their own DSP: parameter state, preparation, input
 * metering, the on/off switch and the edges between nodes. A node is prepared by one of the
 * prepareNode functions, then processNode() meters the input and hands the block to process() or
 * processWhenOff(). Restoring a state settles each known parameter first and swaps the tree in
 * afterwards, while saving works from an XML snapshot of the tree with live values filled in.
 * Edges are stored with their source, and the target keeps a sorted list of connected input ports.
 */
#include "effects/EffectBase.h"

#include "core/Identifiers.h"
#include "effects/SettledStates.h"

#include <algorithm>
#include <cmath>

namespace pdb
{
namespace
{
const juce::Identifier paramTreeType{"PARAM"}; // JUCE's child type for one parameter
const juce::Identifier paramIdProperty{"id"};
const juce::Identifier paramValueProperty{"value"};
const juce::String onOffId{"on_off"};

const juce::Identifier xPosAttribute{"x_pos"};
const juce::Identifier yPosAttribute{"y_pos"};
const juce::Identifier slotIndexAttribute{"forwarding_params_slot_index"};

// Nodes share one background queue; it is made on the first request and goes with the last node holding it.
std::shared_ptr<EffectBase::ConvolutionMessageQueue> acquireSharedQueue()
{
    // The lock joins the check and the creation, so two nodes asking at the same time get the same
    // queue. The weak pointer does not keep the queue alive by itself.
    static juce::SpinLock lock;
    static std::weak_ptr<EffectBase::ConvolutionMessageQueue> shared;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = shared.lock())
        return existing;

    auto queue = std::make_shared<EffectBase::ConvolutionMessageQueue>();
    shared = queue;
    return queue;
}

// RMS level in dB relative to an amplitude of 1, no lower than noLevelDb: a constant 0.5 gives
// about -6.02 dB. numSamples must be above zero, which meterInput() checks before it calls.
float channelLevelDb (const float* samples, int numSamples) noexcept
{
    double sumOfSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sumOfSquares += (double) samples[i] * (double) samples[i];

    const auto rms = std::sqrt (sumOfSquares / (double) numSamples);

    // Silence would send the logarithm to minus infinity. The comparison is also false for NaN, so
    // a block holding a NaN sample reports noLevelDb as well.
    if (rms > 0.0)
        return std::max (EffectBase::noLevelDb, (float) (20.0 * std::log10 (rms)));

    return EffectBase::noLevelDb;
}
} // namespace

//==============================================================================
std::atomic<int> EffectBase::numLiveNodes{0};

EffectBase::EffectBase (const juce::String& processorName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                        std::vector<PortType> inputPortTypes, std::vector<PortType> outputPortTypes,
                        juce::UndoManager* undoManager)
    : JuceProcWrapper (processorName)
    , parameters (*this, undoManager, krm::PresetIds::parameters, std::move (layout))
    , inputTypes (std::move (inputPortTypes))
    , outputTypes (std::move (outputPortTypes))
{
    ++numLiveNodes;
    // Holds at least one entry even for a node without output ports, whereas the edge lists and
    // input buffers below match the port counts exactly.
    outputResults.assign ((size_t) std::max (getNumOutputPorts(), 1), nullptr);
    outgoing.resize ((size_t) getNumOutputPorts());
    inputBuffers.resize ((size_t) getNumInputPorts());

    for (int i = 0; i < getNumInputPorts(); ++i)
        inputDetectors.push_back (std::make_unique<krm::LevelDetector<float>>());

    // Keeping the pointer spares isOn() a lookup by name for each block.
    onOffValue = parameters.getRawParameterValue (onOffId);
    jassert (onOffValue != nullptr); // every node class starts its layout with "on_off"
    keepTreeShape();
}

// Takes a fresh snapshot of the parameter tree for createStateXml(). It has to follow each
// replacement of the tree, or saving would go on using the old one. The XML is built before the
// lock is taken, and the previous snapshot, swapped into the local, is let go after the lock has
// been released, so the lock covers just a pointer swap.
void EffectBase::keepTreeShape()
{
    std::shared_ptr<const juce::XmlElement> shape = parameters.state.createXml();
    const juce::SpinLock::ScopedLockType sl (treeShapeLock);
    std::swap (treeShape, shape);
}

// The first call takes a share in the common queue. The member holds on to it, which keeps the
// returned reference valid after the call.
EffectBase::ConvolutionMessageQueue& EffectBase::getBackgroundQueue()
{
    if (backgroundQueue == nullptr)
        backgroundQueue = acquireSharedQueue();

    return *backgroundQueue;
}

EffectBase::EffectBase (const juce::String& processorName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                        juce::UndoManager* undoManager)
    : EffectBase (processorName, std::move (layout), {PortType::Audio}, {PortType::Audio}, undoManager)
{
}

EffectBase::~EffectBase()
{
    --numLiveNodes;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> EffectBase::createStateXml()
{
    // Copying the tree flushes pending values into it through the processor's undo manager, which the message
    // thread uses at the same time: the values come from the parameters instead, which is what the flush would
    // have written. Only a restore changes the rest of the tree.
    std::shared_ptr<const juce::XmlElement> shape;
    {
        // The lock is held just long enough to take a share in the snapshot. The snapshot is
        // constant, so the deep copy below can run while another thread installs a new one.
        const juce::SpinLock::ScopedLockType sl (treeShapeLock);
        shape = treeShape;
    }

    auto xml = shape != nullptr ? std::make_unique<juce::XmlElement> (*shape)
                                : std::make_unique<juce::XmlElement> (krm::PresetIds::parameters);
    // Children whose id matches no parameter keep what the snapshot holds for them.
    for (auto* child : xml->getChildWithTagNameIterator (paramTreeType))
        if (auto* param = parameters.getParameter (child->getStringAttribute (paramIdProperty)))
            child->setAttribute (paramValueProperty, (double) param->convertFrom0to1 (param->getValue()));

    // Position and slot index live in members, not in the tree, so they are added at the time of
    // saving.
    xml->setAttribute (xPosAttribute, (double) position.x);
    xml->setAttribute (yPosAttribute, (double) position.y);
    xml->setAttribute (slotIndexAttribute, forwardingSlotIndex);
    return xml;
}

// A null element, a foreign tag or an unreadable tree leaves the node as it was. Children with
// unknown ids stay in the new tree but set nothing, and a known parameter without a value falls
// back to its default, except for on/off.
void EffectBase::setStateFromXml (const juce::XmlElement* xml, const krm::VersionNumber&, bool restorePositionToo)
{
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    if (!newState.isValid())
        return;

    // Settle every restored value before the tree goes in. Saved states can hold "nan" or "inf" (JUCE reads
    // them and the ranges pass NaN on), which fall back to the default.
    bool hasOnOff = false;

    for (auto child : newState)
    {
        const auto id = child.getProperty (paramIdProperty).toString();
        auto* param = parameters.getParameter (id);
        auto* raw = parameters.getRawParameterValue (id);

        if (param == nullptr || raw == nullptr)
            continue;

        const auto* value = child.getPropertyPointer (paramValueProperty);

        if (id == onOffId)
        {
            hasOnOff = true;

            // A state without its on/off value leaves the node on.
            if (value == nullptr)
            {
                settleRestoredValue (*param, *raw, child, 1.0f);
                continue;
            }
        }

        settleRestoredValue (*param, *raw, child,
                             value != nullptr ? (float) *value : param->convertFrom0to1 (param->getDefaultValue()));
    }

    // A state with no on/off child at all also leaves the node on. The child is created so that
    // the new tree holds an entry for the parameter.
    if (!hasOnOff)
    {
        if (auto* param = parameters.getParameter (onOffId))
        {
            juce::ValueTree child (paramTreeType);
            child.setProperty (paramIdProperty, onOffId, nullptr);
            settleRestoredValue (*param, *parameters.getRawParameterValue (onOffId), child, 1.0f);
            newState.appendChild (child, nullptr);
        }
    }

    takeTree (newState, *xml, restorePositionToo);
}

// Writes the saved values into a tree that already exists and makes it the current one. A
// parameter that the XML does not mention keeps its present value, unlike in setStateFromXml(),
// where a child without a value goes to the default.
void EffectBase::restoreOwnState (const juce::XmlElement& xml, juce::ValueTree tree)
{
    // The tree keeps its children: the history's steps refer to them, not to the tree itself.
    for (auto child : tree)
    {
        const auto id = child.getProperty (paramIdProperty).toString();
        auto* param = parameters.getParameter (id);
        auto* raw = parameters.getRawParameterValue (id);
        if (param == nullptr || raw == nullptr)
            continue;

        const auto* saved = xml.getChildByAttribute (paramIdProperty.toString(), id);
        settleRestoredValue (*param, *raw, child,
                             saved != nullptr ? (float) saved->getDoubleAttribute (paramValueProperty.toString())
                                              : raw->load());
    }

    takeTree (tree, xml, true);
}

// Sends one value through the parameter and writes back what the parameter made of it. The
// conversion to 0..1 clamps to the range, so a saved 3.7 for a parameter from 0 to 1 ends up as 1
// in both places.
void EffectBase::settleRestoredValue (juce::RangedAudioParameter& param, std::atomic<float>& raw,
                                      juce::ValueTree& child, float value)
{
    if (!std::isfinite (value))
        value = param.convertFrom0to1 (param.getDefaultValue());

    param.setValueNotifyingHost (param.convertTo0to1 (value));
    // Read back after the parameter was set, so tree and parameter agree and installing the tree
    // changes no value.
    child.setProperty (paramValueProperty, raw.load(), nullptr);
}

// The last step of both restores. The values in the tree must be settled by then, since assigning
// the state connects the parameters to its children.
void EffectBase::takeTree (juce::ValueTree tree, const juce::XmlElement& xml, bool restorePositionToo)
{
    // Assigned rather than replaceState(): that would also clear the processor's undo history, which a
    // preset load (itself an undoable action) relies on.
    parameters.state = tree;
    keepTreeShape();

    // -1 stands in when the state has no slot index.
    forwardingSlotIndex = xml.getIntAttribute (slotIndexAttribute, -1);

    if (restorePositionToo)
        restorePosition (&xml);
}

// Leaves the position alone for a null element or a foreign tag. In a matching element, a missing
// coordinate becomes 0.
void EffectBase::restorePosition (const juce::XmlElement* xml)
{
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType().toString()))
        return;

    position = {(float) xml->getDoubleAttribute (xPosAttribute, 0.0),
                (float) xml->getDoubleAttribute (yPosAttribute, 0.0)};
}

// Does nothing by default; addConnection() and removeConnection() call it once the port lists are
// up to date.
void EffectBase::inputConnectionChanged (int, bool) {}

juce::String EffectBase::getPortName (int portIndex, bool isInput) const
{
    const auto& types = isInput ? inputTypes : outputTypes;

    if (!juce::isPositiveAndBelow (portIndex, (int) types.size()))
        return {};

    juce::String text;

    switch (types[(size_t) portIndex])
    {
    case PortType::Audio:
        text = "Audio";
        break;
    case PortType::Modulation:
        text = "Modulation";
        break;
    case PortType::Level:
        text = "Level";
        break;
    }

    return text + (isInput ? " Input" : " Output");
}

// Leaves the buffer untouched, so by default a node that is off passes its input through.
void EffectBase::processWhenOff (juce::AudioBuffer<float>&) {}

//==============================================================================
void EffectBase::prepareNode (int maximumBlockLength, double sampleRate)
{
    // Stored before anything else because the default restoreSettledState() prepares again from
    // these two values.
    preparedRate = sampleRate;
    preparedLength = maximumBlockLength;
    prepare (sampleRate, maximumBlockLength);
    // Kept straight after prepare(), before audio has run, so a later recovery returns to the
    // state the warm-up ended in.
    keepSettledState();
    prepareInputs (maximumBlockLength, sampleRate);
}

void EffectBase::prepareNodeAtFactor (int factorIndex, int maximumBlockLength, double sampleRate)
{
    // The rate and length are compared exactly: the chain and SettledStates::compute both get them as the same
    // products of the prepared rate and length with the factor.
    auto* states = settledStatesInUse.load (std::memory_order_acquire);
    const auto* state = states != nullptr ? states->latest (factorIndex) : nullptr;
    // A state belongs to one rate and block length. If it is absent or differs in either, the node
    // goes through the full preparation with its warm-up.
    if (state == nullptr || state->sampleRate != sampleRate || state->blockLength != maximumBlockLength)
    {
        prepareNode (maximumBlockLength, sampleRate);
        return;
    }

    preparedRate = sampleRate;
    preparedLength = maximumBlockLength;
    // Preparing comes before loading, since it sets the node up anew and would undo a loaded
    // state. Keeping comes last, so that recoverNode() returns to the loaded state.
    prepareWithoutWarmUp (sampleRate, maximumBlockLength);
    loadSettledState (*state);
    keepSettledState();
    prepareInputs (maximumBlockLength, sampleRate);
}

void EffectBase::prepareNodeWithoutWarmUp (int maximumBlockLength, double sampleRate)
{
    // Neither loads a settled state nor calls keepSettledState(), unlike the two functions above.
    preparedRate = sampleRate;
    preparedLength = maximumBlockLength;
    prepareWithoutWarmUp (sampleRate, maximumBlockLength);
    prepareInputs (maximumBlockLength, sampleRate);
}

bool EffectBase::hasSettledStateAt (int factorIndex, int maximumBlockLength, double sampleRate) noexcept
{
    // Without a store there is no state to wait for, hence true. It does not promise a stored
    // state: prepareNodeAtFactor() would then run the full preparation.
    auto* states = settledStatesInUse.load (std::memory_order_acquire);
    if (states == nullptr)
        return true;

    const auto* state = states->latest (factorIndex);
    return state != nullptr && state->sampleRate == sampleRate && state->blockLength == maximumBlockLength;
}

void EffectBase::setSettledStates (std::shared_ptr<SettledStates> states) noexcept
{
    // Readers go through the raw pointer without touching the reference count, while the shared
    // pointer owns the store. The new address is published before the assignment below gives up
    // the old store, and the release order pairs with the acquire loads.
    settledStatesInUse.store (states.get(), std::memory_order_release);
    settledStates = std::move (states);
}

void EffectBase::prepareInputs (int maximumBlockLength, double sampleRate)
{
    // Zero marks that no block has run yet, so a first stereo block is not taken for a change from
    // mono.
    channelsLastBlock = 0;

    for (auto& buffer : inputBuffers)
    {
        // The last argument reuses memory that is already large enough, so going to a shorter
        // block need not allocate. Old samples may remain, which the clearing below removes.
        if (buffer.getNumSamples() != maximumBlockLength || buffer.getNumChannels() != 2)
            buffer.setSize (2, maximumBlockLength, false, false, true);

        if (!buffer.hasBeenCleared())
            buffer.clear();
    }

    for (auto& detector : inputDetectors)
    {
        detector->prepare (sampleRate, maximumBlockLength);
        // Attack 15 ms, release 150 ms.
        detector->setCoefficients (detector->coefficientForTime (15.0f), detector->coefficientForTime (150.0f));
    }
}

// The fallback repeats the whole preparation, warm-up included. A node that keeps its settled
// state overrides this to copy it back instead, as DiodeDrive does.
void EffectBase::restoreSettledState()
{
    prepare (preparedRate, preparedLength);
}

// Returns the node to its state after preparation at the same rate and length: the DSP first, then
// the input buffers and detectors. It does nothing while the prepared length is zero.
void EffectBase::recoverNode()
{
    if (preparedLength <= 0)
        return;

    restoreSettledState();
    channelsLastBlock = 0;

    for (auto& buffer : inputBuffers)
        if (!buffer.hasBeenCleared())
            buffer.clear();

    for (auto& detector : inputDetectors)
        detector->reset();
}

// Relaxed order is enough because no other data is read on the strength of this value.
bool EffectBase::isOn() const noexcept
{
    // Both zeros mean off; a node without the parameter is on.
    return onOffValue == nullptr || onOffValue->load (std::memory_order_relaxed) != 0.0f;
}

void EffectBase::meterInput (const juce::AudioBuffer<float>& buffer, krm::LevelDetector<float>& detector) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // An empty block has no level; publishing 0 dB here would read as a full-scale signal.
    if (numSamples <= 0 || numChannels <= 0)
    {
        detector.setLastResult (noLevelDb);
        return;
    }

    float blockValue = noLevelDb;

    // A buffer marked as cleared is known to be silent, so the scan is skipped and the level stays
    // at noLevelDb.
    if (!buffer.hasBeenCleared())
    {
        float sum = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            sum += channelLevelDb (buffer.getReadPointer (ch), numSamples);

        // The mean is taken over decibels, not power: channels at -6 and -40 dB give -23 dB.
        blockValue = sum / (float) numChannels;
    }

    // The block's single level is fed in once per sample, so the attack and release times hold
    // whatever the block length.
    for (int i = 0; i < numSamples; ++i)
        detector.process (blockValue);

    detector.setLastResult (detector.getLevel());
}

void EffectBase::processNode (juce::AudioBuffer<float>& buffer)
{
    // Metering comes before processing, which overwrites the buffer in place, and it also runs
    // while the node is off. A node with one input finds its signal in the buffer itself, one with
    // several in its own input buffers.
    if (inputMetering)
    {
        if (getNumInputPorts() == 1)
        {
            meterInput (buffer, *inputDetectors[0]);
        }
        else
        {
            for (size_t i = 0; i < inputDetectors.size(); ++i)
                meterInput (inputBuffers[i], *inputDetectors[i]);
        }
    }

    const auto numChannels = buffer.getNumChannels();
    // During mono blocks the second channel's state stands still, so it takes over the first
    // channel's before stereo resumes. Channel counts of 1 then 2 trigger the copy, 2 then 2 do
    // not. The test has to precede the update below, which overwrites the previous count.
    if (numChannels >= 2 && channelsLastBlock == 1)
        copyFirstChannelToSecond();
    channelsLastBlock = numChannels;

    if (isOn())
        process (buffer);
    else
        processWhenOff (buffer);
}

//==============================================================================
void EffectBase::addConnection (const ConnectionInfo& connection)
{
    jassert (connection.source == this);

    // A damaged chain state may name ports that do not exist; such a record is not an edge.
    if (connection.target == nullptr || !juce::isPositiveAndBelow (connection.sourcePort, getNumOutputPorts()) ||
        connection.targetPort < 0)
    {
        jassertfalse;
        return;
    }

    outgoing[(size_t) connection.sourcePort].push_back (connection);

    auto& inputs = connection.target->connectedInputs;
    // Keeps the ports in ascending order with one entry per edge: adding port 1 to 0, 1, 2 gives
    // 0, 1, 1, 2. A port fed by two edges therefore stays listed when one of them goes.
    inputs.insert (std::upper_bound (inputs.begin(), inputs.end(), connection.targetPort), connection.targetPort);

    connection.target->inputConnectionChanged (connection.targetPort, true);
}

void EffectBase::removeConnection (const ConnectionInfo& connection)
{
    if (!juce::isPositiveAndBelow (connection.sourcePort, getNumOutputPorts()))
        return;

    auto& list = outgoing[(size_t) connection.sourcePort];
    // The list already belongs to one source port, so target and target port identify the edge. An
    // edge that is not found changes nothing.
    const auto found = std::find_if (list.begin(), list.end(),
                                     [&] (const ConnectionInfo& c) {
                                         return c.target == connection.target && c.targetPort == connection.targetPort;
                                     });

    if (found == list.end())
        return;

    list.erase (found);

    auto* target = connection.target;
    auto& inputs = target->connectedInputs;

    // Erases a single entry, matching the one that addConnection() inserted for this edge.
    if (const auto entry = std::find (inputs.begin(), inputs.end(), connection.targetPort); entry != inputs.end())
        inputs.erase (entry);

    // Clears the port's buffer so that the last block received through the edge does not linger
    // there. Ports without a buffer of their own are skipped.
    if (connection.targetPort < target->getNumInputPortBuffers())
    {
        auto& portBuffer = target->inputBuffers[(size_t) connection.targetPort];

        if (!portBuffer.hasBeenCleared())
            portBuffer.clear();
    }

    target->inputConnectionChanged (connection.targetPort, false);
}
} // namespace pdb
