/*
 * Counts allocations, frees and mutex locks made on real-time threads by defining the malloc
 * family, operator new and delete and pthread_mutex_lock for the whole process. Each replacement
 * calls a hook and then passes the work on to libc. The hooks count only between start and stop:
 * allocations and frees on a thread marked with markAudioThread or on a render pool worker, locks
 * on marked threads alone. Counters are atomics shared by the threads, while the mark and the
 * guard against re-entry belong to each thread.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

extern "C"
{
    // glibc's own entry points. Calling malloc or free by name from the replacements would lead
    // straight back into them.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace rtcount
{
namespace
{
std::atomic<bool> counting{false}, countingMutexes{false};
std::atomic<std::size_t> allocationCount{0}, freeCount{0}, mutexCount{0}, tracesLeft{0};

thread_local bool audioThread = false;
// Set while a hook works. Taking a backtrace can itself allocate or lock, which would otherwise be
// counted and could recurse without end.
thread_local bool inHook = false;
thread_local int poolWorker = -1; // -1 unknown, 0 no, 1 yes

bool isPoolWorker() noexcept
{
    // The name is looked up once per thread and the answer kept, so a name given to the thread
    // later is not noticed.
    if (poolWorker < 0)
    {
        // The render pool names its workers "MultiCPUChannelRender_thread" (the OS keeps 15 characters).
        char name[32] = {};
        pthread_getname_np (pthread_self(), name, sizeof (name));
        poolWorker = std::strncmp (name, "MultiCPUChannel", 15) == 0 ? 1 : 0;
    }
    return poolWorker == 1;
}

void trace (const char* what) noexcept
{
    if (tracesLeft.load() == 0)
        return;
    tracesLeft.fetch_sub (1);
    void* frames[40];
    const auto n = backtrace (frames, 40);
    (void) !write (2, what, std::strlen (what));
    // Writes straight to standard error. Unlike backtrace_symbols it does not return strings from
    // malloc, and printing through stdio could allocate or lock as well.
    backtrace_symbols_fd (frames, n, 2);
}

void onAllocate (std::size_t) noexcept
{
    if (inHook)
        return;
    inHook = true;
    // The flag comes first, so outside a counted run a call costs little and no thread name is
    // read.
    if (counting.load (std::memory_order_relaxed) && (audioThread || isPoolWorker()))
    {
        allocationCount.fetch_add (1);
        trace ("\n*** allocation on the audio thread:\n");
    }
    inHook = false;
}

void onFree (void* p) noexcept
{
    // Freeing null does nothing, so it is not counted.
    if (p == nullptr || inHook)
        return;
    inHook = true;
    if (counting.load (std::memory_order_relaxed) && (audioThread || isPoolWorker()))
    {
        freeCount.fetch_add (1);
        trace ("\n*** free on the audio thread:\n");
    }
    inHook = false;
}
} // namespace

void onMutexLock() noexcept
{
    // Pool workers are left out here: only a marked thread has its locks counted, and only if
    // start was asked for it.
    if (inHook || !audioThread || !countingMutexes.load (std::memory_order_relaxed))
        return;
    inHook = true;
    mutexCount.fetch_add (1);
    trace ("\n*** mutex locked on the audio thread:\n");
    inHook = false;
}

void markAudioThread (bool isAudio) noexcept
{
    // Thread-local, so it must be called on the thread it is about.
    audioThread = isAudio;
}

void start (bool countMutexes) noexcept
{
    countingMutexes = countMutexes;
    allocationCount = 0;
    freeCount = 0;
    mutexCount = 0;
    tracesLeft = 6;
    // Switched on last: turned on earlier, allocations of other threads could be counted and then
    // wiped by the resets above.
    counting = true;
}

Counts stop() noexcept
{
    counting = false;
    countingMutexes = false;
    return {allocationCount.load(), freeCount.load(), mutexCount.load()};
}

} // namespace rtcount

//==============================================================================
// pthread_mutex_lock, counted on the marked threads and passed on to libc's. The first lock of the process (long before
// any counting) looks libc's up; no static initialiser is trusted to run before it.
namespace
{
using MutexLock = int (*) (pthread_mutex_t*);
// Constant-initialised to null, so it is valid even for a lock taken before any constructor has
// run.
std::atomic<MutexLock> libcMutexLock{nullptr};
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    auto lock = libcMutexLock.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        // RTLD_NEXT finds the definition after this one; an ordinary lookup could return this very
        // function and recurse. Threads that get here together store the same address.
        lock = (MutexLock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
        libcMutexLock.store (lock, std::memory_order_release);
    }

    // Counted before the lock is taken, so it makes no difference whether the thread has to wait
    // for it.
    rtcount::onMutexLock();
    return lock (mutex);
}

//==============================================================================
// The malloc family: JUCE's HeapBlock (audio buffers) allocates with malloc, not with new.
extern "C"
{
    void* malloc (size_t size)
    {
        rtcount::onAllocate (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        // The hook ignores the size, so an overflowing product does no harm here; libc gets both
        // factors and checks them itself.
        rtcount::onAllocate (n * size);
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        // Counts as one allocation even if the block shrinks or stays in place, and no free is
        // counted for the old one.
        rtcount::onAllocate (size);
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        rtcount::onFree (p);
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        rtcount::onAllocate (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        rtcount::onAllocate (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        rtcount::onAllocate (size);
        auto* p = __libc_memalign (alignment, size);
        // The error is the return value, and the caller's pointer is left untouched on failure.
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

//==============================================================================
// Global operator new and delete: counted here and served by libc directly, so one allocation counts once.
namespace
{
void* allocate (std::size_t size)
{
    rtcount::onAllocate (size);
    // A request for zero bytes asks for one, since new must return a real pointer; null then means
    // only that memory has run out.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    rtcount::onAllocate (size);
    if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    rtcount::onFree (p);
    __libc_free (p);
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    rtcount::onAllocate (size);
    // This form reports failure by returning null, so it does not go through allocate, which
    // throws.
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    rtcount::onAllocate (size);
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    rtcount::onAllocate (size);
    return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    rtcount::onAllocate (size);
    return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
// The size is not needed: libc keeps it with the block.
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
// Blocks from __libc_memalign are given back with the same libc call as ordinary ones, so the
// alignment can be ignored.
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
// Called when a constructor throws after a nothrow new.
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
