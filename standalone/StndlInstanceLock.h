#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Keeps a second copy of the application from running on the same configuration folder.

    A non-blocking exclusive lock on a file in the folder, held for the object's life; the system
    drops it when the process ends, however it ends. Keyed by the folder rather than machine-wide, so
    each user (and each test with its own folder) has its own single instance.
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

private:
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (StndlInstanceLock)
};
} // namespace cmn
