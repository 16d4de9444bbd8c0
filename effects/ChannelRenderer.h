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

/** Renders the channels of one block in parallel on a process-wide pool of worker threads.

    The calling thread renders channels too and returns when every channel is done, so a block
    completes even when no worker gets scheduled. The pool is created by the first ChannelRenderer
    and destroyed with the last one; its idle workers sleep until work arrives.

    Handing a channel to a worker costs tens of microseconds of wake-up and hand-back, in wall time and
    more in CPU time, so a block goes to the pool only when its channels take long enough for the
    parallel rendering to pay: the renderer times the channels the caller renders and hands off once a
    channel is expected to take longer than handOffMinimumMicroseconds. Shorter blocks (every block
    without oversampling, in practice) are rendered on the calling thread alone without touching the
    pool, through IChannelRenderer::renderChannelsTogether. A process restricted to one processor never
    hands off.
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

    /** A block whose channels are expected to take at least this long each goes to the pool. Measured on this
        machine (the processor benchmark "BM_ProcessorStereo"): a hand-off costs about 25 µs of wall time and
        30 µs of CPU time, and a stage that renders its channels in one pass (the diode drive) does two
        channels in about 1.5 times the time of one, so the pool wins clearly only on long blocks, such as
        512 samples or more at 8x oversampling. */
    static constexpr double handOffMinimumMicroseconds = 150.0;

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
    bool shouldHandOff (int numItems, int numSamples) const noexcept;
    void renderOnCaller (FloatType* const* channels, int numItems, int numSamples);
    void noteChannelTime (juce::int64 ticks, int numSamples) noexcept;

    IChannelRenderer<FloatType>& renderer;
    double secondsPerSample = 0.0; // smoothed time of one channel's sample on the caller; 0 until measured
    bool handedOff = false;

    JUCE_DECLARE_NON_COPYABLE (ChannelRenderer)
};

extern template class ChannelRenderer<float>;
} // namespace cmn
