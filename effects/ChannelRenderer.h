#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cmn
{
/** A stage whose channels are independent of one another, so they can be rendered in parallel.
    renderChannel must not touch mutable state shared between channels. */
template <typename FloatType>
class IChannelRenderer
{
public:
    virtual int getNumChannels() const = 0;

    /** Renders one channel; the pool always passes the same pointer as input and output. */
    virtual void renderChannel (int channel, const FloatType* input, FloatType* output, int numSamples) = 0;

    /** Renders channels 0 … numChannels − 1 in place on the calling thread, when the block stays off the pool.
        One channel after the other unless the stage renders them in one pass (its per-sample chains
        interleaved, say), which must give exactly the samples renderChannel gives. */
    virtual void renderChannelsTogether (FloatType* const* channels, int numChannels, int numSamples)
    {
        for (int c = numChannels; --c >= 0;)
            renderChannel (c, channels[c], channels[c], numSamples);
    }

protected:
    // Owners delete their stages through their own types, never through this interface.
    ~IChannelRenderer() = default;
};

/** Decides, block by block, whether a stage's channels go to the render pool, from the wall time measured for
    either way. Handing off costs tens of microseconds of wake-up and hand-back, in wall time and more in CPU
    time, and on a loaded machine a worker may start late; a stage that renders its channels in one pass on
    the caller (the diode drive, interleaving its two channels) does two in about 1.5 times the time of one.
    So whether the pool pays depends on the stage, the block length and the machine, and is measured:

    - a block the caller renders in less than minimumSeconds never tries the pool (every block without
      oversampling, in practice);
    - otherwise the pool is tried once, and used while its measured time stays below requiredShare of the
      caller's: it costs more CPU time (for a stage that renders two channels in one pass, about 40 % more
      than the caller alone), so it has to save a good part of the wall time. On the development machine, loaded,
      the pool did not reach that for the product's stages at any block length up to 1024 samples at 8x
      (BM_RenderPoolPolicies): it is there for longer blocks, quieter machines and stages that cannot
      share a pass;
    - every probeInterval blocks the way not taken is measured again, since the load changes;
    - a new block length starts the measurements afresh.

    Times are kept per sample, each the mean of its last measurements (each new one counts half). */
class HandOffChooser
{
public:
    static constexpr double minimumSeconds = 150.0e-6;
    static constexpr double requiredShare = 0.75;
    static constexpr int probeInterval = 256;

    bool shouldHandOff (int numSamples) noexcept;
    void noteCallerTime (double seconds, int numSamples) noexcept;
    void notePoolTime (double seconds, int numSamples) noexcept;

private:
    static void note (double& secondsPerSample, double seconds, int numSamples) noexcept;

    double callerSecondsPerSample = 0.0; // 0: not measured yet
    double poolSecondsPerSample = 0.0;
    int blocksSinceCallerMeasured = 0, blocksSincePoolMeasured = 0;
    int blockLength = 0;
};

/** Renders the channels of one block in parallel on a process-wide pool of worker threads.

    The calling thread renders channels too and returns when every channel is done, so a block
    completes even when no worker gets scheduled. The pool is created by the first ChannelRenderer
    and destroyed with the last one; its idle workers sleep until work arrives.

    A block goes to the pool only where that is measured to pay (see HandOffChooser). Otherwise the
    calling thread renders every channel without touching the pool, through
    IChannelRenderer::renderChannelsTogether. A process restricted to one processor never hands off.
*/
template <typename FloatType>
class ChannelRenderer
{
public:
    explicit ChannelRenderer (IChannelRenderer<FloatType>& rendererToUse);
    ~ChannelRenderer();

    /** Renders channels 0 .. getNumChannels() - 1 of the buffer in place and waits for all of them.
        Channels beyond the buffer's own channel count are not rendered. */
    void render (juce::AudioBuffer<FloatType>& buffer);

    /** When blocks go to the pool; process-wide. whenItPays is the default, the others are for comparisons. */
    enum class HandOff
    {
        whenItPays,
        never,
        always
    };

    static void setHandOff (HandOff policy) noexcept;
    static HandOff getHandOff() noexcept;

    /** Whether the last render handed work to the pool. */
    bool lastRenderHandedOff() const noexcept { return handedOff; }

    /** Most channels one job can carry; the work items live in a fixed array on the caller's stack. */
    static constexpr int maxChannels = 32;

    /** Worker threads of a pool created on a machine with this many logical processors. */
    static int numThreadsForProcessors (int numLogicalProcessors) noexcept;

    /** Worker threads of the live pool, 0 while there is none. */
    static int getNumPoolThreads();

    /** Worker threads of the live pool that are currently running. */
    static int getNumRunningPoolThreads();

    class RenderThreadPool;

private:
    bool shouldHandOff (int numItems, int numSamples) noexcept;
    void renderOnPool (RenderThreadPool& pool, FloatType* const* channels, int numItems, int numSamples);

    IChannelRenderer<FloatType>& renderer;
    HandOffChooser chooser;
    bool handedOff = false;

    JUCE_DECLARE_NON_COPYABLE (ChannelRenderer)
};

extern template class ChannelRenderer<float>;
} // namespace cmn
