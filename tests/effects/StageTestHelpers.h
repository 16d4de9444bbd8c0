#pragma once

#include "effects/EffectBase.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace fmtest
{
/** Sets a node parameter to a plain value (in its own units), as a host or a preset would. */
inline void setPlainParameter (pdb::EffectBase& node, const char* id, float plainValue)
{
    auto* parameter = node.getParameters().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** A block process for the sine-response helpers: the node sees a buffer of numChannels identical channels
    and the first channel is handed back. */
inline std::function<void (float*, int)> nodeBlockProcess (pdb::EffectBase& node, juce::AudioBuffer<float>& scratch,
                                                           int numChannels)
{
    return [&node, &scratch, numChannels] (float* samples, int numSamples)
    {
        scratch.setSize (numChannels, numSamples, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            scratch.copyFrom (ch, 0, samples, numSamples);
        node.processNode (scratch);
        juce::FloatVectorOperations::copy (samples, scratch.getReadPointer (0), numSamples);
    };
}
} // namespace fmtest
