/*
 * Joins the two id parts, looks the parameter up and narrows the result with a run-time type
 * check.
 */
#include "core/OversamplingChoice.h"

namespace cmn
{
void getOversamplingChoiceParameter (juce::AudioProcessorValueTreeState& state, const juce::String& prefix,
                                     juce::AudioParameterChoice*& out, const juce::String& suffix)
{
    out = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (prefix + suffix));
}
} // namespace cmn
