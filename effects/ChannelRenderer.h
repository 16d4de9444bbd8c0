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

protected:
    // Owners delete their stages through their own types, never through this interface.
    ~IChannelRenderer() = default;
};

/** Renders the channels of one block in parallel on a process-wide pool of worker threads.

    The calling thread renders channels too and returns when every channel is done, so a block
    completes even when no worker gets scheduled. The pool is created by the first ChannelRenderer
    and destroyed with the last one.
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
    IChannelRenderer<FloatType>& renderer;

    JUCE_DECLARE_NON_COPYABLE (ChannelRenderer)
};

extern template class ChannelRenderer<float>;
} // namespace cmn
