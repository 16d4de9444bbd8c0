/*
 * Runs audio through a circuit model with one clipping stage and translates the effect's
 * parameters into the model's controls. The constructor looks the parameters up and ties three of
 * them to smoothed values; prepare sets these up for the rate and block length and puts the
 * circuit at rest, so it has to come before process. Each process call first advances the smoothed
 * values, then hands their arrays and the other settings to the circuit in one Controls structure.
 * A second copy of the circuit lets a caller store its state and put it back.
 */
#include "effects/FuzzClipper.h"

namespace pdb
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addPercentParameter (list, {"sustain", 0}, {}, 0.5f);
    krm::ParamUtils::addPercentParameter (list, {"harmonics", 0}, {}, 0.65f);
    krm::ParamUtils::addBipolarPercentParameter (list, {"smoothing", 0}, {});
    krm::ParamUtils::addBipolarPercentParameter (list, {"clip1", 0}, {});
    krm::ParamUtils::addBipolarPercentParameter (list, {"clip2", 0}, {});
    krm::ParamUtils::addPercentParameter (list, {"level", 0}, {}, 0.65f);
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"high_q", 0}, juce::String(), false));
    return {list.begin(), list.end()};
}
} // namespace

FuzzClipper::FuzzClipper (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    // An unknown id, or one that belongs to another parameter class, yields null here. The
    // assertion reports that in debug builds only, so the ids must match those in createLayout.
    auto floatParameter = [this] (const char* id)
    {
        auto* p = dynamic_cast<krm::FloatParameter*> (parameters.getParameter (id));
        jassert (p != nullptr);
        return p;
    };

    sustainParam = floatParameter ("sustain");
    harmonicsParam = floatParameter ("harmonics");
    smoothingParam = floatParameter ("smoothing");
    clip1Param = floatParameter ("clip1");
    clip2Param = floatParameter ("clip2");
    levelParam = floatParameter ("level");
    highQValue = parameters.getRawParameterValue ("high_q");

    // The exponent transforms do not depend on the sample rate, so setting them once is enough;
    // the capacitance transform does, and is set in prepare.
    forwardExponent.transform = FuzzDesign::clipperDiodeExponent;
    reverseExponent.transform = FuzzDesign::clipperDiodeExponent;
    forwardExponent.bindParameter (clip1Param);
    reverseExponent.bindParameter (clip2Param);
    capacitanceValue.bindParameter (smoothingParam);
}

FuzzClipper::~FuzzClipper() = default;

void FuzzClipper::prepare (double newSampleRate, int maximumBlockLength)
{
    sampleRate = (float) newSampleRate;
    circuit.prepare (sampleRate, FuzzRanges::harmonics().convertFrom0to1 (harmonicsParam->getModulatedValue()));

    // The lambda holds the rate by value, so each prepare has to replace it, and does so before
    // the value is reset and prepared below.
    capacitanceValue.transform = [fs = sampleRate] (float p)
    { return FuzzDesign::clipperCapacitorConductance (p, fs); };

    for (auto* value : {&forwardExponent, &reverseExponent, &capacitanceValue})
    {
        value->rampSeconds = 0.05;
        value->reset();
        value->prepare (newSampleRate, maximumBlockLength);
    }

    maxBlock = maximumBlockLength;

    // The warm-up: the stage at its bias point and the filters at rest, as a long silence leaves them, with the
    // smoothed values on their targets (they were reset above).
    const auto Gc = capacitanceValue.smoother.getCurrentValue();
    const auto ef = forwardExponent.smoother.getCurrentValue();
    const auto er = reverseExponent.smoother.getCurrentValue();
    // Single values can stand in for the arrays because ramping is false. The pointers refer to
    // locals, so these controls are good for this call only.
    circuit.restAt (makeControls (&Gc, &ef, &er, false));
}

void FuzzClipper::keepSettledState()
{
    settledCircuit = circuit;
}

void FuzzClipper::restoreSettledState()
{
    circuit = settledCircuit;
}

void FuzzClipper::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    // An empty block returns before the smoothed values advance, so it uses up no ramp time.
    if (buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    jassert (numSamples <= maxBlock);
    // All three values must be processed before makeControls is called, because their arrays and
    // isRamping flags describe the current block only afterwards.
    forwardExponent.process (numSamples, clip1Param->getModulatedValue());
    reverseExponent.process (numSamples, clip2Param->getModulatedValue());
    capacitanceValue.process (numSamples, smoothingParam->getModulatedValue());
    circuit.process (
        buffer, makeControls (capacitanceValue.values, forwardExponent.values, reverseExponent.values,
                              capacitanceValue.isRamping || forwardExponent.isRamping || reverseExponent.isRamping));
}

FuzzClipperCircuit::Controls FuzzClipper::makeControls (const float* capacitance, const float* forward,
                                                        const float* reverse, bool ramping) const noexcept
{
    FuzzClipperCircuit::Controls controls;
    // Harmonics, sustain and level are read once per call and mapped from 0 … 1 to their ranges,
    // so one block uses one value of each.
    controls.cutoffHz = FuzzRanges::harmonics().convertFrom0to1 (harmonicsParam->getModulatedValue());
    controls.inputGain = FuzzRanges::sustain().convertFrom0to1 (sustainParam->getModulatedValue());
    controls.capacitance = capacitance;
    controls.forwardExponent = forward;
    controls.reverseExponent = reverse;
    controls.ramping = ramping;
    controls.highQ = highQValue->load() == 1.0f;
    controls.outputGain =
        FuzzDesign::outputGain (FuzzRanges::level().convertFrom0to1 (levelParam->getModulatedValue()), true);
    return controls;
}
} // namespace pdb
