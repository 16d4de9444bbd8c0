#include "core/StateChange.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

namespace krm
{
namespace
{
// The calls held back by the outermost change open on the message thread, and the host calls collected for a
// waiting host thread. Only the message thread reads or writes them, so they need no lock, and other threads
// never touch thread-local storage on their account.
ScopedStateChange::Calls* messageThreadHeldCalls = nullptr;
ScopedStateChange::Calls* messageThreadHostCalls = nullptr;
int messageThreadHostRequests = 0;

bool onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

ScopedStateChange::ScopedStateChange (juce::CriticalSection& stateLock)
    : lock (stateLock)
{
    lock.enter();

    if (onMessageThread() && messageThreadHeldCalls == nullptr)
    {
        messageThreadHeldCalls = &heldCalls;
        outermost = true;
    }
}

ScopedStateChange::~ScopedStateChange()
{
    lock.exit();

    if (!outermost)
        return;

    // The state is whole again and unlocked: now the world may hear of it. A call may start a change of its own,
    // which holds back its own calls.
    messageThreadHeldCalls = nullptr;
    for (size_t i = 0; i < heldCalls.size(); ++i)
        heldCalls[i]();
}

ScopedStateChange::Calls* ScopedStateChange::getHeldCalls() noexcept
{
    return onMessageThread() ? messageThreadHeldCalls : nullptr;
}

ScopedStateChange::Calls* ScopedStateChange::getHostCallsCollector() noexcept
{
    return onMessageThread() ? messageThreadHostCalls : nullptr;
}

ScopedHostRequest::ScopedHostRequest() noexcept
    : counted (onMessageThread())
{
    if (counted)
        ++messageThreadHostRequests;
}

ScopedHostRequest::~ScopedHostRequest()
{
    if (counted)
        --messageThreadHostRequests;
}

bool ScopedHostRequest::isOpen() noexcept
{
    return onMessageThread() && messageThreadHostRequests > 0;
}

bool callOnMessageThreadForHost (DeferredAction& action, std::function<void()> job, int timeoutMs)
{
    // Handed over between the job and the waiting thread: whichever comes second makes the calls.
    struct HostCalls
    {
        std::mutex mutex;
        ScopedStateChange::Calls calls;
        bool waiterGone = false;
    };
    auto shared = std::make_shared<HostCalls>();

    const auto ran = callOnMessageThreadAndWait (
        action,
        [job = std::move (job), shared]
        {
            ScopedStateChange::Calls collected;
            {
                auto* outer = messageThreadHostCalls;
                messageThreadHostCalls = &collected;
                job();
                messageThreadHostCalls = outer;
            }

            std::unique_lock<std::mutex> lock (shared->mutex);
            if (!shared->waiterGone)
            {
                shared->calls = std::move (collected);
                return;
            }
            lock.unlock();
            for (auto& call : collected)
                call();
        },
        timeoutMs);

    ScopedStateChange::Calls calls;
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        calls = std::move (shared->calls);
        shared->waiterGone = true;
    }
    for (auto& call : calls)
        callAfterStateChange (std::move (call)); // a caller on the message thread may be inside a change

    return ran;
}
} // namespace krm
