/*
 * Checks the delay line without interpolation: how far a sample lags, how odd delay settings are
 * stored, and how reads move through the store. The input is a rising ramp, so each output value
 * tells which input sample it was, and exact comparison is possible because samples are only
 * moved, not computed.
 */
#include <gtest/gtest.h>

#include "chain/DelayLine.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using DryDelay = krm::DelayLine<float, krm::DelayLineInterpolationTypes::None, float>;

void prepare (DryDelay& line, int channels = 2, int blockSize = 64)
{
    line.prepare ({48000.0, (juce::uint32) blockSize, (juce::uint32) channels});
}

float sampleAt (int n)
{
    // Starting at n + 1 keeps sample 0 different from the zeros of an empty store.
    return (float) (n + 1) * 0.001f;
}
} // namespace

TEST (DelayLine, DelayZeroReturnsEachSampleAtOnceAndFullDelayLagsByCapacityMinusOne)
{
    for (int delay : {0, 1, 37, 1024})
    {
        SCOPED_TRACE (delay);
        DryDelay line;
        EXPECT_EQ (line.getCapacity(), 1025);
        prepare (line);
        line.setDelay ((float) delay);

        // 3000 samples go round the 1025 slots almost three times, so wrapping is covered for each
        // delay.
        for (int n = 0; n < 3000; ++n)
        {
            line.pushSample (1, sampleAt (n));
            const auto out = line.popSample (1);
            // With a delay of 37, samples 0 to 36 give zero and sample 37 gives input sample 0.
            const auto expected = n >= delay ? sampleAt (n - delay) : 0.0f;
            ASSERT_EQ (out, expected) << "at sample " << n;
        }
    }
}

TEST (DelayLine, DelayIsLimitedToCapacityAndFractionsAreIgnored)
{
    DryDelay line;
    prepare (line);

    struct Case
    {
        float requested, stored;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // NaN must end up as 0 like a negative delay. 3.75 is stored unrounded; the fraction is
    // dropped only when reading.
    for (auto c : {Case{2000.0f, 1024.0f}, Case{-5.0f, 0.0f}, Case{nan, 0.0f}, Case{3.75f, 3.75f}})
    {
        line.setDelay (c.requested);
        EXPECT_EQ (line.getDelay(), c.stored);
    }

    // 3.75 samples acts as 3.
    line.reset();
    for (int n = 0; n < 10; ++n)
    {
        line.pushSample (0, sampleAt (n));
        EXPECT_EQ (line.popSample (0), n >= 3 ? sampleAt (n - 3) : 0.0f);
    }
}

TEST (DelayLine, ProcessDelaysInPlaceAcrossBlocksAndBypassPassesThrough)
{
    DryDelay line;
    prepare (line, 2, 100);
    // The delay is longer than one block, so block 0 is silent and the first input sample appears
    // at index 50 of block 1.
    line.setDelay (150.0f);

    std::vector<float> all;
    juce::AudioBuffer<float> buffer (2, 100);
    for (int block = 0; block < 5; ++block)
    {
        for (int i = 0; i < 100; ++i)
        {
            buffer.setSample (0, i, sampleAt (block * 100 + i));
            buffer.setSample (1, i, -sampleAt (block * 100 + i));
        }
        juce::dsp::AudioBlock<float> b (buffer);
        line.process (juce::dsp::ProcessContextReplacing<float> (b));
        for (int i = 0; i < 100; ++i)
        {
            const int n = block * 100 + i;
            const auto expected = n >= 150 ? sampleAt (n - 150) : 0.0f;
            ASSERT_EQ (buffer.getSample (0, i), expected) << n;
            ASSERT_EQ (buffer.getSample (1, i), -expected) << n;
        }
    }

    // A bypassed context copies input to output and leaves the line's contents alone.
    juce::AudioBuffer<float> in (2, 8), out (2, 8);
    for (int i = 0; i < 8; ++i)
        in.setSample (0, i, (float) i), in.setSample (1, i, (float) -i);
    juce::dsp::AudioBlock<float> inBlock (in), outBlock (out);
    juce::dsp::ProcessContextNonReplacing<float> ctx (inBlock, outBlock);
    ctx.isBypassed = true;
    line.process (ctx);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (1, i), (float) -i);
}

TEST (DelayLine, PopWithoutAdvanceRereadsAndReleaseEmptiesTheStore)
{
    DryDelay line;
    prepare (line, 1);
    for (int n = 0; n < 4; ++n)
        line.pushSample (0, sampleAt (n));

    // Read position is still 0; with delay 0 it sees the first pushed slot.
    const auto a = line.popSample (0, 0.0f, false);
    const auto b = line.popSample (0, 0.0f, false);
    EXPECT_EQ (a, b);
    // The read position moves downwards, so one step from 0 wraps to the last slot, 1024.
    EXPECT_EQ (line.advanceReadPosition (0), 1024);

    line.releaseMemory();
    EXPECT_EQ (line.getNumChannels(), 0);
}
