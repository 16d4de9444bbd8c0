#pragma once

#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

namespace pdb
{
/** The fixed node where every block's traversal starts: one Audio output port, no processing. */
class InputProcessor : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::inputNode;

    explicit InputProcessor (juce::UndoManager* undoManager);

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 6; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}
};

/** The fixed node where the processed signal is picked up: one Audio input port. It remembers the buffer
    that last reached it in output-port result 0 (null until it first processes a block). */
class OutputProcessor : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::outputNode;

    explicit OutputProcessor (juce::UndoManager* undoManager);

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 6; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override { setOutputPortResult (0, &buffer); }
};

/** The one-parameter layout both fixed nodes use: bool "on_off" ("On/Off"), on. */
juce::AudioProcessorValueTreeState::ParameterLayout createFixedNodeLayout();
} // namespace pdb
