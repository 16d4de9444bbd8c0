#pragma once

#include <cstddef>

/** Counts heap traffic (operator new/delete and the malloc family) made by the threads marked as audio
    threads, and by the channel-render pool's workers, while counting is on; and the mutexes the marked threads
    lock (JUCE's critical sections and std::mutex both end in pthread_mutex_lock; a try-lock, which never waits,
    is not counted). The first few counted calls print a backtrace to stderr, so a failure shows where it
    happened. */
namespace rtcount
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t mutexes = 0;
};

/** Marks the calling thread as one whose heap traffic counts. */
void markAudioThread (bool isAudioThread) noexcept;

/** Starts counting; mutexes too when asked to. */
void start (bool countMutexes = false) noexcept;
Counts stop() noexcept;

} // namespace rtcount
