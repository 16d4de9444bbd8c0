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
    it and never a part of it. The lock is held only while the state a save reads changes: work that changes
    nothing a save reads (warming circuits up, writing files, rescanning folders) runs outside it.

    A thread that saves may hold a lock of the host's while it waits here, so nothing may call out of the
    plug-in while the lock is held: code inside a change hands such calls (host notifications, parameter
    value messages, listeners) to callAfterStateChange or callHostAfterStateChange, and the outermost change on
    the message thread runs them once it has released the lock, in the order they came. Changes nest; the lock
    is recursive.

    Calls to the host follow a second rule. Whatever the plug-in asks of the host (a parameter's value or gesture,
    a display update, which a VST3 host takes as a restart of the component) is made while the host call that
    caused it is still under way, on a thread where the host takes it at once, or not at all: nothing is left
    queued, to reach a host that has moved on, or an instance the host has deleted meanwhile.
    - A change a host thread waits for (a restore, a program change) tells that thread the parameter values and
      gestures once it is over (callHostAfterStateChange); JUCE's VST3 wrapper passes such a value on with the next
      block the host asks for, and drops a gesture.
    - A change the host asked for (ScopedHostRequest) is not told back to it as a display update
      (callHostDisplayAfterStateChange drops it): off its message thread JUCE's VST3 wrapper would restart the
      component later, from the message thread, after the host's call had returned, and the host might queue that
      again until after it has deleted the instance. The host knows the program it chose; after a restore the
      wrapper restarts the component itself, within the host's call.
    - A change of the plug-in's own (an edit in the editor, an undo, the latency of a new oversampling factor) is
      told from the message thread at once, where the wrapper restarts the component within the call.
    - Work queued for the message thread (DeferredAction) is discarded with the instance.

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

/** A change the host asked for (a restore, a program change), made on the message thread: display updates it
    causes are dropped (see ScopedStateChange). Nests. Off the message thread it does nothing. */
class ScopedHostRequest
{
public:
    ScopedHostRequest() noexcept;
    ~ScopedHostRequest();

    /** True on the message thread inside a host request. */
    static bool isOpen() noexcept;

    ScopedHostRequest (const ScopedHostRequest&) = delete;
    ScopedHostRequest& operator= (const ScopedHostRequest&) = delete;

private:
    bool counted = false;
};

/** As callAfterStateChange, for a display update of the host's (updateHostDisplay: program, parameter info or
    latency changed), which a VST3 host takes as a restart of the component; dropped inside a host request. */
template <typename Callable>
void callHostDisplayAfterStateChange (Callable&& callable)
{
    if (!ScopedHostRequest::isOpen())
        callAfterStateChange (std::forward<Callable> (callable));
}

/** Runs the job on the message thread for a host thread (at once when called there), which waits up to timeoutMs
    for it; 0 does not wait. The calls to the host that the job makes are made on the waiting thread after it, or
    on the message thread when nobody waits any more. True when the job has run by the time this returns. */
bool callOnMessageThreadForHost (DeferredAction& action, std::function<void()> job, int timeoutMs);
} // namespace krm
