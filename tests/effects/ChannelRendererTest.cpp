#include "effects/ChannelRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A stateful filter per channel with different coefficients, so any mix-up of channels or state shows.
class TwoChannelFilter : public cmn::IChannelRenderer<float>
{
public:
    int getNumChannels() const override { return 2; }

    void renderChannel (int channel, const float* input, float* output, int numSamples) override
    {
        const auto coefficient = channel == 0 ? 0.9f : 0.5f;

        for (int i = 0; i < numSamples; ++i)
        {
            state[channel] = coefficient * state[channel] + input[i] * (float) (channel + 1);
            output[i] = state[channel];
        }
    }

    float state[2]{};
};

void fillNoise (juce::AudioBuffer<float>& buffer, int seed)
{
    juce::Random random (seed);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
}
} // namespace

TEST (ChannelRendererTest, PooledRenderingIsBitIdenticalToSequentialRendering)
{
    TwoChannelFilter pooled, sequential;
    cmn::ChannelRenderer<float> renderer (pooled);

    for (int block = 0; block < 50; ++block)
    {
        juce::AudioBuffer<float> a (2, 256);
        fillNoise (a, block);
        juce::AudioBuffer<float> b (a);

        renderer.render (a);

        for (int c = 0; c < 2; ++c)
            sequential.renderChannel (c, b.getReadPointer (c), b.getWritePointer (c), b.getNumSamples());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << block << " channel " << c;
    }
}

TEST (ChannelRendererTest, RenderMarksTheBufferNotClearAndLeavesExtraChannelsAlone)
{
    TwoChannelFilter filter;
    cmn::ChannelRenderer<float> renderer (filter);

    juce::AudioBuffer<float> silent (2, 16);
    silent.clear();
    renderer.render (silent);
    EXPECT_FALSE (silent.hasBeenCleared());

    juce::AudioBuffer<float> threeChannels (3, 16);
    fillNoise (threeChannels, 3);
    const auto untouched = threeChannels.getSample (2, 5);
    renderer.render (threeChannels);
    EXPECT_EQ (threeChannels.getSample (2, 5), untouched);
}

TEST (ChannelRendererTest, PoolSizeLeavesOneProcessorToTheCaller)
{
    EXPECT_EQ (cmn::ChannelRenderer<float>::numThreadsForProcessors (1), 1);
    EXPECT_EQ (cmn::ChannelRenderer<float>::numThreadsForProcessors (2), 1);
    EXPECT_EQ (cmn::ChannelRenderer<float>::numThreadsForProcessors (8), 7);

    TwoChannelFilter filter;
    cmn::ChannelRenderer<float> renderer (filter);
    const auto expected = cmn::ChannelRenderer<float>::numThreadsForProcessors (juce::SystemStats::getNumCpus());
    EXPECT_EQ (cmn::ChannelRenderer<float>::getNumPoolThreads(), expected);

    // Real-time threads may be refused (no rtprio rights); the fallback threads must still run.
    EXPECT_EQ (cmn::ChannelRenderer<float>::getNumRunningPoolThreads(), expected);
}

TEST (ChannelRendererTest, LastRendererStopsThePoolAndANewRendererMakesANewOne)
{
    TwoChannelFilter filter;

    {
        cmn::ChannelRenderer<float> first (filter);
        cmn::ChannelRenderer<float> second (filter);
        EXPECT_GT (cmn::ChannelRenderer<float>::getNumPoolThreads(), 0);
    }

    EXPECT_EQ (cmn::ChannelRenderer<float>::getNumPoolThreads(), 0);

    cmn::ChannelRenderer<float> again (filter);
    EXPECT_GT (cmn::ChannelRenderer<float>::getNumRunningPoolThreads(), 0);

    juce::AudioBuffer<float> buffer (2, 64);
    fillNoise (buffer, 1);
    again.render (buffer);
    EXPECT_NE (filter.state[0], 0.0f);
    EXPECT_NE (filter.state[1], 0.0f);
}

namespace
{
// Channel 0 blocks until released, so a render of this stage stays pending.
class GatedRenderer : public cmn::IChannelRenderer<float>
{
public:
    int getNumChannels() const override { return 2; }

    void renderChannel (int channel, const float*, float* output, int) override
    {
        if (channel == 0)
        {
            started = true;
            release.wait (5000);
        }

        output[0] = 1.0f;
    }

    std::atomic<bool> started{false};
    juce::WaitableEvent release{true};
};
} // namespace

TEST (ChannelRendererTest, ConcurrentRendersBothCompleteAndWaitOnlyForTheirOwnJob)
{
    GatedRenderer gated;
    TwoChannelFilter filter;
    cmn::ChannelRenderer<float> gatedRenderer (gated);
    cmn::ChannelRenderer<float> filterRenderer (filter);

    std::atomic<bool> gatedDone{false};
    juce::AudioBuffer<float> gatedBuffer (2, 32);
    gatedBuffer.clear();

    std::thread other (
        [&]
        {
            gatedRenderer.render (gatedBuffer);
            gatedDone = true;
        });

    while (!gated.started)
        std::this_thread::yield();

    juce::AudioBuffer<float> buffer (2, 32);
    fillNoise (buffer, 7);
    filterRenderer.render (buffer); // must not wait for the gated job
    EXPECT_FALSE (gatedDone.load());

    gated.release.signal();
    other.join();
    EXPECT_TRUE (gatedDone.load());
    EXPECT_EQ (gatedBuffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (gatedBuffer.getSample (1, 0), 1.0f);
}
