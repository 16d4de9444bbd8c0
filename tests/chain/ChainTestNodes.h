/*
 * Gives tests that edit a chain's graph a node with a known effect on the sound, a text form of
 * the wiring and a way to hear the result. A test adds GainNode objects to a chain, compares the
 * sorted strings from edges() with the wiring it expects, and calls runConstant() to see which
 * gains the signal passed through. A constant input makes the arithmetic plain: gains of 2 and 3
 * in series should turn 0.1 into 0.6.
 */
#pragma once

#include "chain/EffectsChain.h"
#include "effects/EffectBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace chaintest
{
/** A plain node for graph edits: multiplies by a gain parameter, reports a chosen uid. */
class GainNode : public pdb::EffectBase
{
public:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"on_off", 1}, "On/Off", true));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"gain", 1}, "", 0.0f, 4.0f, 1.0f));
        return layout;
    }

    // The input ports can be chosen, for instance two for a mixing node, while the output is fixed
    // at one audio port.
    GainNode (juce::String typeUid, juce::UndoManager* um, std::vector<pdb::PortType> ins = {pdb::PortType::Audio})
        : EffectBase ({}, makeLayout(), std::move (ins), {pdb::PortType::Audio}, um)
        , uid (std::move (typeUid))
    {
    }

    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return uid; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        buffer.applyGain (getParameters().getRawParameterValue ("gain")->load());
    }

    void setGain (float g)
    {
        auto* p = getParameters().getParameter ("gain");
        // The parameter call takes a normalised value, so a gain of 2 in the range 0 to 4 is
        // passed as 0.5.
        p->setValueNotifyingHost (p->convertTo0to1 (g));
    }

    juce::String uid;
};

/** "In:0->A:0"-style edges of the whole graph, sorted; nodes are named by `nameOf`. */
template <typename NameOf>
std::vector<juce::String> edges (pdb::EffectsChain& chain, NameOf nameOf)
{
    std::vector<pdb::EffectBase*> sources (chain.getNodes().begin(), chain.getNodes().end());
    // The node list does not hold the input node, so it is added here. The output node can be left
    // out because edges are read from their source end.
    sources.push_back (&chain.getInputNode());

    std::vector<juce::String> result;
    for (auto* n : sources)
        for (int port = 0; port < n->getNumOutputPorts(); ++port)
            for (const auto& c : n->getConnections (port))
                result.push_back (nameOf (c.source) + ":" + juce::String (c.sourcePort) + "->" + nameOf (c.target) +
                                  ":" + juce::String (c.targetPort));
    // Sorting makes the result independent of the order in which nodes and connections were added.
    std::sort (result.begin(), result.end());
    return result;
}

/** Runs one block of constant `value` through the chain and returns the first output sample. */
inline float runConstant (pdb::EffectsChain& chain, float value, int blockSize = 64)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, blockSize);
    juce::MidiBuffer midi;
    chain.processBlock (buffer, midi);
    return buffer.getSample (0, blockSize - 1);
}
} // namespace chaintest
