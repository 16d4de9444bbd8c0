#pragma once

#include "core/DeferredAction.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace krm
{
/** One whole change of a processor's saved state, made on the message thread (a preset load, its undo and redo,
    an A/B switch, a restore, one chain edit with the modified flag it sets): holds the state lock for the whole
    change, so that a save, which holds the same lock while it reads, sees the state before the change or after
    it and never a part of it.

    A thread that saves may hold a lock of the host's while it waits here, so nothing may call out of the
    plug-in while the lock is held: code inside a change hands such calls (host notifications, parameter
    value messages, listeners) to callAfterStateChange or callHostAfterStateChange, and the outermost change on
    the message thread runs them once it has released the lock, in the order they came. Changes nest; the lock
    is recursive.

    Off the message thread (tests of bare chains) a change only locks: changes are the message thread's.
*/
class ScopedStateChange
{
public:
    using Calls = std::vector<std::function<void()>>;

    explicit ScopedStateChange (juce::CriticalSection& stateLock);
    ~ScopedStateChange();

    /** The calls held back by the change open on the message thread, or null when the caller is not inside
        one (or not on the message thread). */
    static Calls* getHeldCalls() noexcept;

    /** Where calls to the host go while the message thread works for a host thread that waits for it (see
        callOnMessageThreadForHost), or null. */
    static Calls* getHostCallsCollector() noexcept;

    ScopedStateChange (const ScopedStateChange&) = delete;
    ScopedStateChange& operator= (const ScopedStateChange&) = delete;

private:
    juce::CriticalSection& lock;
    Calls heldCalls;
    bool outermost = false;
};

/** Runs a call out of the plug-in (to the host, to a listener) at once, or, inside a state change on the message
    thread, once that change has released the state lock. Any thread; off the message thread it always runs at
    once and allocates nothing. */
template <typename Callable>
void callAfterStateChange (Callable&& callable)
{
    if (auto* held = ScopedStateChange::getHeldCalls())
        held->emplace_back (std::forward<Callable> (callable));
    else
        callable();
}

/** As callAfterStateChange, for a call that reaches the host (a parameter's value or gesture, a display update).
    While the message thread works for a waiting host thread, the call is made on that thread once the work is
    done: a VST3 wrapper takes a parameter change it hears of on the message thread for an edit of the user's and
    hands it to the host, which sends it back later, after whatever the host did meanwhile (a restore among it). */
template <typename Callable>
void callHostAfterStateChange (Callable&& callable)
{
    if (auto* collected = ScopedStateChange::getHostCallsCollector())
        collected->emplace_back (std::forward<Callable> (callable));
    else
        callAfterStateChange (std::forward<Callable> (callable));
}

/** Runs the job on the message thread for a host thread (at once when called there), which waits up to timeoutMs
    for it; 0 does not wait. The calls to the host that the job makes are made on the waiting thread after it, or
    on the message thread when nobody waits any more. True when the job has run by the time this returns. */
bool callOnMessageThreadForHost (DeferredAction& action, std::function<void()> job, int timeoutMs);
} // namespace krm
