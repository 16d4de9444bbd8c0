#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** Looks up prefix + suffix among the parameters of `state` and stores it in `out` when it is a choice
    parameter; otherwise (missing, or another kind) `out` becomes null. */
void getOversamplingChoiceParameter (juce::AudioProcessorValueTreeState& state, const juce::String& prefix,
                                     juce::AudioParameterChoice*& out, const juce::String& suffix);
} // namespace cmn
