#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Keeps a second copy of the application from running on the same configuration folder.

    A non-blocking exclusive lock on a file in the folder, held for the object's life; the system
    drops it when the process ends, however it ends. Keyed by the folder rather than machine-wide, so
    each user (and each test with its own folder) has its own single instance.

    The holder also writes into the file whether it is running or closing. A start that finds the lock
    taken by an instance that is closing waits for it (waitForClosingHolder) instead of ending at once:
    someone who quits and starts again straight away gets the new window, not nothing.
*/
class StndlInstanceLock
{
public:
    explicit StndlInstanceLock (const juce::File& lockFile);
    ~StndlInstanceLock();

    /** True when this object holds the lock; false when another process holds it. A folder that cannot
        be written is no reason to refuse to run: the lock then counts as held.
    */
    bool isHeld() const noexcept { return held; }

    /** The holder tells later starts that it is on its way out (message thread, once the quit is decided). */
    void markClosing();

    /** Whether the process that holds the lock has said it is closing. */
    bool isHolderClosing() const;

    /** While another process holds the lock and says it is closing, tries again every few milliseconds, for up
        to timeoutMs. Returns isHeld(). Ends at once when the holder is running and not closing.
    */
    bool waitForClosingHolder (int timeoutMs);

private:
    bool tryLock();
    void writeState (const char* state);

    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (StndlInstanceLock)
};
} // namespace cmn
