#include "effects/FuzzCircuit.h"

#include "core/FloatCompare.h"

namespace pdb
{
const juce::NormalisableRange<float>& FuzzRanges::harmonics()
{
    static const juce::NormalisableRange<float> range (500.0f, 22000.0f, 0.0f, 0.20239481f);
    return range;
}

const juce::NormalisableRange<float>& FuzzRanges::sustain()
{
    static const juce::NormalisableRange<float> range (0.4f, 2.0f, 0.0f, 0.70669508f);
    return range;
}

const juce::NormalisableRange<float>& FuzzRanges::level()
{
    static const juce::NormalisableRange<float> range (-60.0f, 0.0f, 0.0f, 4.2650251f);
    return range;
}

//==============================================================================
namespace FuzzDesign
{
void inputLowPass (FirstOrderSection& section, float cutoffHz, float sampleRate) noexcept
{
    const auto fc = std::min (cutoffHz, 0.499f * sampleRate);
    const auto wc = juce::MathConstants<float>::twoPi * fc;
    const auto K = wc / std::tan (wc / (2.0f * sampleRate));
    section.design (0.0f, 1.0f, 1.0f / wc, 1.0f, K);
}

void couplingHighPass (FirstOrderSection& section, float sampleRate) noexcept
{
    section.design (0.01f, 0.0f, 0.011f, 1.0f, 2.0f * sampleRate);
}

void outputHighPass (FirstOrderSection& section, float sampleRate) noexcept
{
    constexpr auto wo = 100.53097f;            // 2π·16 Hz
    constexpr auto inverseWo = 0.009947184f;   // 1/wo
    const auto K = wo / std::tan (wo / (2.0f * sampleRate));
    section.design (inverseWo, 0.0f, inverseWo, 1.0f, K);
}

float outputGain (float levelDb, bool invertPolarity) noexcept
{
    if (levelDb <= -60.0f)
        return 0.0f;

    const auto g = std::pow (10.0f, levelDb / 20.0f) * 4.4668365f;
    return invertPolarity ? -g : g;
}

float driveCapacitorConductance (float smoothing, float sampleRate) noexcept
{
    return (smoothing * 2.0e-10f + 4.7e-10f) * 2.0f * sampleRate;
}

float clipperCapacitorConductance (float smoothing, float sampleRate) noexcept
{
    return (smoothing + 1.0f) * 9.4e-10f * sampleRate;
}

float clipperDiodeExponent (float clip) noexcept
{
    return (clip + 1.0f) / 0.02585f;
}
} // namespace FuzzDesign

//==============================================================================
void ClipStage::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    for (auto& filter : couplingFilters)
    {
        FuzzDesign::couplingHighPass (filter, sampleRate);
        filter.reset();
    }

    lastOutput = {};
    capState = {};
}

//==============================================================================
void FuzzFrame::prepare (float newSampleRate, float cutoffHz)
{
    sampleRate = newSampleRate;

    cutoffSmoother.reset ((int) std::floor (0.02 * (double) sampleRate));
    cutoffSmoother.setCurrentAndTargetValue (cutoffHz);

    for (size_t c = 0; c < inputFilters.size(); ++c)
    {
        designInputFilter (inputFilters[c], cutoffHz);
        designedCutoff[c] = cutoffHz;
        inputFilters[c].reset();
    }

    const juce::dsp::ProcessSpec spec { (double) sampleRate, 1, 2 };

    for (auto* gain : { &sustainGain, &levelGain })
    {
        gain->setRampDurationSeconds (0.02);
        gain->prepare (spec);
    }

    for (auto& filter : outputFilters)
    {
        FuzzDesign::outputHighPass (filter, sampleRate);
        filter.reset();
    }
}

void FuzzFrame::designInputFilter (FirstOrderSection& section, float cutoffHz) noexcept
{
    FuzzDesign::inputLowPass (section, cutoffHz, sampleRate);
}

void FuzzFrame::processInput (juce::AudioBuffer<float>& buffer, float cutoffHz, float inputGain) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (! krm::approximatelyEqual (cutoffHz, cutoffSmoother.getTargetValue()))
        cutoffSmoother.setTargetValue (cutoffHz);

    if (cutoffSmoother.isSmoothing())
    {
        // Both channels share one design per sample: one tangent per sample during the 20 ms ramp.
        designedCutoff = { -1.0f, -1.0f };

        if (numChannels == 1 || numChannels == 2)
        {
            auto* left = buffer.getWritePointer (0);
            auto* right = numChannels == 2 ? buffer.getWritePointer (1) : nullptr;

            for (int i = 0; i < numSamples; ++i)
            {
                designInputFilter (inputFilters[0], cutoffSmoother.getNextValue());
                left[i] = inputFilters[0].processSample (left[i]);

                if (right != nullptr)
                {
                    inputFilters[1].copyCoefficientsFrom (inputFilters[0]);
                    right[i] = inputFilters[1].processSample (right[i]);
                }
            }
        }
        else
        {
            cutoffSmoother.skip (numSamples);
        }
    }
    else
    {
        const auto target = cutoffSmoother.getTargetValue();

        for (int c = 0; c < std::min (numChannels, 2); ++c)
        {
            // Redesigning from an unchanged target would give the same coefficients.
            if (designedCutoff[(size_t) c] != target)
            {
                designInputFilter (inputFilters[(size_t) c], target);
                designedCutoff[(size_t) c] = target;
            }

            inputFilters[(size_t) c].process (buffer.getWritePointer (c), numSamples);
        }
    }

    applyGain (sustainGain, buffer, inputGain);
}

void FuzzFrame::processOutput (juce::AudioBuffer<float>& buffer, float outputGain) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    if (numChannels <= 0 || buffer.getNumSamples() <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        outputFilters[(size_t) c].process (buffer.getWritePointer (c), buffer.getNumSamples());

    applyGain (levelGain, buffer, outputGain);
}

void FuzzFrame::applyGain (juce::dsp::Gain<float>& gain, juce::AudioBuffer<float>& buffer, float newGain) noexcept
{
    if (! krm::approximatelyEqual (newGain, gain.getGainLinear()))
        gain.setGainLinear (newGain);

    juce::dsp::AudioBlock<float> block (buffer);
    auto firstTwo = block.getSubsetChannelBlock (0, (size_t) std::min (buffer.getNumChannels(), 2));
    gain.process (juce::dsp::ProcessContextReplacing<float> (firstTwo));
}

//==============================================================================
void FuzzDriveCircuit::prepare (float sampleRate, float cutoffHz)
{
    frame.prepare (sampleRate, cutoffHz);

    for (auto& stage : stages)
        stage.prepare (sampleRate);
}

void FuzzDriveCircuit::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    frame.processInput (buffer, controls.cutoffHz, controls.inputGain);

    const auto iterations = controls.highQ ? 8 : 4;
    const auto numStages = juce::jlimit (1, maxStages, controls.numStages);

    for (int st = 0; st < numStages; ++st)
    {
        auto& stage = stages[(size_t) st];

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto Gc = controls.capacitanceRamping ? controls.capacitance[i] : controls.capacitance[0];
                samples[i] = stage.processSymmetric (c, samples[i], Gc, iterations);
            }
        }
    }

    frame.processOutput (buffer, controls.outputGain);
}

//==============================================================================
void FuzzClipperCircuit::prepare (float sampleRate, float cutoffHz)
{
    frame.prepare (sampleRate, cutoffHz);
    stage.prepare (sampleRate);
}

void FuzzClipperCircuit::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    frame.processInput (buffer, controls.cutoffHz, controls.inputGain);

    const auto iterations = controls.highQ ? 8 : 4;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto k = controls.ramping ? i : 0;
            samples[i] = stage.processAsymmetric (c,
                                                  samples[i],
                                                  controls.capacitance[k],
                                                  controls.forwardExponent[k],
                                                  controls.reverseExponent[k],
                                                  iterations);
        }
    }

    frame.processOutput (buffer, controls.outputGain);
}
} // namespace pdb
