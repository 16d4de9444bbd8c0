#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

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

/** Decides, block by block, whether a stage's channels go to the render pool. A block's deadline is its worst case,
    so each way is judged by its tail, not its mean: handing off costs tens of microseconds of wake-up and hand-back,
    and on a loaded machine a worker may start late or lose its processor in the middle of a channel, and the caller
    then waits for it (milliseconds, now and then). A stage that renders its channels in one pass on the caller (the
    diode drive, interleaving its two channels) does two in about 1.5 times the time of one.

    - a block the caller typically renders in less than minimumSeconds never tries the pool (every block without
      oversampling, in practice);
    - otherwise the pool is tried now and then (a probe), and used only while the slowest of its last `window`
      hand-offs took less than requiredShare of the caller's typical time (the median of the caller's last `window`
      blocks): its worst case has to beat what the caller alone does in an ordinary block. One slow hand-off sends
      the blocks back to the caller at once, and keeps them there until `window` newer probes were all fast;
    - while the pool is not used, it is probed every probeInterval blocks; a probe that was slower than the caller's
      typical time doubles the interval (up to maxProbeInterval), since each probe risks a slow block itself; a fast
      one sets it back. While the pool is used, the caller is measured again every probeInterval blocks;
    - a new block length starts the measurements afresh.

    Times are kept per sample. */
class HandOffChooser
{
public:
    static constexpr double minimumSeconds = 150.0e-6;
    static constexpr double requiredShare = 0.75;
    static constexpr int window = 16;
    static constexpr int probeInterval = 256;
    static constexpr int maxProbeInterval = 64 * probeInterval;

    bool shouldHandOff (int numSamples) noexcept;
    void noteCallerTime (double seconds, int numSamples) noexcept;
    void notePoolTime (double seconds, int numSamples) noexcept;

    /** Whether the pool's measured tail currently beats the caller (what shouldHandOff goes by between probes). */
    bool poolBeatsCaller() const noexcept;

private:
    /** The last `window` times of one way, per sample. */
    struct Times
    {
        std::array<double, window> perSample{};
        int count = 0, next = 0;

        void add (double seconds, int numSamples) noexcept;
        void clear() noexcept { count = next = 0; }
        bool full() const noexcept { return count == window; }
        double slowest() const noexcept;
        double median() const noexcept;
    };

    Times caller, pool;
    int blocksSinceCallerMeasured = 0, blocksSincePoolMeasured = 0;
    int poolProbeInterval = probeInterval;
    bool probing = false; // the hand-off under way is a probe
    int blockLength = 0;
};

/** Renders the channels of one block in parallel on a process-wide pool of worker threads.

    The calling thread renders channels too and returns when every channel is done, so a block
    completes even when no worker gets scheduled. The pool is created by the first ChannelRenderer
    and destroyed with the last one; its idle workers sleep until work arrives.

    A block goes to the pool only where that is measured to pay in the worst case (see HandOffChooser). Otherwise
    the calling thread renders every channel without touching the pool, through
    IChannelRenderer::renderChannelsTogether. A process restricted to one processor never hands off, nor does a
    thread inside a ScopedCallerOnly.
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

    /** While one exists on a thread, every render on that thread stays on it. For warm-ups off the audio thread:
        their work must not queue on the pool the audio thread relies on, nor shape the choice its blocks make. */
    class ScopedCallerOnly
    {
    public:
        ScopedCallerOnly() noexcept;
        ~ScopedCallerOnly();

        ScopedCallerOnly (const ScopedCallerOnly&) = delete;
        ScopedCallerOnly& operator= (const ScopedCallerOnly&) = delete;

    private:
        bool previous;
    };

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
