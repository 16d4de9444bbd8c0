/*
 * Turns the boost parameter into a first-order shelf and runs it over up to two channels. The
 * parameter is read once per block and becomes the target of a ramp; ramp values go through the
 * analog prototype to digital coefficients, then into per-channel sections. While the ramp moves,
 * coefficients are rebuilt per sample, otherwise once per block and channel. The ramp and
 * coefficients need the sample rate, so prepare must run before process.
 */
#include "effects/TrebleBooster.h"

#include "core/FloatCompare.h"

#include <cmath>

namespace pdb
{
namespace
{
constexpr double rampSeconds = 0.01;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addPercentParameter (list, {"boost", 0}, {}, 0.25f);
    return {list.begin(), list.end()};
}
} // namespace

// Since ga equals gb, DC gain is -ga/gb = -1 at any boost. High-frequency gain is (ga + gl) / (gh
// - gb): about 9.75 (+20 dB) at boost 1, 0.47 (-6.6 dB) at boost 0.
TrebleBoosterCircuit::Prototype TrebleBoosterCircuit::prototype (float boost) const noexcept
{
    const auto gl = 1.0f / (rpot * (1.0f - boost) + rlo);
    const auto gh = 1.0f / (rpot * boost + rhi);
    return {c * (ga + gl), ga * (gl + gh), c * (gh - gb), -gb * (gl + gh)};
}

void TrebleBoosterCircuit::design (FirstOrderSection& section, float boost, float sampleRate) const noexcept
{
    const auto p = prototype (boost);

    // Prewarped at the corner of Ga and C (about 408 Hz).
    const auto wp = ga / c;
    // At 48 kHz k is about 95977, just under 2 * sampleRate.
    const auto k = wp / std::tan (wp / (2.0f * sampleRate));
    section.design (p.beta1, p.beta0, p.alpha1, p.alpha0, k);

    if (-p.alpha0 / p.alpha1 > 0.0f)
    {
        // Pole outside the unit circle: move it to its mirror image 1/p and scale the numerator to match, an
        // all-pass correction that leaves the magnitude response unchanged.
        const auto a1 = section.a1;
        section.b0 /= a1;
        section.b1 /= a1;
        section.a1 = 1.0f / a1;
    }
}

//==============================================================================
TrebleBooster::TrebleBooster (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    boostParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("boost"));
}

TrebleBooster::~TrebleBooster() = default;

void TrebleBooster::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    // 480 steps at 48 kHz.
    boostRamp.reset ((int) std::floor (rampSeconds * newSampleRate));
    boostRamp.setCurrentAndTargetValue (boostParam->getModulatedValue());

    for (auto& section : sections)
    {
        circuit.design (section, boostRamp.getCurrentValue(), sampleRate);
        section.reset();
    }
}

void TrebleBooster::process (juce::AudioBuffer<float>& buffer)
{
    const auto target = boostParam->getModulatedValue();
    if (!krm::approximatelyEqual (target, boostRamp.getTargetValue()))
        boostRamp.setTargetValue (target);

    const auto numChannels = juce::jmin (buffer.getNumChannels(), (int) sections.size());
    const auto numSamples = buffer.getNumSamples();
    // The new target is already stored, so an empty block delays the glide without losing the
    // change.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (boostRamp.isSmoothing())
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int i = 0; i < numSamples; ++i)
        {
            // The ramp advances once per frame, not per channel, so both channels share one boost
            // value.
            circuit.design (sections[0], boostRamp.getNextValue(), sampleRate);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                sections[(size_t) ch].copyCoefficientsFrom (sections[0]);
                channels[ch][i] = sections[(size_t) ch].processSample (channels[ch][i]);
            }
        }
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Redesigning keeps the filter state, so consecutive blocks join without a break.
        circuit.design (sections[(size_t) ch], boostRamp.getTargetValue(), sampleRate);
        sections[(size_t) ch].process (buffer.getWritePointer (ch), numSamples);
    }
}
} // namespace pdb
