#pragma once

#include "core/DeferredAction.h"

#include <atomic>

/** Turns listener calls from any thread into one update on the message thread.

    The deriving class owns its flags (atomic booleans). A listener sets the flag that names the change
    and triggers (setFlagAndTrigger); any number of triggers before delivery give one handleAsyncUpdate
    on the message thread, where the class clears each set flag before acting on it (testAndClear).
    A flag set while the handler runs is not lost: its trigger schedules another delivery. A listener
    called on the audio thread (a host's automation) takes no lock and allocates nothing.
*/
class FlaggedAsyncUpdater : public krm::RealtimeAsyncUpdater
{
public:
    FlaggedAsyncUpdater() = default;

    /** Cancels a pending delivery: no handler runs after destruction has begun. */
    ~FlaggedAsyncUpdater() override;

    void handleAsyncUpdate() override = 0;

protected:
    /** Sets the flag, then triggers a delivery. Callable from any thread, the audio thread included. */
    void setFlagAndTrigger (std::atomic<bool>& flag)
    {
        flag.store (true, std::memory_order_release);
        triggerAsyncUpdate();
    }

    /** Clears the flag and tells whether it was set, in one step. */
    static bool testAndClear (std::atomic<bool>& flag) noexcept
    {
        return flag.exchange (false, std::memory_order_acq_rel);
    }
};
