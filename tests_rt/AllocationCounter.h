#pragma once

#include <cstddef>

/** Counts heap traffic (operator new/delete and the malloc family) made by the threads marked as audio
    threads, and by the channel-render pool's workers, while counting is on. The first few counted calls print
    a backtrace to stderr, so a failure shows where it allocated. */
namespace rtcount
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

/** Marks the calling thread as one whose heap traffic counts. */
void markAudioThread (bool isAudioThread) noexcept;

void start() noexcept;
Counts stop() noexcept;

} // namespace rtcount
