#include "core/DeferredAction.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace krm
{
/** The one thread that posts to the message queue for requests made on other threads. It sleeps until a
    request arrives; the requesting thread only stores a flag and signals an event. It lives while at least
    one deferred action does. */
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
        event.signal();
        stopThread (5000);
    }

    static DeferredActionWaker* attach (DeferredAction& action)
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> sl (r.mutex);

        if (r.waker == nullptr)
            r.waker = std::make_unique<DeferredActionWaker>();

        const std::lock_guard<std::mutex> al (r.waker->actionsLock);
        r.waker->actions.push_back (&action);
        return r.waker.get();
    }

    static void detach (DeferredAction& action)
    {
        auto& r = registry();
        std::unique_ptr<DeferredActionWaker> wakerToDelete;

        {
            const std::lock_guard<std::mutex> sl (r.mutex);

            if (r.waker == nullptr)
                return;

            {
                // Once out of the list, the thread never touches this action again.
                const std::lock_guard<std::mutex> al (r.waker->actionsLock);
                auto& list = r.waker->actions;
                list.erase (std::remove (list.begin(), list.end(), &action), list.end());

                if (list.empty())
                    wakerToDelete = std::move (r.waker);
            }
        }
    }

    /** Any thread, never blocks for long: the event's lock is only held for a moment by the waiting thread. */
    void wake() noexcept { event.signal(); }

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
            event.wait (-1);

            const std::lock_guard<std::mutex> al (actionsLock);

            // Without a message manager (static teardown) nothing can be posted; the jobs stay queued.
            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                continue;

            for (auto* action : actions)
                if (action->wakeRequested.exchange (false))
                    action->triggerAsyncUpdate();
        }
    }

    juce::WaitableEvent event; // automatic reset
    std::mutex actionsLock;
    std::vector<DeferredAction*> actions;
};

//==============================================================================
DeferredAction::DeferredAction (int initialCapacity)
    : queue ((size_t) std::max (initialCapacity, 1))
    , waker (DeferredActionWaker::attach (*this))
{
}

DeferredAction::~DeferredAction()
{
    stop();
}

void DeferredAction::stop()
{
    if (stopped.exchange (true))
        return;

    DeferredActionWaker::detach (*this);
    cancelPendingUpdate();
}

bool DeferredAction::isOnMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void DeferredAction::enqueue (Job&& job)
{
    // The queue only fails when it cannot allocate a new block; the job is then simply dropped.
    queue.enqueue (std::move (job));

    // Set after queueing so a drain that sees the flag also sees the job. Only the first job after a drain
    // asks for a wake-up: the drain clears the flag before it takes jobs, so none is left behind.
    if (!pending.exchange (true))
        requestWake();
}

void DeferredAction::requestWake() noexcept
{
    if (stopped.load())
        return;

    if (isOnMessageThread())
    {
        triggerAsyncUpdate();
        return;
    }

    wakeRequested.store (true);
    waker->wake();
}

void DeferredAction::handleAsyncUpdate()
{
    runPendingJobs();
}

void DeferredAction::runPendingJobs()
{
    if (stopped.load() || !pending.exchange (false))
        return;

    Job job;
    while (queue.try_dequeue (job))
    {
        job();
        job = nullptr;
    }
}
} // namespace krm
