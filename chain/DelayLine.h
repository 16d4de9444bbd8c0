/*
 * Delays audio by whole samples, keeping one ring per channel inside a shared buffer. pushSample
 * writes at the channel's write position and popSample reads delayInt places above its read
 * position; both positions step downwards, so older samples lie at higher indices. The delay is
 * counted from the newest sample only while the two positions move in lockstep, one push and then
 * one pop (or advanceReadPosition) per sample, as process does. Samples may be pushed or popped
 * only after prepare, which allocates the storage and sets the channel pointers.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace krm
{
namespace DelayLineInterpolationTypes
{
/** Whole-sample delay: the fractional part of the delay is ignored. */
struct None
{
};
} // namespace DelayLineInterpolationTypes

/** The operations every delay line offers, whatever its interpolation. */
template <typename SampleType, typename TimeType = SampleType>
class DelayLineBase
{
public:
    virtual ~DelayLineBase() = default;

    virtual void setDelay (TimeType newDelayInSamples) = 0;
    virtual TimeType getDelay() const = 0;
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void releaseMemory() = 0;
    virtual void reset() = 0;
    virtual void pushSample (int channel, SampleType sample) = 0;
    virtual SampleType popSample (int channel) = 0;
    virtual SampleType popSample (int channel, TimeType delayInSamples, bool updateReadPointer) = 0;
    virtual int advanceReadPosition (int channel) = 0;

protected:
    // Every sample is stored twice (at p and p + capacity) so that a read at "position + delay"
    // never has to wrap.
    juce::AudioBuffer<SampleType> sampleStore;
    std::vector<SampleType> lastValues;
    std::vector<int> writePositions;
    std::vector<int> readPositions;
};

// Declared without a body, so an interpolation type that has no specialisation fails to compile
// when it is used.
template <typename SampleType, typename InterpolationType, typename TimeType = SampleType>
class DelayLine;

/** Integer-sample delay line with a fixed capacity, used to keep dry and bypassed signals aligned
    with the oversampler's latency. Allocates only in prepare(); the per-sample operations never do.
*/
template <typename SampleType, typename TimeType>
class DelayLine<SampleType, DelayLineInterpolationTypes::None, TimeType> final
    : public DelayLineBase<SampleType, TimeType>
{
public:
    static constexpr int maxChannels = 32;

    /** The capacity is maximumDelayInSamples + 1 samples; it never changes afterwards. */
    explicit DelayLine (int maximumDelayInSamples = 1024)
        : capacity (std::max (1, maximumDelayInSamples + 1))
    {
        channelData.fill (nullptr);
    }

    int getCapacity() const noexcept { return capacity; }
    int getMaximumDelayInSamples() const noexcept { return capacity - 1; }
    // Zero before prepare and after releaseMemory; process then treats every channel as unprepared
    // and touches no storage.
    int getNumChannels() const noexcept { return (int) this->writePositions.size(); }

    // Clamps to 0 … capacity - 1 and drops the fraction for reading: with capacity 5, a request of
    // 2.7 reads 2 samples back and one of 9 reads 4 back. One delay serves all channels, and
    // changing it moves no position, so the output jumps to the new delay at once.
    void setDelay (TimeType newDelayInSamples) override
    {
        const auto upper = (TimeType) (capacity - 1);
        // NaN fails both comparisons, so test for it explicitly rather than let it reach the index.
        auto d = newDelayInSamples;
        if (!(d >= (TimeType) 0))
            d = (TimeType) 0;
        d = std::min (d, upper);

        delay = d;
        delayInt = (int) std::floor (d);
        delayFrac = (TimeType) (d - (TimeType) delayInt);
    }

    TimeType getDelay() const override { return delay; }

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        // channelData has room for maxChannels pointers, so channels beyond that get no storage.
        const auto numChannels = std::min ((int) spec.numChannels, maxChannels);
        this->sampleStore.setSize (numChannels, 2 * capacity, false, true, false);
        this->sampleStore.clear();
        this->writePositions.assign ((size_t) numChannels, 0);
        this->readPositions.assign ((size_t) numChannels, 0);
        this->lastValues.assign ((size_t) numChannels, (SampleType) 0);

        channelData.fill (nullptr);
        // setSize may have moved the storage, so the cached pointers have to be fetched again.
        for (int ch = 0; ch < numChannels; ++ch)
            channelData[(size_t) ch] = this->sampleStore.getWritePointer (ch);
    }

    void releaseMemory() override
    {
        this->sampleStore.setSize (0, 0);
        this->writePositions.clear();
        this->readPositions.clear();
        this->lastValues.clear();
        channelData.fill (nullptr);
    }

    // Silences the history and brings both positions back together, while the delay that was set
    // stays in force.
    void reset() override
    {
        std::fill (this->writePositions.begin(), this->writePositions.end(), 0);
        std::fill (this->readPositions.begin(), this->readPositions.end(), 0);
        std::fill (this->lastValues.begin(), this->lastValues.end(), (SampleType) 0);
        this->sampleStore.clear();
        // getWritePointer also marks the buffer as no longer clear. pushSample writes through the
        // cached pointers, which the buffer cannot notice, so without this the next clear() would
        // take the buffer for silent already and leave old samples in it.
        for (int ch = 0; ch < getNumChannels(); ++ch)
            channelData[(size_t) ch] = this->sampleStore.getWritePointer (ch);
    }

    // The channel is not checked here or in the pops: it must be below getNumChannels().
    void pushSample (int channel, SampleType sample) override
    {
        auto& pos = this->writePositions[(size_t) channel];
        auto* data = channelData[(size_t) channel];
        data[pos] = sample;
        data[pos + capacity] = sample;
        pos = stepDown (pos);
    }

    SampleType popSample (int channel) override
    {
        auto& pos = this->readPositions[(size_t) channel];
        // With capacity 4 and delay 2, three samples go to indices 0, 3 and 2, with copies at 4, 7
        // and 6. The third pop has its read position at 2 and reads index 4, the copy of the first
        // sample. The highest index possible is 2 * capacity - 2, still inside the storage.
        const auto result = channelData[(size_t) channel][pos + delayInt];
        pos = stepDown (pos);
        return result;
    }

    // The delay given here stays set for later pops on every channel. With updateReadPointer false
    // the read position holds still, so several taps can be read for one pushed sample; the last
    // one should advance it.
    SampleType popSample (int channel, TimeType delayInSamples, bool updateReadPointer) override
    {
        setDelay (delayInSamples);
        auto& pos = this->readPositions[(size_t) channel];
        const auto result = channelData[(size_t) channel][pos + delayInt];
        if (updateReadPointer)
            pos = stepDown (pos);
        return result;
    }

    // Keeps the read position in step when a sample was pushed but its output is not wanted.
    int advanceReadPosition (int channel) override
    {
        auto& pos = this->readPositions[(size_t) channel];
        pos = stepDown (pos);
        return pos;
    }

    /** Delays the context's channels by the integer delay; works in place. Channels beyond the
        prepared ones are left as they are (or copied through when the blocks differ). */
    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        const auto& input = context.getInputBlock();
        auto& output = context.getOutputBlock();
        const auto numChannels = std::min (input.getNumChannels(), output.getNumChannels());
        const auto numSamples = std::min (input.getNumSamples(), output.getNumSamples());
        const bool inPlace = context.usesSeparateInputAndOutputBlocks() == false;

        if (context.isBypassed)
        {
            // Bypassed audio comes out undelayed, and the rings are neither fed nor advanced.
            if (!inPlace)
                output.getSubBlock (0, numSamples)
                    .getSubsetChannelBlock (0, numChannels)
                    .copyFrom (input.getSubBlock (0, numSamples).getSubsetChannelBlock (0, numChannels));
            return;
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = input.getChannelPointer (ch);
            auto* out = output.getChannelPointer (ch);

            if ((int) ch >= getNumChannels())
            {
                if (in != out)
                    std::copy (in, in + numSamples, out);
                continue;
            }

            for (size_t i = 0; i < numSamples; ++i)
            {
                // The input is read before the output is written, so both may be the same memory;
                // pushing first also lets a delay of 0 return the current sample.
                pushSample ((int) ch, in[i]);
                out[i] = popSample ((int) ch);
            }
        }
    }

private:
    int stepDown (int pos) const noexcept { return pos == 0 ? capacity - 1 : pos - 1; }

    std::array<SampleType*, maxChannels> channelData{};
    TimeType delay = 0;
    TimeType delayFrac = 0;
    int delayInt = 0;
    // At least 1 even for a negative maximum, which leaves 0 as the only delay.
    const int capacity;
};
} // namespace krm
