#include "effects/ChannelRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// The choice itself, from given times. Each way is judged by its tail: the pool is used only while the slowest of
// its last hand-offs beats the caller's typical block by a clear margin.
namespace
{
using Chooser = cmn::HandOffChooser;
constexpr int longBlock = 4096;

/** Plays `blocks` blocks: the caller always takes callerSeconds, a hand-off poolSeconds (k), k counting hand-offs.
    Returns the blocks that went to the pool. */
template <typename PoolTime>
std::vector<int> play (Chooser& chooser, int blocks, double callerSeconds, PoolTime&& poolSeconds)
{
    std::vector<int> handOffs;
    for (int block = 0; block < blocks; ++block)
    {
        if (chooser.shouldHandOff (longBlock))
        {
            chooser.notePoolTime (poolSeconds ((int) handOffs.size()), longBlock);
            handOffs.push_back (block);
        }
        else
        {
            chooser.noteCallerTime (callerSeconds, longBlock);
        }
    }
    return handOffs;
}

auto always (double seconds)
{
    return [seconds] (int) { return seconds; };
}
} // namespace

TEST (HandOffChooserTest, ShortBlocksNeverTryThePoolAndLongOnesMeasureTheCallerFirst)
{
    Chooser shortBlocks;
    for (int block = 0; block < 3 * Chooser::probeInterval; ++block)
    {
        ASSERT_FALSE (shortBlocks.shouldHandOff (64));
        shortBlocks.noteCallerTime (0.5 * Chooser::minimumSeconds, 64);
    }

    Chooser longBlocks;
    EXPECT_FALSE (longBlocks.shouldHandOff (longBlock));
    longBlocks.noteCallerTime (1.0e-3, longBlock);
    EXPECT_TRUE (longBlocks.shouldHandOff (longBlock)); // a first probe
    longBlocks.notePoolTime (0.6e-3, longBlock);

    // A new block length: the caller is measured first again.
    EXPECT_FALSE (longBlocks.shouldHandOff (2 * longBlock));
}

// A pool that is fast every time is used for good only once a whole window of probes has shown it; then it takes
// every block but the caller's re-measurement once per interval.
TEST (HandOffChooserTest, ThePoolIsUsedOnlyOnceAWholeWindowOfHandOffsBeatsTheCaller)
{
    Chooser chooser;
    const auto probes = play (chooser, (Chooser::window - 1) * Chooser::probeInterval, 1.0e-3, always (0.6e-3));
    EXPECT_EQ ((int) probes.size(), Chooser::window - 1);
    EXPECT_FALSE (chooser.poolBeatsCaller());

    const auto blocks = 4 * Chooser::probeInterval;
    const auto used = play (chooser, blocks, 1.0e-3, always (0.6e-3));
    EXPECT_TRUE (chooser.poolBeatsCaller());
    EXPECT_GE ((int) used.size(), blocks - Chooser::probeInterval - 4);
    EXPECT_LT ((int) used.size(), blocks);

    // Not winning by the margin is not winning.
    Chooser close;
    play (close, 20 * Chooser::probeInterval, 1.0e-3, always (0.8e-3));
    EXPECT_FALSE (close.poolBeatsCaller());
}

// One slow hand-off among fast ones sends the blocks back to the caller at once, and the pool comes back only after a
// whole window of newer probes has been fast again.
TEST (HandOffChooserTest, OneSlowHandOffSendsTheBlocksBackToTheCallerForAWholeWindowOfProbes)
{
    Chooser chooser;
    play (chooser, 20 * Chooser::probeInterval, 1.0e-3, always (0.6e-3));
    ASSERT_TRUE (chooser.poolBeatsCaller());

    // The next hand-off takes five times the caller's block.
    const auto afterSlow =
        play (chooser, Chooser::probeInterval / 2, 1.0e-3, [] (int k) { return k == 0 ? 5.0e-3 : 0.6e-3; });
    ASSERT_FALSE (afterSlow.empty());
    EXPECT_EQ (afterSlow.size(), 1u);
    EXPECT_FALSE (chooser.poolBeatsCaller());

    const auto probes = play (chooser, (Chooser::window - 1) * Chooser::probeInterval, 1.0e-3, always (0.6e-3));
    EXPECT_EQ ((int) probes.size(), Chooser::window - 1);
    EXPECT_FALSE (chooser.poolBeatsCaller()); // the slow one is still among the last `window`

    play (chooser, Chooser::probeInterval, 1.0e-3, always (0.6e-3));
    EXPECT_TRUE (chooser.poolBeatsCaller());
}

// Each probe risks a slow block of its own: a pool that keeps losing is asked less and less often, down to once per
// maxProbeInterval blocks; one that wins a probe is asked at the normal interval again.
TEST (HandOffChooserTest, ProbesThatLoseComeLessAndLessOften)
{
    Chooser chooser;
    const auto blocks = 8 * Chooser::maxProbeInterval;
    const auto probes = play (chooser, blocks, 1.0e-3, always (1.5e-3));

    ASSERT_GE (probes.size(), 3u);
    for (size_t i = 2; i < probes.size(); ++i)
    {
        const auto gap = probes[i] - probes[i - 1], previous = probes[i - 1] - probes[i - 2];
        EXPECT_TRUE (gap == 2 * previous || gap == Chooser::maxProbeInterval) << "probe " << i;
    }
    EXPECT_LE ((int) probes.size(), 7 + blocks / Chooser::maxProbeInterval);

    const auto fastAgain = play (chooser, 4 * Chooser::maxProbeInterval, 1.0e-3, always (0.6e-3));
    ASSERT_GE (fastAgain.size(), 3u);
    EXPECT_EQ (fastAgain[2] - fastAgain[1], Chooser::probeInterval);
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
