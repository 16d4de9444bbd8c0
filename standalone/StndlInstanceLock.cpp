/*
 * Takes an exclusive flock on a file whose first bytes tell other processes whether the holder is
 * running or closing. The constructor tries once without blocking, and success writes the running
 * word. A refused process keeps its descriptor open, so it can read that word and try again.
 */
#include "standalone/StndlInstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cmn
{
namespace
{
// Both words have the same length, so one write replaces the other whole and a reader never sees a mix.
constexpr char runningState[] = "running\n";
constexpr char closingState[] = "closing\n";
constexpr size_t stateLength = sizeof (runningState) - 1;
static_assert (sizeof (closingState) == sizeof (runningState));

constexpr int retryIntervalMs = 10;
} // namespace

StndlInstanceLock::StndlInstanceLock (const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        held = true;
        return;
    }

    tryLock();
}

StndlInstanceLock::~StndlInstanceLock()
{
    // Closing the descriptor releases the lock; the file stays, with its last word in it.
    if (fd >= 0)
        ::close (fd);
}

bool StndlInstanceLock::tryLock()
{
    int result;
    do
    {
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);

    if (result == 0)
    {
        held = true;
        writeState (runningState);
    }
    else
    {
        // Only a lock held elsewhere refuses; any other error, such as a file system without
        // flock, counts as held.
        held = (errno != EWOULDBLOCK);
    }

    return held;
}

void StndlInstanceLock::writeState (const char* state)
{
    // Truncating after the write cuts longer leftovers without emptying the file first, which a
    // reader could catch.
    if (fd >= 0 && ::pwrite (fd, state, stateLength, 0) == (ssize_t) stateLength)
        (void) !::ftruncate (fd, (off_t) stateLength);
}

void StndlInstanceLock::markClosing()
{
    if (held)
        writeState (closingState);
}

bool StndlInstanceLock::isHolderClosing() const
{
    if (held || fd < 0)
        return false;

    char state[stateLength] = {};
    return ::pread (fd, state, stateLength, 0) == (ssize_t) stateLength &&
           std::memcmp (state, closingState, stateLength) == 0;
}

bool StndlInstanceLock::waitForClosingHolder (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // If another start takes the lock first, its running word ends this loop before the deadline.
    while (!held && isHolderClosing() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        juce::Thread::sleep (retryIntervalMs);
        tryLock();
    }

    return held;
}
} // namespace cmn
