/*
 * Runs audio through a circuit model of one or more cascaded clipping stages and keeps its state
 * consistent when the number of stages changes. Both prepare and a changed stage count lead to
 * runWarmUp, which puts the circuit at rest and stores a copy that restoreSettledState can bring
 * back. The process method deals with the stage count first and then lets render advance the
 * smoothed capacitance and run the circuit. The active stage count is shared state: makeControls
 * reads it, so it must be up to date before any warm-up or rendering.
 */
#include "effects/FuzzDrive.h"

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
    krm::ParamUtils::addPercentParameter (list, {"level", 0}, {}, 0.65f);
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"n_stages", 0}, juce::String(),
                                                                  juce::StringArray{"", "", "", ""}, 1));
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"high_q", 0}, juce::String(), false));
    return {list.begin(), list.end()};
}
} // namespace

FuzzDrive::FuzzDrive (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    sustainParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("sustain"));
    harmonicsParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("harmonics"));
    smoothingParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("smoothing"));
    levelParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("level"));
    stagesValue = parameters.getRawParameterValue ("n_stages");
    highQValue = parameters.getRawParameterValue ("high_q");
    jassert (sustainParam && harmonicsParam && smoothingParam && levelParam && stagesValue && highQValue);

    capacitanceValue.bindParameter (smoothingParam);
}

FuzzDrive::~FuzzDrive() = default;

// The default choice 1.0 gives min (1, 3) + 1 = 2 stages; a stray 7.0 is limited to 3 and gives 4.
int FuzzDrive::stageCountFor (float rawChoiceValue) noexcept
{
    if (!(rawChoiceValue >= 0.0f)) // also NaN from a damaged state
        return 1;

    // The limit is applied while the value is still a float, since converting a float too large
    // for int is undefined.
    return (int) std::min (rawChoiceValue, (float) (FuzzDriveCircuit::maxStages - 1)) + 1;
}

void FuzzDrive::prepare (double newSampleRate, int maximumBlockLength)
{
    sampleRate = (float) newSampleRate;
    circuit.prepare (sampleRate, FuzzRanges::harmonics().convertFrom0to1 (harmonicsParam->getModulatedValue()));

    capacitanceValue.rampSeconds = 0.05;
    capacitanceValue.reset();
    // The conductance depends on the sample rate, which the lambda holds by value, so the
    // transform is renewed at each prepare.
    capacitanceValue.transform = [fs = sampleRate] (float p) { return FuzzDesign::driveCapacitorConductance (p, fs); };
    capacitanceValue.prepare (newSampleRate, maximumBlockLength);

    // The stage count has to be set before runWarmUp, which builds its controls from it.
    activeStages = stageCountFor (stagesValue->load());
    maxBlock = maximumBlockLength;
    runWarmUp();
}

void FuzzDrive::runWarmUp() noexcept
{
    // Any ramp of the capacitance ends on its target, as it would in a long silence.
    capacitanceValue.reset();
    const auto Gc = capacitanceValue.smoother.getCurrentValue();
    // With ramping off, the address of one local value is enough; it is valid only during this
    // call.
    circuit.restAt (makeControls (&Gc, false));
    keepSettledState();
}

void FuzzDrive::keepSettledState()
{
    settledCircuit = circuit;
}

void FuzzDrive::restoreSettledState()
{
    circuit = settledCircuit;
}

void FuzzDrive::process (juce::AudioBuffer<float>& buffer)
{
    const auto stages = stageCountFor (stagesValue->load());

    // The comparison keeps the warm-up to blocks where the count really changed; running it each
    // time would wipe the filter and stage states at every block. The stored copy is renewed too,
    // so a later restore matches the new count.
    if (stages != activeStages)
    {
        // The new stages settle at their bias point before they are heard.
        activeStages = stages;
        runWarmUp();
    }

    render (buffer);
}

void FuzzDrive::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    jassert (numSamples <= maxBlock);
    // This has to run before makeControls, which is given the array and ramp flag it updates.
    capacitanceValue.process (numSamples, smoothingParam->getModulatedValue());
    circuit.process (buffer, makeControls (capacitanceValue.values, capacitanceValue.isRamping));
}

FuzzDriveCircuit::Controls FuzzDrive::makeControls (const float* capacitance, bool capacitanceRamping) const noexcept
{
    FuzzDriveCircuit::Controls controls;
    controls.cutoffHz = FuzzRanges::harmonics().convertFrom0to1 (harmonicsParam->getModulatedValue());
    controls.inputGain = FuzzRanges::sustain().convertFrom0to1 (sustainParam->getModulatedValue());
    controls.capacitance = capacitance;
    controls.capacitanceRamping = capacitanceRamping;
    controls.numStages = activeStages;
    controls.highQ = highQValue->load() == 1.0f;
    // Each stage inverts, so an odd count leaves the signal upside down and the flag asks for a
    // negated gain: 3 % 2 = 1 gives true, 2 % 2 = 0 gives false.
    controls.outputGain = FuzzDesign::outputGain (FuzzRanges::level().convertFrom0to1 (levelParam->getModulatedValue()),
                                                  (activeStages % 2) != 0);
    return controls;
}
} // namespace pdb
