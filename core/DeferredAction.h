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

/** True on the message thread. Unlike juce::MessageManager::isThisTheMessageThread() this takes no lock, so the
    audio thread may ask: the message thread's id changes only while a host sets its threads up, not while audio
    runs. */
bool isMessageThread() noexcept;

/** What juce::AsyncUpdater does, also for the audio thread: a trigger takes no lock and allocates nothing on any
    thread but the message thread.

    JUCE's trigger posts to the message queue, which takes the queue's lock (the message thread holds it while it
    takes messages out) and a system call. Here a trigger on the message thread posts as JUCE's does; from any other
    thread it only marks this updater and wakes one process-wide helper thread, which posts on its behalf. Any number
    of triggers before the delivery give one handleAsyncUpdate, on the message thread.
*/
class RealtimeAsyncUpdater
{
public:
    RealtimeAsyncUpdater();
    virtual ~RealtimeAsyncUpdater();

    /** Any thread: asks for one handleAsyncUpdate on the message thread. */
    void triggerAsyncUpdate() noexcept;

    /** Drops a delivery that has not happened yet. Message thread. */
    void cancelPendingUpdate() noexcept;

    /** Delivers now, on the calling message thread, when a delivery is pending. */
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept { return pending.load(); }

    virtual void handleAsyncUpdate() = 0;

    RealtimeAsyncUpdater (const RealtimeAsyncUpdater&) = delete;
    RealtimeAsyncUpdater& operator= (const RealtimeAsyncUpdater&) = delete;

private:
    friend class DeferredActionWaker;

    struct Poster : juce::AsyncUpdater
    {
        explicit Poster (RealtimeAsyncUpdater& o)
            : owner (o)
        {
        }
        void handleAsyncUpdate() override { owner.deliver(); }
        RealtimeAsyncUpdater& owner;
    };

    void deliver();

    std::atomic<bool> pending{false};
    std::atomic<bool> wakeRequested{false}; // for the helper thread
    Poster poster{*this};
    DeferredActionWaker* waker;
};

/** Runs small jobs on the message thread on behalf of other threads.

    Any thread may hand in a job without taking a lock; the captured state lives inside the job
    (at most 256 bytes). A request made on the message thread itself runs at once.

    The queue gives every thread that hands in jobs a producer of its own, made on that thread's first job (about a
    kilobyte). The audio thread must not allocate, so it has a producer made with the action, used through
    enqueueFromAudioThread(), which never allocates.

    Nothing polls: the first job queued after a drain wakes the message thread once (RealtimeAsyncUpdater), and an
    idle action costs nothing.

    Jobs still queued when the action is destroyed (or stopped) are discarded without running:
    whatever they would have touched may be gone by then.
*/
class DeferredAction : private RealtimeAsyncUpdater
{
public:
    using Job = juce::dsp::FixedSizeFunction<256, void()>;

    /** Room for initialCapacity jobs; the audio thread's producer holds one block of them from the start. */
    explicit DeferredAction (int initialCapacity);
    ~DeferredAction() override;

    /** Runs the job now when called on the message thread, otherwise queues it for the message thread.
        A job the queue cannot take (its storage cannot be allocated) is dropped without running.
    */
    template <typename Callable>
    void callOnMessageThread (Callable&& callable)
    {
        if (isMessageThread())
        {
            callable();
            return;
        }

        enqueue (Job (std::forward<Callable> (callable)));
    }

    /** Queues the job for the message thread, whichever thread calls. Takes no lock another thread holds for
        longer than a moment, and allocates only when the queue outgrows its capacity, or on a thread's first job. */
    void enqueue (Job&& job);

    /** Queues the job for the message thread from the audio thread: no lock, no allocation, through the producer
        made with the action. A job that finds no room left (jobs the message thread has not run yet fill the
        capacity) is dropped and false returned, so a caller that must not lose one keeps at most a few queued.
        Calls must not overlap: one thread at a time (the host's audio thread, or whichever thread plays a block). */
    bool enqueueFromAudioThread (Job&& job) noexcept;

    /** True while queued work waits for the message thread. Only a hint; tests use it. */
    bool isPending() const noexcept { return jobsPending.load(); }

    /** Runs every queued job now, in order. Message thread. */
    void runPendingJobs();

    /** From here on no queued job runs. Owners whose jobs refer to them call this first in their destructor.
        Message thread. */
    void stop();

    DeferredAction (const DeferredAction&) = delete;
    DeferredAction& operator= (const DeferredAction&) = delete;

private:
    void handleAsyncUpdate() override;
    void markPending() noexcept;

    moodycamel::ConcurrentQueue<Job> queue;
    moodycamel::ProducerToken audioProducer; // after the queue: a token goes before its queue
    std::atomic<bool> jobsPending{false};
    std::atomic<bool> stopped{false};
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
