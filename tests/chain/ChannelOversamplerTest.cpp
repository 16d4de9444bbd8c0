#include <gtest/gtest.h>

#include "chain/ChannelOversampler.h"

#include <cmath>
#include <cstring>
#include <ostream>

// The oversampler's stages, channel by channel, must give exactly what one two-channel JUCE engine gives, so that
// running one channel only for a one-channel graph changes no sample.
namespace
{
using Engine = juce::dsp::Oversampling<float>;

struct EngineCase
{
    int order;
    bool linearPhase;
};

void PrintTo (const EngineCase& c, std::ostream* os)
{
    *os << (1 << c.order) << "x " << (c.linearPhase ? "linear phase" : "minimum phase");
}

class ChannelOversamplerTest : public ::testing::TestWithParam<EngineCase>
{
protected:
    static constexpr int blockSize = 200;

    Engine::FilterType type() const
    {
        return GetParam().linearPhase ? Engine::filterHalfBandFIREquiripple : Engine::filterHalfBandPolyphaseIIR;
    }

    static void fill (juce::AudioBuffer<float>& b, int block, bool sameChannels)
    {
        juce::Random random (block);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto left = 0.6f * std::sin (0.05f * (float) (block * blockSize + i)) + 0.1f * random.nextFloat();
            b.setSample (0, i, left);
            b.setSample (1, i, sameChannels ? left : 0.3f * random.nextFloat() - 0.15f);
        }
    }

    // Something non-linear between up- and down-sampling, as the graph does.
    static void shape (juce::dsp::AudioBlock<float> block)
    {
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                block.setSample ((int) ch, (int) i, std::tanh (3.0f * block.getSample ((int) ch, (int) i)));
    }

    static bool sameBits (const float* a, const float* b, size_t n)
    {
        return std::memcmp (a, b, n * sizeof (float)) == 0;
    }
};
} // namespace

TEST_P (ChannelOversamplerTest, GivesTheSamplesOfOneTwoChannelEngineBitForBit)
{
    const auto order = GetParam().order;
    Engine reference (2, (size_t) order, type(), true, true);
    pdb::ChannelOversampler split (order, type(), true);
    reference.initProcessing (blockSize);
    split.initProcessing (blockSize);
    EXPECT_EQ (split.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (split.getOversamplingFactor(), reference.getOversamplingFactor());

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    for (int block = 0; block < 12; ++block)
    {
        fill (a, block, false);
        b.makeCopyOf (a);

        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        auto upA = reference.processSamplesUp (blockA);
        auto upB = split.processSamplesUp (blockB);
        ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
        for (size_t ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (sameBits (upA.getChannelPointer (ch), upB.getChannelPointer (ch), upA.getNumSamples()))
                << "up, block " << block << " channel " << ch;

        shape (upA);
        shape (upB);
        reference.processSamplesDown (blockA);
        split.processSamplesDown (blockB);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (sameBits (a.getReadPointer (ch), b.getReadPointer (ch), blockSize))
                << "down, block " << block << " channel " << ch;
    }
}

// A one-channel graph (a mono input mode, which feeds both channels alike) has only its first channel filtered,
// and it matches either channel of a two-channel engine fed both. Then the switch to stereo: the second channel
// starts from a copy of the first's states, and both give, sample for sample, what the two-channel engine that
// filtered both all along gives. Without the copy the second channel's idle filters made it differ by up to 0.4
// on a 0.5 sine for some 200 samples.
TEST_P (ChannelOversamplerTest, OneChannelThenASecondJoiningMatchATwoChannelEngineRunAllAlong)
{
    const auto order = GetParam().order;
    Engine reference (2, (size_t) order, type(), true, true);
    pdb::ChannelOversampler split (order, type(), true);
    reference.initProcessing (blockSize);
    split.initProcessing (blockSize);

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    for (int block = 0; block < 12; ++block)
    {
        const auto stereo = block >= 6;
        fill (a, block, !stereo);
        b.makeCopyOf (a);

        juce::dsp::AudioBlock<float> blockA (a);
        juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), stereo ? 2 : 1, (size_t) blockSize);
        auto upA = reference.processSamplesUp (blockA);
        auto upB = split.processSamplesUp (blockB);
        ASSERT_EQ (upB.getNumChannels(), stereo ? 2u : 1u);

        shape (upA);
        shape (upB);
        reference.processSamplesDown (blockA);
        split.processSamplesDown (blockB);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (sameBits (a.getReadPointer (ch), b.getReadPointer (stereo ? ch : 0), blockSize))
                << "block " << block << ", channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Engines, ChannelOversamplerTest,
                          ::testing::Values (EngineCase{0, false}, EngineCase{1, false}, EngineCase{3, false},
                                             EngineCase{4, false}, EngineCase{1, true}, EngineCase{3, true}));
