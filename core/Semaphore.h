#pragma once

#include <cerrno>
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
