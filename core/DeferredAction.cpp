#include "core/DeferredAction.h"

#include <algorithm>

namespace krm
{
DeferredAction::DeferredAction (int initialCapacity)
    : queue ((size_t) std::max (initialCapacity, 1))
{
    startTimer (10);
}

DeferredAction::~DeferredAction()
{
    // Stop first so no tick can start draining while the queue (and its jobs) are torn down.
    stopTimer();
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

    // Set after queueing so a tick that sees the flag also sees the job.
    pending.store (true);
}

void DeferredAction::timerCallback()
{
    if (!pending.exchange (false))
        return;

    Job job;
    while (queue.try_dequeue (job))
    {
        job();
        job = nullptr;
    }
}
} // namespace krm
