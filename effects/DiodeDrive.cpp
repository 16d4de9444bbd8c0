#include "effects/DiodeDrive.h"

namespace pdb
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addPercentParameter (list, {"voice", 0}, {}, 0.5f);
    krm::ParamUtils::addPercentParameter (list, {"gain", 0}, {}, 0.5f);
    return {list.begin(), list.end()};
}

constexpr float inputScale = 0.5f;
constexpr double outputTrim = 0.31622776; // -10 dB
} // namespace

DiodeDrive::DiodeDrive (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    voiceParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("voice"));
    gainParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("gain"));
    jassert (voiceParam != nullptr && gainParam != nullptr);

    renderer = std::make_unique<cmn::ChannelRenderer<float>> (*this);
}

DiodeDrive::~DiodeDrive() = default;

float DiodeDrive::gainTaper (float gain) noexcept
{
    return std::max (0.001f, (std::pow (10.0f, gain) - 1.0f) / 9.0f);
}

int DiodeDrive::warmUpLength (double sampleRate) noexcept
{
    return (int) std::ceil ((double) warmUpSamplesAt48k * sampleRate / 48000.0);
}

void DiodeDrive::setTargets (DiodeDriveWDF& circuit) const noexcept
{
    circuit.setTargets ((double) (1.0f - voiceParam->getModulatedValue()),
                        (double) gainTaper (gainParam->getModulatedValue()));
}

void DiodeDrive::prepare (double sampleRate, int maximumBlockLength)
{
    prepareWithoutWarmUp (sampleRate, maximumBlockLength);

    if (maximumBlockLength > 0)
        runWarmUp (sampleRate, maximumBlockLength);
}

void DiodeDrive::prepareWithoutWarmUp (double sampleRate, int maximumBlockLength)
{
    // The targets first, so that preparing ends the ramps on them: the warm-up then depends on the controls alone,
    // not on what they were at the last preparation.
    for (auto& circuit : circuits)
    {
        setTargets (circuit);
        circuit.prepare (sampleRate);
    }

    dcBlocker.prepare (sampleRate, maximumBlockLength);

    // Sized here, so that a node given room for the largest factor without a warm-up (and one prepared again after
    // a runaway block, at the same size) allocates nothing when it warms up.
    warmUpBuffer.setSize (2, maximumBlockLength, false, false, true);
}

void DiodeDrive::runWarmUp (double sampleRate, int maximumBlockLength)
{
    // The slow input coupling starts charged; the silence lets the rest of the circuit and the DC blocker settle
    // around it before real audio arrives.
    for (auto& circuit : circuits)
        circuit.chargeInputCoupling();

    const auto length = warmUpLength (sampleRate);

    for (int done = 0; done < length; done += maximumBlockLength)
    {
        warmUpBuffer.clear();
        process (warmUpBuffer);
    }
}

void DiodeDrive::keepSettledState()
{
    for (size_t c = 0; c < circuits.size(); ++c)
        settledCircuits[c].copyStateFrom (circuits[c]);
    dcBlocker.keepSettledState();
}

void DiodeDrive::copyFirstChannelToSecond()
{
    circuits[1].copyStateFrom (circuits[0]);
    dcBlocker.copyFirstChannelToSecond();
}

void DiodeDrive::restoreSettledState()
{
    for (size_t c = 0; c < circuits.size(); ++c)
        circuits[c].copyStateFrom (settledCircuits[c]);
    dcBlocker.restoreSettledState();
}

struct DiodeDrive::Settled final : SettledState
{
    decltype (DiodeDrive::settledCircuits) circuits;
    std::unique_ptr<SettledState> dcBlocker;
};

std::unique_ptr<EffectBase> DiodeDrive::createTwin() const
{
    return std::make_unique<DiodeDrive>();
}

std::unique_ptr<EffectBase::SettledState> DiodeDrive::createSettledState() const
{
    auto state = std::make_unique<Settled>();
    state->dcBlocker = dcBlocker.createSettledState();
    return state;
}

void DiodeDrive::saveSettledState (SettledState& state) const
{
    auto& settled = static_cast<Settled&> (state);
    for (size_t c = 0; c < circuits.size(); ++c)
        settled.circuits[c].copyStateFrom (settledCircuits[c]);
    dcBlocker.saveSettledState (*settled.dcBlocker);
}

void DiodeDrive::loadSettledState (const SettledState& state) noexcept
{
    const auto& settled = static_cast<const Settled&> (state);
    for (size_t c = 0; c < circuits.size(); ++c)
        circuits[c].copyStateFrom (settled.circuits[c]);
    dcBlocker.loadSettledState (*settled.dcBlocker);
}

auto DiodeDrive::blockAndTrim (int channel) noexcept
{
    return [this, channel] (double y) noexcept { return dcBlocker.processSample (channel, y) * outputTrim; };
}

void DiodeDrive::renderChannel (int channel, const float* input, float* output, int numSamples)
{
    auto& circuit = circuits[(size_t) channel];
    setTargets (circuit);

    if (input != output)
        juce::FloatVectorOperations::copy (output, input, numSamples);

    circuit.process (output, numSamples, blockAndTrim (channel));
}

void DiodeDrive::renderChannelsTogether (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels != 2)
    {
        cmn::IChannelRenderer<float>::renderChannelsTogether (channels, numChannels, numSamples);
        return;
    }

    for (auto& circuit : circuits)
        setTargets (circuit);

    DiodeDriveWDF::processPair (circuits[0], channels[0], blockAndTrim (0), circuits[1], channels[1], blockAndTrim (1),
                                numSamples);
}

void DiodeDrive::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        buffer.applyGain (c, 0, numSamples, inputScale);

    // The circuit's output sits on a bias of about 4.5 V: the DC blocker takes it in double, before anything is
    // rounded to float. The trim follows it inside each channel's render.
    dcBlocker.updateCutoff();

    if (numChannels >= 2 && renderer != nullptr)
    {
        renderer->render (buffer);
    }
    else
    {
        auto* samples = buffer.getWritePointer (0);
        renderChannel (0, samples, samples, numSamples);
    }
}
} // namespace pdb
