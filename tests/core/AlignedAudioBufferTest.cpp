/*
 * Checks how an audio buffer turns a requested size into channel pointers spaced by a stride
 * inside one block. A table of sizes covers limits, rounding and unused channels; a second test
 * shrinks a buffer already in use.
 */
#include <gtest/gtest.h>

#include "core/AlignedAudioBuffer.h"

#include <cstdint>
#include <ostream>

namespace
{
struct SizeCase
{
    int channelsAsked, samplesAsked;
    int channels, samples, stride;
};

void PrintTo (const SizeCase& c, std::ostream* os)
{
    *os << "setSize (" << c.channelsAsked << ", " << c.samplesAsked << ")";
}

class AlignedAudioBufferSize : public ::testing::TestWithParam<SizeCase>
{
};
} // namespace

TEST_P (AlignedAudioBufferSize, ChannelsStartOnAlignedStridesInOneBlock)
{
    const auto& c = GetParam();
    krm::AlignedAudioBuffer buffer;
    buffer.setSize (c.channelsAsked, c.samplesAsked);

    EXPECT_EQ (buffer.numChannels, c.channels);
    EXPECT_EQ (buffer.numSamples, c.samples);
    EXPECT_EQ (buffer.getStride(), c.stride);
    EXPECT_TRUE (buffer.isClear);

    for (int ch = 0; ch < krm::AlignedAudioBuffer::maxChannels; ++ch)
    {
        if (ch >= c.channels)
        {
            EXPECT_EQ (buffer.channels[(size_t) ch], nullptr) << "channel " << ch;
            continue;
        }
        // With no samples there is nothing to address, so the pointers of such channels are left
        // unchecked.
        if (c.stride == 0)
            continue;

        ASSERT_NE (buffer.channels[(size_t) ch], nullptr);
        // The difference counts floats: with 5 samples and a stride of 8, channel 1 starts 8
        // floats, or 32 bytes, after channel 0.
        EXPECT_EQ (buffer.channels[(size_t) ch] - buffer.channels[0], (std::ptrdiff_t) ch * c.stride);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.channels[(size_t) ch]) % 16, 0u);
        for (int i = 0; i < c.samples; ++i)
            EXPECT_EQ (buffer.channels[(size_t) ch][i], 0.0f);
    }
}

// Strides round up to 4 floats, which is 16 bytes: 5 becomes 8 and 1 becomes 4. Channels stay
// within 1 to 32, and -4 samples count as 0.
INSTANTIATE_TEST_SUITE_P (Sizes, AlignedAudioBufferSize,
                          ::testing::Values (SizeCase{0, 100, 1, 100, 100}, SizeCase{2, 5, 2, 5, 8},
                                             SizeCase{3, -4, 3, 0, 0}, SizeCase{2, 512, 2, 512, 512},
                                             SizeCase{5, 1, 5, 1, 4}, SizeCase{40, 8, 32, 8, 8}));

TEST (AlignedAudioBuffer, ResizingZeroesOldContentAndKeepsTheBlockWhenItFits)
{
    krm::AlignedAudioBuffer buffer;
    buffer.setSize (2, 64);
    buffer.channels[1][63] = 1.0f;
    // Lowered by hand, so that finding it raised later proves setSize() did it.
    buffer.isClear = false;
    const auto* block = buffer.channels[0];

    buffer.setSize (2, 32);

    EXPECT_EQ (buffer.channels[0], block);
    EXPECT_TRUE (buffer.isClear);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (buffer.channels[(size_t) ch][i], 0.0f);
}
