#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <memory>
#include <utility>

namespace krm
{
class DeferredActionWaker;

/** Runs small jobs on the message thread on behalf of other threads.

    Any thread may hand in a job without taking a lock; the captured state lives inside the job
    (at most 256 bytes), so queueing from the audio thread does not allocate as long as the queue's
    initial capacity suffices. A request made on the message thread itself runs at once.

    Nothing polls: the first job queued after a drain wakes the message thread once, and an idle
    action costs nothing. The audio thread never posts to the message queue itself (that takes a lock
    and a system call); it signals a process-wide helper thread, which posts on its behalf.

    Jobs still queued when the action is destroyed (or stopped) are discarded without running:
    whatever they would have touched may be gone by then.
*/
class DeferredAction : private juce::AsyncUpdater
{
public:
    using Job = juce::dsp::FixedSizeFunction<256, void()>;

    explicit DeferredAction (int initialCapacity);
    ~DeferredAction() override;

    /** Runs the job now when called on the message thread, otherwise queues it for the message thread.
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

    /** Queues the job for the message thread, whichever thread calls. Takes no lock another thread holds for
        longer than a moment, and allocates only when the queue outgrows its capacity. */
    void enqueue (Job&& job);

    /** True while queued work waits for the message thread. Only a hint; tests use it. */
    bool isPending() const noexcept { return pending.load(); }

    /** Runs every queued job now, in order. Message thread. */
    void runPendingJobs();

    /** From here on no queued job runs. Owners whose jobs refer to them call this first in their destructor.
        Message thread. */
    void stop();

    DeferredAction (const DeferredAction&) = delete;
    DeferredAction& operator= (const DeferredAction&) = delete;

private:
    friend class DeferredActionWaker;

    static bool isOnMessageThread() noexcept;
    void handleAsyncUpdate() override;
    void requestWake() noexcept;

    moodycamel::ConcurrentQueue<Job> queue;
    std::atomic<bool> pending{false};
    std::atomic<bool> wakeRequested{false}; // for the helper thread
    std::atomic<bool> stopped{false};
    DeferredActionWaker* waker; // alive while this action is attached to it, that is until stop()
};

/** Runs the job on the message thread through the action (at once when called there) and waits up to timeoutMs
    for it; 0 does not wait. True when the job has run by the time this returns. A job that has not still runs
    later, or is discarded with the action. Never call it with a wait on the audio thread. */
template <typename Callable>
bool callOnMessageThreadAndWait (DeferredAction& action, Callable&& callable, int timeoutMs)
{
    // Shared between the caller and the job: the event must outlive a wait that ran out.
    auto done = std::make_shared<juce::WaitableEvent> (true);
    action.callOnMessageThread (
        [job = std::forward<Callable> (callable), done]() mutable
        {
            job();
            done->signal();
        });
    return done->wait (timeoutMs);
}
} // namespace krm
