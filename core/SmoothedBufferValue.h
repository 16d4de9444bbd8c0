#pragma once

#include "core/FloatCompare.h"
#include "core/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace krm
{
/** Renders a parameter-driven quantity into one value per sample, with a linear ramp after every change,
    so that a control move does not step the audio.

    Bind a parameter (or a plain value), prepare with the block size, then per block read the source and
    call process(); the block's values are in `values`. `isRamping` says whether this block moved, so an
    owner can pick a per-sample or a per-block path. `transform` maps the source before smoothing (for
    example decibels to a gain factor).

    process() never allocates; prepare() and bindParameter() run while processing is stopped.
*/
template <typename FloatType = float, typename SmoothingType = juce::ValueSmoothingTypes::Linear>
class SmoothedBufferValue
{
public:
    SmoothedBufferValue() = default;
    SmoothedBufferValue (const SmoothedBufferValue&) = delete;
    SmoothedBufferValue& operator= (const SmoothedBufferValue&) = delete;

    std::function<FloatType (FloatType)> transform = [] (FloatType x) { return x; };
    std::vector<FloatType> buffer;
    FloatType* values = nullptr;
    juce::SmoothedValue<FloatType, SmoothingType> smoother;
    bool isRamping = false;
    const FloatType* sourceValue = nullptr;
    FloatParameter* sourceParameter = nullptr;
    double sampleRate = 48000.0;
    double rampSeconds = 0.05;

    /** Follows the parameter's modulated value from now on, jumping to it without a ramp. */
    void bindParameter (FloatParameter* parameter)
    {
        jassert (parameter != nullptr);
        sourceValue = nullptr;
        sourceParameter = parameter;
        reset();
    }

    /** Follows a plain value instead of a parameter; it takes precedence over a bound parameter. */
    void bindValue (const FloatType* value)
    {
        sourceValue = value;
        reset();
    }

    bool hasSource() const noexcept { return sourceValue != nullptr || sourceParameter != nullptr; }

    /** The value to hand to process(): the plain value when bound, else the parameter's modulated value. */
    FloatType readSource() const noexcept
    {
        if (sourceValue != nullptr)
            return *sourceValue;
        jassert (sourceParameter != nullptr);
        return (FloatType) sourceParameter->getModulatedValue();
    }

    /** Ramp length in samples for the prepared rate: floor (rampSeconds x sampleRate). */
    int getRampLengthInSamples() const noexcept { return rampLength; }

    void prepare (double newSampleRate, int maximumBlockSize)
    {
        sampleRate = newSampleRate;

        buffer.resize ((size_t) std::max (maximumBlockSize, 0), FloatType (0));
        values = buffer.data();

        const auto steps = std::floor (rampSeconds * sampleRate);
        rampLength = std::isfinite (steps) && steps > 0.0 ? (int) std::min (steps, (double) (1 << 30)) : 0;
        smoother.reset (rampLength);

        if (!hasSource())
        {
            reset();
            return;
        }

        jumpTo (applyTransform (readSource()));
    }

    /** Jumps to the source (or, with none, re-applies the transform to the current value). */
    void reset()
    {
        const auto source = hasSource() ? readSource() : smoother.getCurrentValue();
        jumpTo (applyTransform (source));
    }

    /** Fills the first numSamples entries of `values`; numSamples must not exceed the prepared block size. */
    void process (int numSamples, FloatType newSourceValue) noexcept
    {
        jassert (numSamples <= (int) buffer.size());
        numSamples = std::min (numSamples, (int) buffer.size());

        const auto target = applyTransform (newSourceValue);

        // JUCE's smoother compares targets exactly: a value that merely wobbles in the last bit would
        // restart the ramp every block.
        if (!approximatelyEqual (target, smoother.getTargetValue()))
            smoother.setTargetValue (target);

        if (!smoother.isSmoothing())
        {
            isRamping = false;
            if (numSamples > 0)
                juce::FloatVectorOperations::fill (values, target, numSamples);
            return;
        }

        isRamping = true;
        for (int i = 0; i < numSamples; ++i)
            values[i] = smoother.getNextValue();
    }

    /** Convenience for owners: reads the source and processes; without a source the values stay as they are. */
    void process (int numSamples) noexcept
    {
        if (hasSource())
            process (numSamples, readSource());
    }

private:
    FloatType applyTransform (FloatType x) const { return transform ? transform (x) : x; }

    void jumpTo (FloatType value)
    {
        smoother.setCurrentAndTargetValue (value);
        isRamping = false;
    }

    int rampLength = 0;
};
} // namespace krm
