#pragma once

#include <cerrno>
#include <ctime>
#include <semaphore.h>

namespace krm
{
/** A counting semaphore for waking a sleeping thread from any other, the audio thread included: post() takes no lock
    and allocates nothing (sem_post). juce::WaitableEvent cannot serve there: its signal() locks the mutex the waiting
    thread holds whenever it wakes. C++17 has no semaphore of its own. */
class Semaphore
{
public:
    Semaphore() noexcept { sem_init (&semaphore, 0, 0); }
    ~Semaphore() { sem_destroy (&semaphore); }

    /** Any thread. */
    void post() noexcept { sem_post (&semaphore); }

    /** Sleeps until a post has come (one that came before counts). */
    void wait() noexcept
    {
        while (sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }
    }

    /** Sleeps until a post has come or the time has passed on the monotonic clock; true when a post came. */
    bool waitFor (int milliseconds) noexcept
    {
        timespec deadline{};
        clock_gettime (CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += (long) (milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L)
        {
            ++deadline.tv_sec;
            deadline.tv_nsec -= 1000000000L;
        }

        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }

    /** Takes every post that has come, without sleeping. */
    void drain() noexcept
    {
        while (sem_trywait (&semaphore) == 0)
        {
        }
    }

    Semaphore (const Semaphore&) = delete;
    Semaphore& operator= (const Semaphore&) = delete;

private:
    sem_t semaphore;
};
} // namespace krm
