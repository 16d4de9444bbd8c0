#pragma once

#include "core/DeferredAction.h"
#include "core/Signal.h"

#include <atomic>

namespace krm
{
/** The "modified" flag of the current preset: one atomic value with one way to change it, and a signal
    that tells whoever shows the flag.

    The preset manager owns it; the effect chain reaches it through a pointer and sets it when a node's
    parameter or the graph is edited, without knowing the preset manager. set() and markModified() may
    be called from any thread (parameter listeners run on the host's threads); `changed` is emitted on
    the message thread, at once when the call comes from there, otherwise on the next tick.
*/
class ModifiedFlag
{
public:
    ModifiedFlag() = default;

    bool get() const noexcept { return value.load(); }

    /** Stores the value and emits `changed`, also when the value was already the same (a preset load
        reports its clean state to the interface every time). Any thread. */
    void set (bool newValue);

    /** Sets the flag; emits `changed` only when it was clear, so a burst of edits notifies once.
        Any thread. */
    void markModified();

    /** Emitted on the message thread after the flag was set. */
    Signal<> changed;

    ModifiedFlag (const ModifiedFlag&) = delete;
    ModifiedFlag& operator= (const ModifiedFlag&) = delete;

private:
    void notify();

    std::atomic<bool> value{false};
    DeferredAction deferred{16};
};
} // namespace krm
