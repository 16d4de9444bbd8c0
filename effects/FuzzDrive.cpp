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

int FuzzDrive::stageCountFor (float rawChoiceValue) noexcept
{
    if (!(rawChoiceValue >= 0.0f)) // also NaN from a damaged state
        return 1;

    return (int) std::min (rawChoiceValue, (float) (FuzzDriveCircuit::maxStages - 1)) + 1;
}

void FuzzDrive::prepare (double newSampleRate, int maximumBlockLength)
{
    prepareWithoutWarmUp (newSampleRate, maximumBlockLength);
    runWarmUp();
}

void FuzzDrive::prepareWithoutWarmUp (double newSampleRate, int maximumBlockLength)
{
    sampleRate = (float) newSampleRate;
    circuit.prepare (sampleRate, FuzzRanges::harmonics().convertFrom0to1 (harmonicsParam->getModulatedValue()));

    capacitanceValue.rampSeconds = 0.05;
    capacitanceValue.reset();
    capacitanceValue.transform = [fs = sampleRate] (float p) { return FuzzDesign::driveCapacitorConductance (p, fs); };
    capacitanceValue.prepare (newSampleRate, maximumBlockLength);

    activeStages = stageCountFor (stagesValue->load());
    maxBlock = maximumBlockLength;
    warmUpBuffer.setSize (2, std::max (maxBlock, 0), false, false, true);
}

void FuzzDrive::runWarmUp() noexcept
{
    if (maxBlock <= 0)
        return;

    // Every stage, also those the current number leaves out: a later change of the number brings them in settled.
    for (int done = 0; done < warmUpSamples; done += maxBlock)
    {
        warmUpBuffer.clear();
        render (warmUpBuffer, FuzzDriveCircuit::maxStages);
    }
}

void FuzzDrive::keepSettledState()
{
    settledCircuit = circuit;
}

void FuzzDrive::restoreSettledState()
{
    circuit = settledCircuit;
}

std::unique_ptr<EffectBase> FuzzDrive::createTwin() const
{
    return std::make_unique<FuzzDrive>();
}

std::unique_ptr<EffectBase::SettledState> FuzzDrive::createSettledState() const
{
    return Settled::create();
}

void FuzzDrive::saveSettledState (SettledState& state) const
{
    Settled::save (state, settledCircuit);
}

void FuzzDrive::loadSettledState (const SettledState& state) noexcept
{
    Settled::load (state, circuit);
}

void FuzzDrive::process (juce::AudioBuffer<float>& buffer)
{
    const auto stages = stageCountFor (stagesValue->load());

    if (stages != activeStages)
    {
        // The stages brought in start settled at their bias point: the settled circuit has them all. A copy, no
        // simulation; the output takes the new polarity at once rather than gliding through zero.
        activeStages = stages;
        restoreSettledState();
        circuit.snapOutputGain (outputGain());
    }

    render (buffer, activeStages);
}

float FuzzDrive::outputGain() const noexcept
{
    return FuzzDesign::outputGain (FuzzRanges::level().convertFrom0to1 (levelParam->getModulatedValue()),
                                   (activeStages % 2) != 0);
}

void FuzzDrive::render (juce::AudioBuffer<float>& buffer, int numStages) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    jassert (numSamples <= maxBlock);
    capacitanceValue.process (numSamples, smoothingParam->getModulatedValue());

    FuzzDriveCircuit::Controls controls;
    controls.cutoffHz = FuzzRanges::harmonics().convertFrom0to1 (harmonicsParam->getModulatedValue());
    controls.inputGain = FuzzRanges::sustain().convertFrom0to1 (sustainParam->getModulatedValue());
    controls.capacitance = capacitanceValue.values;
    controls.capacitanceRamping = capacitanceValue.isRamping;
    controls.numStages = numStages;
    controls.highQ = highQValue->load() == 1.0f;
    controls.outputGain = outputGain();
    circuit.process (buffer, controls);
}
} // namespace pdb
