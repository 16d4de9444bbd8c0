/*
 * Filters audio with a digital version of a passive tone network chosen from a table of component
 * values. The parameters give a table row and two ramped positions, designToneStack turns these
 * into biquad coefficients, and one filter section per channel applies them. While a position is
 * moving, the coefficients are designed anew for each sample; otherwise one design serves the
 * whole block. The prepare method must run first, because it sets the rate used by the design, the
 * ramp lengths and the cleared filter states.
 */
#include "effects/FuzzToneStack.h"

#include "core/FloatCompare.h"

#include <cmath>

namespace pdb
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr double rampSeconds = 0.01;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::StringArray variantNames;
    // The choice gets one entry per table row, so its index range follows the table. The default,
    // 2, is the third row.
    for (const auto& v : getToneStackVariants())
        variantNames.add (v.name);

    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addPercentParameter (list, {"tone", 0}, {}, 0.5f);
    krm::ParamUtils::addPercentParameter (list, {"mids", 0}, {}, 0.5f);
    list.push_back (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"type", 0}, juce::String(), variantNames, 2));
    return {list.begin(), list.end()};
}

// Starts a ramp only when the target really moves, because a new target restarts the full ramp
// length from the current value.
void setRampTarget (juce::SmoothedValue<float>& ramp, float target) noexcept
{
    if (!krm::approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}
} // namespace

// The row position is what the "type" choice selects, so reordering rows would change the circuit
// that a saved state brings up.
const std::array<ToneStackVariant, numToneStackVariants>& getToneStackVariants() noexcept
{
    // Rows 2 and 10 are the same circuit on purpose: both slots exist in saved states.
    static const std::array<ToneStackVariant, numToneStackVariants> variants{{
        {"", 22000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f},
        {"", 33000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f},
        {"", 39000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f},
        {"", 20000.0f, 10e-9f, 3.9e-9f, 7700.0f, 28600.0f, 100000.0f},
        {"", 39000.0f, 6.8e-9f, 6.8e-9f, 2200.0f, 25000.0f, 100000.0f},
        {"", 39000.0f, 10e-9f, 12e-9f, 3300.0f, 25000.0f, 100000.0f},
        {"", 470000.0f, 1.5e-9f, 15e-9f, 3300.0f, 25000.0f, 250000.0f},
        {"", 20000.0f, 10e-9f, 3.9e-9f, 10000.0f, 25000.0f, 100000.0f},
        {"", 39000.0f, 10e-9f, 10e-9f, 7700.0f, 28600.0f, 100000.0f},
        {"", 39000.0f, 5.6e-9f, 10e-9f, 7700.0f, 28600.0f, 100000.0f},
        {"", 39000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f},
    }};
    return variants;
}

int toneStackVariantIndex (float rawTypeValue) noexcept
{
    constexpr int last = numToneStackVariants - 1;

    if (!(rawTypeValue >= 0.0f)) // also catches NaN
        return 0;
    // Clamping comes before the conversion, as a float outside the range of int must not be cast.
    // For example, 3.7 gives row 3 and 50 gives row 10.
    if (rawTypeValue >= (float) last)
        return last;
    return (int) rawTypeValue;
}

// For row 2 with mids at 0.5, Rm = 7700 + 14300 = 22000 ohms, which gives about 408 Hz, 1809 Hz
// and a geometric mean of 859 Hz.
ToneStackCorners getToneStackCorners (const ToneStackVariant& v, float mids) noexcept
{
    const auto rm = getToneStackMidResistance (v, mids);
    const auto f1 = 1.0f / (twoPi * v.r1 * v.c1);
    const auto f2 = 1.0f / (twoPi * rm * v.c2);
    return {f1, f2, std::sqrt (f1 * f2)};
}

BiquadCoefficients designToneStack (const ToneStackVariant& v, float tone, float mids, float sampleRate) noexcept
{
    // In double throughout: at high rates the coefficients are sums of nearly cancelling terms, and a design in
    // float was off by up to 0.09 dB at 50-200 Hz at 384 kHz.
    const auto t = (double) tone, fs = (double) sampleRate;
    // Each row has a positive rm0, so with mids in 0 … 1 the resistance stays above zero and the
    // square root and divisions below are well defined.
    const auto rm = (double) v.rm0 + (double) v.rm1 * (double) mids;
    const auto r1 = (double) v.r1, c1 = (double) v.c1, c2 = (double) v.c2, rpot = (double) v.rpot;

    // Analog prototype H(s) = (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0)
    const auto beta2 = t * rpot * r1 * rm * c1 * c2;
    const auto beta1 = rm * c2 * (r1 + rpot);
    const auto beta0 = rm + (1.0 - t) * rpot;
    const auto alpha2 = rpot * r1 * rm * c1 * c2;
    const auto alpha1 = c1 * r1 * (rm + rpot) + c2 * rm * (r1 + rpot);
    const auto alpha0 = rm + r1 + rpot;

    // Prewarp at the geometric mean of the two branch corners, where the tone control acts: 2π·√(f1·f2)
    // = 1 / √(R1·C1·Rm·C2).
    const auto w0 = 1.0 / std::sqrt (r1 * c1 * rm * c2);
    // This replaces s by k·(1 − z⁻¹) / (1 + z⁻¹), with k chosen so that the response at w0 is
    // exactly the analog one. Without prewarping k would be 2·fs; for the 859 Hz example at 48 kHz
    // it is about 95900 instead of 96000.
    const auto k = w0 / std::tan (w0 / (2.0 * fs));
    const auto kk = k * k;

    // Dividing by a0 normalises the filter, which is why BiquadCoefficients has no a0 member and
    // the sections never divide.
    const auto a0 = alpha2 * kk + alpha1 * k + alpha0;
    BiquadCoefficients c;
    c.a1 = 2.0 * (alpha0 - alpha2 * kk) / a0;
    c.a2 = (alpha2 * kk - alpha1 * k + alpha0) / a0;
    c.b0 = (beta2 * kk + beta1 * k + beta0) / a0;
    c.b1 = 2.0 * (beta0 - beta2 * kk) / a0;
    c.b2 = (beta2 * kk - beta1 * k + beta0) / a0;
    return c;
}

//==============================================================================
FuzzToneStack::FuzzToneStack (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
    , variants (getToneStackVariants())
{
    toneParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("tone"));
    midsParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("mids"));
    typeValue = parameters.getRawParameterValue ("type");
}

FuzzToneStack::~FuzzToneStack() = default;

int FuzzToneStack::getVariantIndex() const noexcept
{
    return toneStackVariantIndex (typeValue->load (std::memory_order_relaxed));
}

BiquadCoefficients FuzzToneStack::design (int variant, float tone, float mids) const noexcept
{
    return designToneStack (variants[(size_t) variant], tone, mids, sampleRate);
}

void FuzzToneStack::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    // At 48 kHz this gives floor (0.01 · 48000) = 480 steps.
    const auto steps = (int) std::floor (rampSeconds * newSampleRate);
    for (auto* ramp : {&toneRamp, &midsRamp})
        ramp->reset (steps);
    // Current value and target are set together, so playback starts on the parameters instead of
    // gliding in from older values.
    toneRamp.setCurrentAndTargetValue (toneParam->getModulatedValue());
    midsRamp.setCurrentAndTargetValue (midsParam->getModulatedValue());

    const auto c = design (getVariantIndex(), toneRamp.getCurrentValue(), midsRamp.getCurrentValue());
    for (auto& section : sections)
    {
        section.c = c;
        section.reset();
    }
}

void FuzzToneStack::process (juce::AudioBuffer<float>& buffer)
{
    // A change of circuit takes effect at once; the filter states carry over.
    const auto variant = getVariantIndex();
    // The targets are updated before the isSmoothing test below, so a change starts its ramp
    // within this block.
    setRampTarget (toneRamp, toneParam->getModulatedValue());
    setRampTarget (midsRamp, midsParam->getModulatedValue());

    const auto numChannels = juce::jmin (buffer.getNumChannels(), (int) sections.size());
    const auto numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (toneRamp.isSmoothing() || midsRamp.isSmoothing())
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int i = 0; i < numSamples; ++i)
        {
            // Each ramp advances once per sample, outside the channel loop; advancing it per
            // channel would halve the ramp time in stereo and give the channels different
            // coefficients. If a ramp ends within the block, the remaining samples use its target.
            const auto c = design (variant, toneRamp.getNextValue(), midsRamp.getNextValue());
            for (int ch = 0; ch < numChannels; ++ch)
            {
                sections[(size_t) ch].c = c;
                channels[ch][i] = sections[(size_t) ch].processSample (channels[ch][i]);
            }
        }
    }
    else
    {
        // Both ramps have arrived, so one set of coefficients is right for every sample, and the
        // costly design with its tangent and square root runs once.
        const auto c = design (variant, toneRamp.getTargetValue(), midsRamp.getTargetValue());
        for (int ch = 0; ch < numChannels; ++ch)
        {
            sections[(size_t) ch].c = c;
            sections[(size_t) ch].process (buffer.getWritePointer (ch), numSamples);
        }
    }

    buffer.applyGain (toneStackMakeupGain);
}
} // namespace pdb
