#include "core/DeferredAction.h"

#include "core/Semaphore.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace krm
{
bool isMessageThread() noexcept
{
    // JUCE's own test locks a mutex around reading the id; the message thread may hold it at any moment.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

/** The one thread that posts to the message queue for triggers made on other threads. It sleeps until a trigger
    arrives; the triggering thread only stores a flag and posts a semaphore, which takes no lock. It lives while at
    least one updater does. */
class DeferredActionWaker : private juce::Thread
{
public:
    DeferredActionWaker()
        : juce::Thread ("DeferredWake")
    {
        startThread (juce::Thread::Priority::normal);
    }

    ~DeferredActionWaker() override
    {
        signalThreadShouldExit();
        wake();
        stopThread (5000);
    }

    static DeferredActionWaker* attach (RealtimeAsyncUpdater& updater)
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> sl (r.mutex);

        if (r.waker == nullptr)
            r.waker = std::make_unique<DeferredActionWaker>();

        const std::lock_guard<std::mutex> al (r.waker->updatersLock);
        r.waker->updaters.push_back (&updater);
        return r.waker.get();
    }

    static void detach (RealtimeAsyncUpdater& updater)
    {
        auto& r = registry();
        std::unique_ptr<DeferredActionWaker> wakerToDelete;

        {
            const std::lock_guard<std::mutex> sl (r.mutex);

            if (r.waker == nullptr)
                return;

            {
                // Once out of the list, the thread never touches this updater again.
                const std::lock_guard<std::mutex> al (r.waker->updatersLock);
                auto& list = r.waker->updaters;
                list.erase (std::remove (list.begin(), list.end(), &updater), list.end());

                if (list.empty())
                    wakerToDelete = std::move (r.waker);
            }
        }
    }

    /** Any thread; no lock, no allocation. */
    void wake() noexcept { semaphore.post(); }

private:
    struct Registry
    {
        std::mutex mutex;
        std::unique_ptr<DeferredActionWaker> waker;
    };

    static Registry& registry()
    {
        static Registry r;
        return r;
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            semaphore.wait();

            // Posts made while this pass runs are served by it or by the next one.
            semaphore.drain();

            const std::lock_guard<std::mutex> al (updatersLock);

            // Without a message manager (static teardown) nothing can be posted; the requests stay marked.
            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                continue;

            for (auto* updater : updaters)
                if (updater->wakeRequested.exchange (false))
                    updater->poster.triggerAsyncUpdate();
        }
    }

    Semaphore semaphore;
    std::mutex updatersLock;
    std::vector<RealtimeAsyncUpdater*> updaters;
};

//==============================================================================
RealtimeAsyncUpdater::RealtimeAsyncUpdater()
    : waker (DeferredActionWaker::attach (*this))
{
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    pending.store (false);
    DeferredActionWaker::detach (*this);
    poster.cancelPendingUpdate();
}

void RealtimeAsyncUpdater::triggerAsyncUpdate() noexcept
{
    if (pending.exchange (true))
        return; // a delivery is on its way and will see whatever this trigger announces

    if (isMessageThread())
    {
        poster.triggerAsyncUpdate();
        return;
    }

    wakeRequested.store (true);
    waker->wake();
}

void RealtimeAsyncUpdater::cancelPendingUpdate() noexcept
{
    pending.store (false);
    wakeRequested.store (false);
    poster.cancelPendingUpdate();
}

void RealtimeAsyncUpdater::handleUpdateNowIfNeeded()
{
    wakeRequested.store (false);
    poster.cancelPendingUpdate();
    deliver();
}

void RealtimeAsyncUpdater::deliver()
{
    // Cleared before the handler runs, so that a trigger from inside it (or during it) gets a delivery of its own.
    if (pending.exchange (false))
        handleAsyncUpdate();
}

//==============================================================================
DeferredAction::DeferredAction (int initialCapacity)
    : queue ((size_t) std::max (initialCapacity, 1))
    , audioProducer (queue)
{
    // The audio thread's producer takes its first block of the queue's room now; it keeps it and reuses it once
    // empty, so its jobs find room even after other threads have queued more than the capacity.
    queue.enqueue (audioProducer, Job ([] {}));
    Job primer;
    queue.try_dequeue_from_producer (audioProducer, primer);
}

DeferredAction::~DeferredAction()
{
    stop();
}

void DeferredAction::stop()
{
    if (stopped.exchange (true))
        return;

    cancelPendingUpdate();
}

void DeferredAction::enqueue (Job&& job)
{
    // The queue only fails when it cannot allocate a new block; the job is then simply dropped.
    queue.enqueue (std::move (job));
    markPending();
}

bool DeferredAction::enqueueFromAudioThread (Job&& job) noexcept
{
    if (!queue.try_enqueue (audioProducer, std::move (job)))
        return false;

    markPending();
    return true;
}

void DeferredAction::markPending() noexcept
{
    // Set after queueing so a drain that sees the flag also sees the job. Only the first job after a drain
    // asks for a wake-up: the drain clears the flag before it takes jobs, so none is left behind.
    if (!jobsPending.exchange (true) && !stopped.load())
        triggerAsyncUpdate();
}

void DeferredAction::handleAsyncUpdate()
{
    runPendingJobs();
}

void DeferredAction::runPendingJobs()
{
    if (stopped.load() || !jobsPending.exchange (false))
        return;

    Job job;
    while (queue.try_dequeue (job))
    {
        job();
        job = nullptr;
    }
}
} // namespace krm
