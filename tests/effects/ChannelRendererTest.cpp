#include "effects/ChannelRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sched.h>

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

/** Sets the process-wide hand-off policy for the lifetime of the object. */
struct ScopedHandOff
{
    using Renderer = cmn::ChannelRenderer<float>;

    explicit ScopedHandOff (Renderer::HandOff policy) { Renderer::setHandOff (policy); }
    ~ScopedHandOff() { Renderer::setHandOff (previous); }

    Renderer::HandOff previous = Renderer::getHandOff();
};

// Each channel takes a set time, as a heavy stage on a long oversampled block does.
class SlowChannels : public cmn::IChannelRenderer<float>
{
public:
    explicit SlowChannels (double microsecondsPerChannel)
        : duration (microsecondsPerChannel)
    {
    }

    int getNumChannels() const override { return 2; }

    void renderChannel (int channel, const float*, float* output, int) override
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + duration * 1.0e-3;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
        }
        output[0] = (float) (channel + 1);
    }

    double duration;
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
    const ScopedHandOff always (cmn::ChannelRenderer<float>::HandOff::always);
    TwoChannelFilter pooled, sequential;
    cmn::ChannelRenderer<float> renderer (pooled);

    for (int block = 0; block < 50; ++block)
    {
        juce::AudioBuffer<float> a (2, 256);
        fillNoise (a, block);
        juce::AudioBuffer<float> b (a);

        renderer.render (a);
        ASSERT_TRUE (renderer.lastRenderHandedOff());

        for (int c = 0; c < 2; ++c)
            sequential.renderChannel (c, b.getReadPointer (c), b.getWritePointer (c), b.getNumSamples());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << block << " channel " << c;
    }
}

// The choice itself, from given times: short blocks never try the pool; long ones try it once and keep it only
// while it clearly wins; the way not taken is measured again now and then; a new block length starts afresh.
TEST (HandOffChooserTest, TriesThePoolOnLongBlocksAndKeepsItOnlyWhileItClearlyWins)
{
    using Chooser = cmn::HandOffChooser;
    constexpr int n = 4096;

    Chooser shortBlocks;
    for (int block = 0; block < 3 * Chooser::probeInterval; ++block)
    {
        ASSERT_FALSE (shortBlocks.shouldHandOff (64));
        shortBlocks.noteCallerTime (0.5 * Chooser::minimumSeconds, 64);
    }

    const auto countHandOffs = [] (Chooser& chooser, double callerSeconds, double poolSeconds, int blocks)
    {
        int handOffs = 0;
        for (int block = 0; block < blocks; ++block)
        {
            if (chooser.shouldHandOff (n))
            {
                ++handOffs;
                chooser.notePoolTime (poolSeconds, n);
            }
            else
            {
                chooser.noteCallerTime (callerSeconds, n);
            }
        }
        return handOffs;
    };

    // The first block is the caller's, the second the pool's trial.
    Chooser winning;
    EXPECT_FALSE (winning.shouldHandOff (n));
    winning.noteCallerTime (1.0e-3, n);
    EXPECT_TRUE (winning.shouldHandOff (n));
    winning.notePoolTime (0.6e-3, n);

    // The pool wins: it takes every block but the caller's re-measurement once per interval.
    EXPECT_EQ (countHandOffs (winning, 1.0e-3, 0.6e-3, 2 * Chooser::probeInterval), 2 * Chooser::probeInterval - 2);

    // The load changes and the pool stops winning clearly: back to the caller, with one trial per interval.
    countHandOffs (winning, 1.0e-3, 0.95e-3, 8);
    EXPECT_EQ (countHandOffs (winning, 1.0e-3, 0.95e-3, 2 * Chooser::probeInterval), 2);

    // A new block length: the caller is measured first again.
    EXPECT_FALSE (winning.shouldHandOff (2 * n));
}

// Through the renderer: a light stage never touches the pool; a heavy one is timed on the caller, then tried on
// the pool (unless the process may use one processor only).
TEST (ChannelRendererTest, LightBlocksStayOnTheCallerAndHeavyOnesTryThePool)
{
    using Renderer = cmn::ChannelRenderer<float>;
    const ScopedHandOff measured (Renderer::HandOff::whenItPays);

    TwoChannelFilter light;
    Renderer lightRenderer (light);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int block = 0; block < 10; ++block)
    {
        fillNoise (buffer, block);
        lightRenderer.render (buffer);
        EXPECT_FALSE (lightRenderer.lastRenderHandedOff());
    }

    SlowChannels heavy (4.0e6 * cmn::HandOffChooser::minimumSeconds);
    Renderer heavyRenderer (heavy);
    heavyRenderer.render (buffer);
    EXPECT_FALSE (heavyRenderer.lastRenderHandedOff());
    heavyRenderer.render (buffer);

    cpu_set_t set;
    CPU_ZERO (&set);
    const auto severalProcessors = sched_getaffinity (0, sizeof (set), &set) != 0 || CPU_COUNT (&set) > 1;
    EXPECT_EQ (heavyRenderer.lastRenderHandedOff(), severalProcessors);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 2.0f);

    const ScopedHandOff never (Renderer::HandOff::never);
    heavyRenderer.render (buffer);
    EXPECT_FALSE (heavyRenderer.lastRenderHandedOff());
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
            release.wait (60000); // released by the test once the other render is back; a bound for a failure only
        }

        output[0] = 1.0f;
    }

    std::atomic<bool> started{false};
    juce::WaitableEvent release{true};
};
} // namespace

TEST (ChannelRendererTest, ConcurrentRendersBothCompleteAndWaitOnlyForTheirOwnJob)
{
    const ScopedHandOff always (cmn::ChannelRenderer<float>::HandOff::always);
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
