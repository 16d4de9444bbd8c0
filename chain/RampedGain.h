#pragma once

#include "core/FloatCompare.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace krm
{
/** A linear gain that glides to each new target over a fixed ramp, as juce::dsp::Gain does, except
    that a target approximately equal to the current one is ignored instead of restarting the ramp
    (JUCE compares exactly, so float noise in a parameter would keep the gain ramping for ever).
    Nothing here allocates; process() is safe on the audio thread.
*/
class RampedGain
{
public:
    /** Sets the sample rate and ramp length and jumps to the current target. */
    void prepare (double newSampleRate, double newRampSeconds)
    {
        sampleRate = newSampleRate;
        rampSeconds = newRampSeconds;
        smoother.reset (sampleRate, rampSeconds);
    }

    /** Changes the ramp length; the gain jumps to its target when the length actually changes. */
    void setRampDurationSeconds (double newRampSeconds)
    {
        if (!approximatelyEqual (rampSeconds, newRampSeconds))
        {
            rampSeconds = newRampSeconds;
            if (sampleRate > 0.0)
                smoother.reset (sampleRate, rampSeconds);
        }
    }

    void setTargetLinear (float newGain) noexcept
    {
        if (!approximatelyEqual (smoother.getTargetValue(), newGain))
            smoother.setTargetValue (newGain);
    }

    /** Ends any ramp at once: current value = target. */
    void snapToTarget() noexcept
    {
        if (sampleRate > 0.0)
            smoother.reset (sampleRate, rampSeconds);
    }

    float getTargetLinear() const noexcept { return smoother.getTargetValue(); }
    float getCurrentLinear() const noexcept { return smoother.getCurrentValue(); }
    bool isRamping() const noexcept { return smoother.isSmoothing(); }
    double getRampDurationSeconds() const noexcept { return rampSeconds; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Applies the (ramped) gain in place to the first numChannels channels, numSamples each. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        numChannels = juce::jmin (numChannels, buffer.getNumChannels());
        numSamples = juce::jmin (numSamples, buffer.getNumSamples());
        if (numChannels <= 0 || numSamples <= 0)
            return;

        auto* const* channels = buffer.getArrayOfWritePointers();

        if (!smoother.isSmoothing())
        {
            const auto g = smoother.getCurrentValue();
            if (g == 1.0f)
                return;
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (channels[ch], g, numSamples);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = smoother.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= g;
        }
    }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother{1.0f};
    double sampleRate = 0.0;
    double rampSeconds = 0.1;
};
} // namespace krm
