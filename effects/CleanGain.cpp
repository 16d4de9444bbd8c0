/*
 * Scales audio by a decibel setting that is turned into a signed linear factor and approached
 * along a ramp. Each call to process reads the switches and the selected gain parameter anew, so a
 * control change takes effect at the next block. The ramp carries over between blocks, and prepare
 * has to run first because it gives the ramp its sample rate and length.
 */
#include "effects/CleanGain.h"

#include "core/FloatCompare.h"

#include <cmath>

namespace pdb
{
namespace
{
template <typename ParameterType>
ParameterType* lookUp (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // An unknown id or a parameter of another type gives null, so ids and types here must match
    // createLayout: process dereferences the results.
    auto* parameter = dynamic_cast<ParameterType*> (state.getParameter (id));
    jassert (parameter != nullptr);
    return parameter;
}

bool isSwitchedOn (const juce::AudioProcessorParameter& parameter) noexcept
{
    return parameter.getValue() >= 0.5f;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout CleanGain::createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true));
    krm::ParamUtils::addGainDBParameter (list, juce::ParameterID{"gain", 1}, {}, -18.0f, 18.0f, 0.0f);

    // Skew ln 0.5 / ln (2/3) puts 0 dB in the middle of the control.
    const juce::NormalisableRange<float> extendedRange (silenceDb, 30.0f, 0.0f, 1.7095115f);
    list.push_back (std::make_unique<krm::FloatParameter> (juce::ParameterID{"gain_extended", 1}, juce::String(),
                                                           extendedRange, 0.0f, extendedGainToText,
                                                           krm::ParamUtils::gainDBTextToValue));
    list.push_back (std::make_unique<krm::BoolParameter> (juce::ParameterID{"invert", 1}, juce::String(), false));
    list.push_back (std::make_unique<krm::BoolParameter> (juce::ParameterID{"extend", 1}, juce::String(), false));

    return {std::make_move_iterator (list.begin()), std::make_move_iterator (list.end())};
}

CleanGain::CleanGain (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    gainParameters[0] = lookUp<krm::FloatParameter> (parameters, "gain");
    gainParameters[1] = lookUp<krm::FloatParameter> (parameters, "gain_extended");
    invert = lookUp<krm::BoolParameter> (parameters, "invert");
    extend = lookUp<krm::BoolParameter> (parameters, "extend");
}

juce::String CleanGain::extendedGainToText (float dB)
{
    if (dB <= silenceDb)
        return "-inf dB";
    return juce::String ((double) dB, 2) + " dB";
}

float CleanGain::decibelsToGain (float dB) noexcept
{
    // Written as a negated test so that NaN also ends up as silence, not just values at or below
    // the limit.
    if (!(dB > silenceDb))
        return 0.0f;
    // Amplitude decibels: +6 dB gives 10^0.3, about 1.995, and 0 dB gives exactly 1.
    return std::pow (10.0f, 0.05f * dB);
}

void CleanGain::prepare (double sampleRate, int maximumBlockLength)
{
    // juce::dsp::Gain keeps current = target here, and re-snaps when the ramp time changes: the very first
    // preparation therefore fades in from silence over 10 ms on the first block.
    outputGain.prepare ({sampleRate, (juce::uint32) juce::jmax (maximumBlockLength, 0), 2});
    outputGain.setRampDurationSeconds (rampSeconds);
}

void CleanGain::process (juce::AudioBuffer<float>& buffer)
{
    const auto extended = isSwitchedOn (*extend);
    // Just one of the two gains counts at a time; flipping the switch moves the target to the
    // other's value, and the ramp bridges the jump.
    const auto dB = gainParameters[extended ? 1 : 0]->getModulatedValue();

    auto g = decibelsToGain (dB);
    // The sign is part of the target, so toggling polarity ramps through zero instead of flipping
    // abruptly.
    if (isSwitchedOn (*invert))
        g = -g;

    // JUCE's gain compares targets exactly; float noise must not restart the ramp.
    if (!krm::approximatelyEqual (g, outputGain.getGainLinear()))
        outputGain.setGainLinear (g);

    buffer.setNotClear();
    juce::dsp::AudioBlock<float> block (buffer);
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace pdb
