#pragma once

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <juce_dsp/juce_dsp.h>

namespace pdb
{
/** A level stage without colouring: multiplies the block by a ramped gain set in dB, optionally over an
    extended range (-60 .. +30 dB, -60 being silence) and optionally with inverted polarity. The product's
    make-up control drives its "gain".
*/
class CleanGain : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::cleanGain;
    static constexpr double rampSeconds = 0.01;
    static constexpr float silenceDb = -60.0f;

    explicit CleanGain (juce::UndoManager* undoManager);

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Text of "gain_extended": "-inf dB" at or below -60 dB, else two decimals and " dB". */
    static juce::String extendedGainToText (float dB);

    /** dB to the linear factor, 0 (silence) at or below -60 dB. */
    static float decibelsToGain (float dB) noexcept;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The target the gain ramps to (for tests and meters). */
    float getTargetGain() const noexcept { return outputGain.getGainLinear(); }

private:
    krm::FloatParameter* gainParameters[2]{};
    krm::BoolParameter* invert = nullptr;
    krm::BoolParameter* extend = nullptr;
    juce::dsp::Gain<float> outputGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanGain)
};
} // namespace pdb
