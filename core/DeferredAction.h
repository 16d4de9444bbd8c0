#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <utility>

namespace krm
{
/** Runs small jobs on the message thread on behalf of other threads.

    Any thread may hand in a job without taking a lock; the captured state lives inside the job
    (at most 256 bytes), so queueing from the audio thread does not allocate as long as the queue's
    initial capacity suffices. A 10 ms timer drains the queue on the message thread. A request made
    on the message thread itself runs at once.

    Jobs still queued when the action is destroyed are discarded without running: whatever they
    would have touched may be gone by then.
*/
class DeferredAction : public juce::Timer
{
public:
    using Job = juce::dsp::FixedSizeFunction<256, void()>;

    explicit DeferredAction (int initialCapacity);
    ~DeferredAction() override;

    /** Runs the job now when called on the message thread, otherwise queues it for the next tick.
        A job the queue cannot take (its storage cannot be allocated) is dropped without running.
    */
    template <typename Callable>
    void callOnMessageThread (Callable&& callable)
    {
        if (isOnMessageThread())
        {
            callable();
            return;
        }

        enqueue (Job (std::forward<Callable> (callable)));
    }

    /** Queues the job for the next tick, whichever thread calls. */
    void enqueue (Job&& job);

    /** True while queued work waits for the next tick. Only a hint; tests use it. */
    bool isPending() const noexcept { return pending.load(); }

    void timerCallback() override;

    DeferredAction (const DeferredAction&) = delete;
    DeferredAction& operator= (const DeferredAction&) = delete;

private:
    static bool isOnMessageThread() noexcept;

    moodycamel::ConcurrentQueue<Job> queue;
    std::atomic<bool> pending{false};
};
} // namespace krm
