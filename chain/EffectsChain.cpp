#include "chain/EffectsChain.h"

#include "chain/ChainActions.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/Identifiers.h"
#include "core/Parameters.h"

#include <cmath>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace pdb
{
EffectsChain::EffectsChain (juce::UndoManager* um)
    : undoManager (um)
    , inputNode (um)
    , outputNode (um)
{
    nodes.ensureStorageAllocated (100);
    actionHelper = std::make_unique<EffectsChainActionHelper> (*this);
    stateHelper = std::make_unique<EffectsChainStateHelper> (*this, undoManager, deferredAction);
    schedule = GraphSchedule::build (inputNode, outputNode, nodes);
}

EffectsChain::~EffectsChain()
{
    // Queued jobs refer to this chain: none may run from here on. Nor may a computation of settled states.
    deferredAction.stop();
    settledStateKeeper.stop();

    for (auto* node : nodes)
        setParameterListening (*node, false);
}

//==============================================================================
void EffectsChain::addEffect (std::unique_ptr<EffectBase>& node)
{
    jassert (node != nullptr);
    if (node == nullptr)
        return;

    if (node->getInstanceIndex() < 0)
    {
        // The smallest index no listed node of the same type carries: one pass over the list, then over the
        // sorted indices in use.
        const auto uid = node->getTypeUid();
        std::vector<int> used;
        for (auto* other : nodes)
            if (other->getInstanceIndex() >= 0 && other->getTypeUid() == uid)
                used.push_back (other->getInstanceIndex());
        std::sort (used.begin(), used.end());

        int candidate = 0;
        for (const auto index : used)
            if (index == candidate)
                ++candidate;
            else if (index > candidate)
                break;
        node->setInstanceIndex (candidate);
    }

    node->setHostTempo (&hostTempo);

    // Room for the largest factor first, so that the audio thread's change of factor allocates nothing; no warm-up
    // for it.
    auto* added = node.get();
    if (ioStage.prepared && ioStage.getOversamplingFactor() != maxOversamplingFactor)
        node->prepareNodeWithoutWarmUp (maxOversamplingFactor * maximumBlockLength, maxOversamplingFactor * sampleRate);

    // Prepared before the audio thread can see it, at the rate the graph runs when it joins, from the state its
    // warm-up settles in there, which the keeper computes here (the other factors' follow in the background). The
    // audio thread changes the factor only when every listed node has the new factor's state, so it may switch
    // while this one is being prepared: the factor is checked again under the chain lock, and a node prepared at
    // a stale one is prepared again.
    for (bool joined = false; !joined;)
    {
        const auto factor = ioStage.getOversamplingFactor();
        settledStateKeeper.add (*node, factorIndexOf (factor));
        node->prepareNodeAtFactor (factorIndexOf (factor), factor * maximumBlockLength, factor * sampleRate);

        const juce::ScopedLock structure (graphLock);
        GraphSchedule::Edit edit;
        edit.joining = added;
        auto next = GraphSchedule::build (inputNode, outputNode, nodes, edit);

        const juce::SpinLock::ScopedLockType lock (chainLock);
        if (ioStage.getOversamplingFactor() != factor)
            continue;

        nodes.add (node.release());
        std::swap (schedule, next);
        joined = true;
    }

    setParameterListening (*added, true);
    effectAdded (added);
}

void EffectsChain::removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& out)
{
    if (node == nullptr || !nodes.contains (node))
    {
        jassertfalse;
        return;
    }

    // Outgoing connections leave as undoable edits, so undoing the removal brings them back. While
    // the undo manager is itself undoing or redoing it refuses nested actions; the edit then
    // happens directly (the history already holds the matching connection actions).
    for (int port = 0; port < node->getNumOutputPorts(); ++port)
        for (auto left = node->getConnections (port).size(); left > 0;)
        {
            AddOrRemoveConnection::apply (*this, undoManager, node->getConnections (port).back(), true,
                                          isPresetAlreadyModified (*this));
            const auto now = node->getConnections (port).size();
            if (now >= left)
                break;
            left = now;
        }

    // The edits remove the connections into the node before they remove it. One left over would let the
    // audio thread reach a node that is no longer listed and is deleted with its undo record later.
    std::vector<ConnectionInfo> incoming;
    auto collectIncoming = [&] (const EffectBase& source)
    {
        for (int port = 0; port < source.getNumOutputPorts(); ++port)
            for (const auto& c : source.getConnections (port))
                if (c.target == node)
                    incoming.push_back (c);
    };
    collectIncoming (inputNode);
    for (auto* other : nodes)
        collectIncoming (*other);
    for (const auto& c : incoming)
        AddOrRemoveConnection::apply (*this, undoManager, c, true, isPresetAlreadyModified (*this));

    effectRemoved (node);
    setParameterListening (*node, false);

    {
        // Without connections the node is in no schedule; the one published with its removal is made
        // without it all the same, so the audio thread can never reach a node that has left the list.
        const juce::ScopedLock structure (graphLock);
        GraphSchedule::Edit edit;
        edit.leaving = node;
        auto next = GraphSchedule::build (inputNode, outputNode, nodes, edit);
        {
            const juce::SpinLock::ScopedLockType lock (chainLock);
            node->setInstanceIndex (-1);
            nodes.removeObject (node, false);
            out.reset (node);
            std::swap (schedule, next);
        }
    }

    settledStateKeeper.remove (*node);

    node->release();
    for (int port = 0; port < node->getNumInputPortBuffers(); ++port)
    {
        auto& buffer = node->getInputPortBuffer (port);
        if (buffer.getNumChannels() > 0 || buffer.getNumSamples() > 0)
            buffer.setSize (0, 0);
    }
}

void EffectsChain::prepareNodes()
{
    prepareNodesAt (ioStage.getOversamplingFactor());
}

void EffectsChain::prepareNodesAt (int factor)
{
    const auto length = factor * maximumBlockLength;
    const auto rate = factor * sampleRate;
    const auto index = factorIndexOf (factor);

    inputNode.prepareNode (length, rate);
    outputNode.prepareNode (length, rate);
    for (int i = nodes.size(); --i >= 0;)
        nodes.getUnchecked (i)->prepareNodeAtFactor (index, length, rate);
}

int EffectsChain::factorIndexOf (int factor) noexcept
{
    int index = 0;
    while ((1 << index) < factor)
        ++index;
    return index;
}

void EffectsChain::setParameterListening (EffectBase& node, bool listen)
{
    for (auto* parameter : node.juce::AudioProcessor::getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (listen)
                node.getParameters().addParameterListener (ranged->paramID, this);
            else
                node.getParameters().removeParameterListener (ranged->paramID, this);
        }
    }
}

//==============================================================================
bool EffectsChain::isInGraph (const EffectBase* node) const
{
    return node == &inputNode || node == &outputNode || nodes.contains (const_cast<EffectBase*> (node));
}

bool EffectsChain::isReachable (const EffectBase* from, const EffectBase* to) const
{
    if (from == nullptr || to == nullptr)
        return false;

    // Each node and each connection is looked at once at most.
    std::vector<const EffectBase*> pending{from};
    std::unordered_set<const EffectBase*> seen{from};

    while (!pending.empty())
    {
        const auto* node = pending.back();
        pending.pop_back();

        if (node == to)
            return true;

        for (int port = 0; port < node->getNumOutputPorts(); ++port)
            for (const auto& c : node->getConnections (port))
                if (seen.insert (c.target).second)
                    pending.push_back (c.target);
    }

    return false;
}

bool EffectsChain::canConnect (const ConnectionInfo& c) const
{
    if (c.source == nullptr || c.target == nullptr || !isInGraph (c.source) || !isInGraph (c.target))
        return false;
    if (!juce::isPositiveAndBelow (c.sourcePort, c.source->getNumOutputPorts()) ||
        !juce::isPositiveAndBelow (c.targetPort, c.target->getNumInputPorts()))
        return false;

    // The same connection twice would only deliver the same signal twice.
    const auto& existing = c.source->getConnections (c.sourcePort);
    if (std::any_of (existing.begin(), existing.end(),
                     [&c] (const ConnectionInfo& e) { return e.target == c.target && e.targetPort == c.targetPort; }))
        return false;

    // source -> target closes a cycle when source is already reachable from target.
    return !isReachable (c.target, c.source);
}

bool EffectsChain::addConnection (const ConnectionInfo& c)
{
    if (!canConnect (c))
        return false;

    GraphSchedule::Edit edit;
    edit.adding = &c;
    changeGraph (edit, [&c] { c.source->addConnection (c); });
    return true;
}

void EffectsChain::removeConnection (const ConnectionInfo& c)
{
    if (c.source == nullptr || !juce::isPositiveAndBelow (c.sourcePort, c.source->getNumOutputPorts()))
        return;

    GraphSchedule::Edit edit;
    edit.removing = &c;
    changeGraph (edit, [&c] { c.source->removeConnection (c); });
}

void EffectsChain::changeGraph (const GraphSchedule::Edit& edit, const std::function<void()>& change)
{
    // The schedule for the graph after the change is built here, on the message thread; the change and the new
    // schedule then reach the audio thread together, in one hold of the chain lock it takes for each block, and
    // the old schedule is freed after it.
    const juce::ScopedLock structure (graphLock);
    auto next = GraphSchedule::build (inputNode, outputNode, nodes, edit);

    const juce::SpinLock::ScopedLockType lock (chainLock);
    change();
    std::swap (schedule, next);
}

//==============================================================================
void EffectsChain::attachParameters (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& owner)
{
    using namespace cmn;
    const auto osId = [] (const juce::String& suffix) { return OversamplingIds::processorPrefix + suffix; };

    ioStage.owner = &owner;
    ioStage.bypassParameter = dynamic_cast<krm::BoolParameter*> (parameters.getParameter (ParamIds::bypass));
    ioStage.inModeValue = parameters.getRawParameterValue (ParamIds::inMode);
    ioStage.inLevelParameter = dynamic_cast<krm::FloatParameter*> (parameters.getParameter (ParamIds::inLevel));
    ioStage.outLevelParameter = dynamic_cast<krm::FloatParameter*> (parameters.getParameter (ParamIds::outLevel));
    ioStage.dryWetParameter = dynamic_cast<krm::FloatParameter*> (parameters.getParameter (ParamIds::dryWet));
    ioStage.osFactorParameter =
        dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (osId (OversamplingIds::factor)));
    ioStage.osModeParameter =
        dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (osId (OversamplingIds::mode)));
    ioStage.osRenderSameParameter =
        dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (osId (OversamplingIds::renderSame)));
    ioStage.osRenderFactorParameter =
        dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (osId (OversamplingIds::renderFactor)));
    ioStage.osRenderModeParameter =
        dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (osId (OversamplingIds::renderMode)));
    ioStage.numFactorChoices = ioStage.osFactorParameter != nullptr ? ioStage.osFactorParameter->choices.size() : 0;
}

int EffectsChain::selectOversamplerIndex (bool allowRenderingPair) const noexcept
{
    if (ioStage.osFactorParameter == nullptr || ioStage.osModeParameter == nullptr)
        return ioStage.oversamplerIndex.load();

    // The choice parameters' plain values, rounded to the nearest integer (ties to even).
    // The choice indices are the parameters' plain values rounded to the nearest integer.
    auto m = ioStage.osModeParameter->getIndex();
    auto k = ioStage.osFactorParameter->getIndex();

    if (allowRenderingPair && ioStage.owner != nullptr && ioStage.owner->isNonRealtime() &&
        ioStage.osRenderSameParameter != nullptr && ioStage.osRenderFactorParameter != nullptr &&
        ioStage.osRenderModeParameter != nullptr && !ioStage.osRenderSameParameter->get())
    {
        m = ioStage.osRenderModeParameter->getIndex();
        k = ioStage.osRenderFactorParameter->getIndex();
    }

    const auto f = juce::jmax (1, ioStage.numFactorChoices);
    const auto index = m * f + k;
    return juce::isPositiveAndBelow (index, ioStage.oversamplers.size()) ? index : 0;
}

void EffectsChain::prepareToPlay (double newSampleRate, int newMaximumBlockLength)
{
    sampleRate = newSampleRate;
    maximumBlockLength = juce::jmax (newMaximumBlockLength, 0);
    const auto blockLength = maximumBlockLength;

    // Room for the largest oversampling factor, so that blocks never allocate.
    graphBuffer.setSize (2, 16 * blockLength, false, true, false);
    bypassBuffer.setSize (2, blockLength, false, false, true);

    // A fresh oversampler table: one engine per (mode, factor), mode-major.
    if (ioStage.osFactorParameter != nullptr && ioStage.osModeParameter != nullptr)
    {
        for (int i = ioStage.oversamplers.size(); --i >= 0;)
            ioStage.oversamplers.remove (i);

        for (const auto& modeText : ioStage.osModeParameter->choices)
            for (const auto& factorText : ioStage.osFactorParameter->choices)
            {
                const auto order = (size_t) juce::jmax (0, cmn::OversamplingIds::factorChoices.indexOf (factorText));
                const auto type = modeText == cmn::OversamplingIds::modeLinearPhase
                                      ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                      : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
                ioStage.oversamplers.add (new ChannelOversampler ((int) order, type, ioStage.integerLatency));
            }
        ioStage.numFactorChoices = ioStage.osFactorParameter->choices.size();
    }

    for (auto* oversampler : ioStage.oversamplers)
        oversampler->initProcessing ((size_t) juce::jmax (1, blockLength));

    const auto index = selectOversamplerIndex (false);
    ioStage.previousOversamplerIndex = index;
    ioStage.oversamplerIndex.store (index);

    const auto inLevel = ioStage.inLevelParameter != nullptr ? ioStage.inLevelParameter->getModulatedValue()
                                                             : krm::ParamUtils::volumeFaderUnityPosition;
    ioStage.inputGain.setTargetLinear (ChainIOStage::levelToGain (inLevel, 0.0f));
    ioStage.outputGain.setTargetLinear (ChainIOStage::levelToGain (readOutputLevel(), 0.0f));
    for (auto* gain : {&ioStage.inputGain, &ioStage.outputGain})
    {
        gain->prepare (sampleRate, ChainIOStage::outputGainRampSeconds);
        gain->snapToTarget();
    }

    ioStage.inputBuffer.setSize (2, blockLength, false, false, true);
    ioStage.dryBuffer.setSize (2, blockLength, false, false, true);
    ioStage.dryDelay.prepare ({sampleRate, (juce::uint32) juce::jmax (1, blockLength), 2});
    ioStage.dryWetCurrent = ioStage.dryWetTarget;

    if (ioStage.latencyCallback)
        ioStage.latencyCallback (ioStage.getLatencySamples (index));

    ioStage.prepared = true;
    scaledMidi.clear();
    scaledMidi.ensureSize (256);

    // What the nodes' warm-ups reach at the factor the chain runs at, computed here; preparing the nodes then
    // copies it in. The other factors' follow in the background.
    settledStateKeeper.prepare (sampleRate, maximumBlockLength, factorIndexOf (ioStage.getOversamplingFactor()));

    // Nodes given room for the largest factor keep it, so a change of oversampling while audio runs (which
    // prepares them again on the audio thread) does not allocate.
    const juce::SpinLock::ScopedLockType lock (chainLock);
    const auto length = maxOversamplingFactor * maximumBlockLength;
    const auto rate = maxOversamplingFactor * sampleRate;
    inputNode.prepareNodeWithoutWarmUp (length, rate);
    outputNode.prepareNodeWithoutWarmUp (length, rate);
    for (auto* node : nodes)
        node->prepareNodeWithoutWarmUp (length, rate);
    prepareNodes();
}

bool EffectsChain::canRunAtFactor (int factor) noexcept
{
    const auto index = factorIndexOf (factor);
    const auto length = factor * maximumBlockLength;
    const auto rate = factor * sampleRate;
    for (auto* node : nodes)
        if (!node->hasSettledStateAt (index, length, rate))
            return false;
    return true;
}

bool EffectsChain::recoverNodes()
{
    const juce::SpinLock::ScopedTryLockType lock (chainLock);
    if (!lock.isLocked())
        return false;

    inputNode.recoverNode();
    outputNode.recoverNode();
    for (auto* node : nodes)
        node->recoverNode();
    return true;
}

void EffectsChain::resetAfterRunaway() noexcept
{
    for (auto* oversampler : ioStage.oversamplers)
        oversampler->reset();

    for (auto* gain : {&ioStage.inputGain, &ioStage.outputGain})
        if (gain->getSampleRate() > 0.0)
        {
            gain->setRampDurationSeconds (ChainIOStage::outputGainRampSeconds);
            gain->snapToTarget();
        }

    ioStage.inputBuffer.clear();
    ioStage.dryWetCurrent = ioStage.dryWetTarget;
}

float EffectsChain::readOutputLevel() const noexcept
{
    return ioStage.outLevelParameter != nullptr ? ioStage.outLevelParameter->getModulatedValue()
                                                : krm::ParamUtils::volumeFaderUnityPosition;
}

bool EffectsChain::isBypassed() const noexcept
{
    if (ioStage.bypassParameter == nullptr)
        return false;

    const juce::AudioProcessorParameter& bypass = *ioStage.bypassParameter;
    return bypass.getValue() > 0.5f;
}

bool EffectsChain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                 const InputMeterCallback& inputMeterCallback)
{
    // A chain edit holds the lock: this block passes through unprocessed, and nothing waits.
    const juce::SpinLock::ScopedTryLockType lock (chainLock);
    if (!lock.isLocked())
        return false;

    const auto n = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return true;

    // One reading of the bypass decides the whole block.
    const auto bypassed = isBypassed();
    if (bypassed)
    {
        if (bypassBuffer.getNumChannels() < n || bypassBuffer.getNumSamples() < numSamples)
            bypassBuffer.setSize (n, numSamples, false, false, true);
        for (int ch = 0; ch < n; ++ch)
            bypassBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }

    // Oversampler choice and latency. A new factor waits (the block runs at the one before) until every node has
    // the state its warm-up settles in at the new rate: warming one up here would take many blocks' time. Only an
    // offline render, which has no deadline and must not start at another factor, warms up what it has to.
    auto index = selectOversamplerIndex (true);
    if (index != ioStage.previousOversamplerIndex && juce::isPositiveAndBelow (index, ioStage.oversamplers.size()))
    {
        const auto newFactor = (int) ioStage.oversamplers.getUnchecked (index)->getOversamplingFactor();
        const auto offline = ioStage.owner != nullptr && ioStage.owner->isNonRealtime();
        if (!offline && !canRunAtFactor (newFactor))
        {
            settledStateKeeper.requestFactor (factorIndexOf (newFactor));
            index = ioStage.previousOversamplerIndex;
        }
    }
    ioStage.oversamplerIndex.store (index);
    const bool indexChanged = index != ioStage.previousOversamplerIndex;
    if (indexChanged)
    {
        ioStage.previousOversamplerIndex = index;
        ioStage.requestLatencyReport();
    }

    // Input routing.
    const auto mode = ioStage.inModeValue != nullptr ? (int) ioStage.inModeValue->load() : 0;
    auto& input = ioStage.inputBuffer;
    if (input.getNumChannels() != 2 || input.getNumSamples() != numSamples)
        input.setSize (2, numSamples, false, false, true);

    if (mode != 0 || buffer.hasBeenCleared())
        input.clear();

    if (!buffer.hasBeenCleared())
    {
        switch (mode)
        {
        case 0:
            input.copyFrom (0, 0, buffer, 0, 0, numSamples);
            input.copyFrom (1, 0, buffer, 1 % n, 0, numSamples);
            break;
        case 1:
            input.copyFrom (0, 0, buffer, 0, 0, numSamples);
            break;
        case 2:
            input.copyFrom (0, 0, buffer, 1 % n, 0, numSamples);
            break;
        case 3:
            for (int ch = 0; ch < n; ++ch)
                input.addFrom (0, 0, buffer, ch, 0, numSamples);
            input.applyGain (0, 0, numSamples, 1.0f / (float) n);
            break;
        default:
            break;
        }
        if (mode != 0)
            input.copyFrom (1, 0, input, 0, 0, numSamples);
    }

    // Input gain.
    const auto inLevel = ioStage.inLevelParameter != nullptr ? ioStage.inLevelParameter->getModulatedValue()
                                                             : krm::ParamUtils::volumeFaderUnityPosition;
    ioStage.inputGain.setTargetLinear (ChainIOStage::levelToGain (inLevel, 0.0f));
    ioStage.inputGain.process (input, 2, numSamples);

    if (inputMeterCallback)
        inputMeterCallback (input);

    if (ioStage.dryWetParameter != nullptr)
        ioStage.dryWetTarget = ioStage.dryWetParameter->getModulatedValue();
    ioStage.dryBuffer.makeCopyOf (input, true);

    // Up-sampling: only the channels the graph runs (one unless the input mode is stereo).
    const auto c = mode != 0 ? 1 : 2;
    juce::dsp::AudioBlock<float> inputBlock (input.getArrayOfWritePointers(), (size_t) c, (size_t) numSamples);
    auto* oversampler = ioStage.getCurrentOversampler();
    ioStage.upsampledBlock = oversampler != nullptr ? oversampler->processSamplesUp (inputBlock) : inputBlock;
    const auto factor = oversampler != nullptr ? (int) oversampler->getOversamplingFactor() : 1;

    if (indexChanged)
        prepareNodes();

    const auto graphLength = (int) ioStage.upsampledBlock.getNumSamples();
    graphBuffer.setSize (c, graphLength, false, false, true);
    if (!graphBuffer.hasBeenCleared())
        graphBuffer.clear();
    for (int ch = 0; ch < c; ++ch)
        graphBuffer.copyFrom (ch, 0, ioStage.upsampledBlock.getChannelPointer ((size_t) ch), graphLength);

    // MIDI at the oversampled rate.
    auto* nodeMidi = &midi;
    if (ioStage.prepared && !midi.isEmpty() && factor != 1)
    {
        scaledMidi.clear();
        for (const auto metadata : midi)
            scaledMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition * factor);
        nodeMidi = &scaledMidi;
    }

    processGraph (*nodeMidi, buffer, bypassed);

    if (bypassed)
    {
        for (int ch = 0; ch < n; ++ch)
            buffer.copyFrom (ch, 0, bypassBuffer, ch, 0, numSamples);
    }

    return true;
}

void EffectsChain::processGraph (juce::MidiBuffer& midi, juce::AudioBuffer<float>& hostBuffer, bool bypassed)
{
    bool outputReached = false;

    // A stale entry could point at the buffer of a node deleted since the last block.
    outputNode.setOutputPortResult (0, nullptr);

    if (bypassed)
    {
        outputNode.processNode (graphBuffer);
        outputReached = true;
    }
    else
    {
        for (auto* node : nodes)
            node->setCurrentMidi (&midi);

        // Each node once, in an order where everything that feeds a node runs before it.
        if (schedule != nullptr)
            schedule->run (graphBuffer, outputReached);

        for (auto* node : nodes)
        {
            node->setCurrentMidi (nullptr);
            node->setArrivals (0);
        }
    }

    auto* result = outputNode.getOutputPortResult (0);
    if (outputReached && result != nullptr)
    {
        ioStage.processOutput (*result, hostBuffer, ioStage.outputOffset.load());
        return;
    }

    // No path to the Output node (or the Output node is switched off): the wet signal is silence.
    if (!graphBuffer.hasBeenCleared())
        graphBuffer.clear();
    ioStage.processOutput (graphBuffer, hostBuffer, 0.0f);
}

//==============================================================================
void EffectsChain::parameterChanged (const juce::String&, float)
{
    markPresetModified();

    // What a node's warm-up reaches depends on its settings.
    settledStateKeeper.settingsChanged();
}

void EffectsChain::markPresetModified()
{
    if (modifiedFlag != nullptr)
        modifiedFlag->markModified();
}
} // namespace pdb
