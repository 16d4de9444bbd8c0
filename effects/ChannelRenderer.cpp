#include "effects/ChannelRenderer.h"

#include "core/Semaphore.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <utility>

#if JUCE_LINUX
#include <sched.h>
#endif

namespace cmn
{
namespace
{
template <typename FloatType>
struct RenderJob
{
    struct WorkItem
    {
        int channel = 0;
        FloatType* samples = nullptr;
        int numSamples = 0;
    };

    explicit RenderJob (IChannelRenderer<FloatType>& r)
        : renderer (r)
    {
    }

    IChannelRenderer<FloatType>& renderer;
    std::array<WorkItem, ChannelRenderer<FloatType>::maxChannels> items{};
    std::atomic<int> nextItem{0};
    std::atomic<int> remainingItems{0};
    juce::WaitableEvent done; // automatic reset
    RenderJob* next = nullptr;

    // Renders item k. Whoever finishes the last item wakes the caller; after that the job may vanish,
    // so nothing touches it past the signal.
    void renderItem (int k)
    {
        const auto& item = items[(size_t) k];
        renderer.renderChannel (item.channel, item.samples, item.samples, item.numSamples);

        if (remainingItems.fetch_sub (1) == 1)
            done.signal();
    }

    // Claims and renders one item; false when none was left.
    bool renderOne()
    {
        const auto k = nextItem.fetch_sub (1);

        if (k < 1)
            return false;

        renderItem (k - 1);
        return true;
    }
};
} // namespace

template <typename FloatType>
class ChannelRenderer<FloatType>::RenderThreadPool
{
public:
    class RenderThread : public juce::Thread
    {
    public:
        explicit RenderThread (RenderThreadPool& p)
            : juce::Thread ("MultiCPUChannelRender_thread")
            , pool (p)
        {
        }

        ~RenderThread() override
        {
            signalThreadShouldExit();
            wake();
            stopThread (5000);
        }

        void run() override
        {
            // Linux refuses thread names above 15 characters, so the OS sees the shortened form.
            juce::Thread::setCurrentThreadName (getThreadName().substring (0, 15));

            juce::ScopedNoDenormals noDenormals;

            // A wake-up that comes before the wait is not lost (the semaphore counts it); the pool's destructor
            // wakes the threads after asking them to exit.
            while (!threadShouldExit())
            {
                if (!pool.renderOneItem())
                    wakeUp.wait();
            }
        }

        /** Any thread, the audio thread included: takes no lock (JUCE's notify() locks the mutex this thread
            holds whenever it wakes, and a worker that loses its processor just then would hold the caller up). */
        void wake() noexcept { wakeUp.post(); }

    private:
        RenderThreadPool& pool;
        krm::Semaphore wakeUp;
    };

    explicit RenderThreadPool (int numThreads)
    {
        for (int i = 0; i < numThreads; ++i)
        {
            auto* thread = threads.add (new RenderThread (*this));

            // Without real-time rights (ulimit -r 0) a real-time thread cannot start; a high-priority
            // normal thread still renders in parallel.
            if (!thread->startRealtimeThread (juce::Thread::RealtimeOptions{10, 0}))
                thread->startThread (juce::Thread::Priority::highest);
        }
    }

    ~RenderThreadPool()
    {
        for (auto* thread : threads)
            thread->signalThreadShouldExit();

        for (auto* thread : threads)
            thread->wake();

        for (auto* thread : threads)
            thread->stopThread (5000);

        threads.clear();
    }

    /** Publishes the job and wakes as many workers as it has items beyond the one the caller takes itself.
        Waking every worker for a stereo block cost far more than the rendering: each woken worker takes the
        pool lock to look for work and the caller then waits for that lock to remove its job. */
    void addJob (RenderJob<FloatType>& job, int numItems)
    {
        {
            const juce::ScopedLock sl (lock);
            job.next = jobs;
            jobs = &job;
        }

        const auto numThreads = threads.size();
        const auto toWake = juce::jmin (numItems - 1, numThreads);
        if (toWake <= 0)
            return;

        // Rotate the first worker woken, so concurrent renderers do not all pile onto the same ones.
        const auto first = nextToWake.load (std::memory_order_relaxed);
        nextToWake.store ((first + toWake) % numThreads, std::memory_order_relaxed);
        for (int i = 0; i < toWake; ++i)
            threads.getUnchecked ((first + i) % numThreads)->wake();
    }

    void removeJob (RenderJob<FloatType>& job)
    {
        const juce::ScopedLock sl (lock);

        for (auto** link = &jobs; *link != nullptr; link = &(*link)->next)
        {
            if (*link == &job)
            {
                *link = job.next;
                break;
            }
        }
    }

    bool renderOneItem()
    {
        RenderJob<FloatType>* claimedJob = nullptr;
        int claimedItem = 0;

        {
            const juce::ScopedLock sl (lock);

            for (auto* job = jobs; job != nullptr; job = job->next)
            {
                const auto k = job->nextItem.fetch_sub (1);

                if (k >= 1)
                {
                    claimedJob = job;
                    claimedItem = k - 1;
                    break;
                }
            }
        }

        // The job stays alive until its last item is done, and this thread holds one of its items.
        if (claimedJob == nullptr)
            return false;

        claimedJob->renderItem (claimedItem);
        return true;
    }

    int getNumThreads() const { return threads.size(); }

    int getNumRunningThreads() const
    {
        int n = 0;

        for (auto* thread : threads)
            if (thread->isThreadRunning())
                ++n;

        return n;
    }

private:
    juce::CriticalSection lock;
    juce::OwnedArray<RenderThread> threads;
    RenderJob<FloatType>* jobs = nullptr;
    std::atomic<int> nextToWake{0}; // only a hint: a lost update just wakes a different worker
};

namespace
{
// The pool and the number of ChannelRenderers alive. Renderers are built and destroyed off the audio
// thread; render() only reads the pointer, which cannot change while its own renderer exists.
template <typename FloatType>
struct PoolRegistry
{
    static PoolRegistry& get()
    {
        static PoolRegistry registry;
        return registry;
    }

    std::mutex mutex;
    std::unique_ptr<typename ChannelRenderer<FloatType>::RenderThreadPool> pool;
    int numRenderers = 0;
    std::atomic<int> handOff{0};   // a ChannelRenderer<FloatType>::HandOff
    bool severalProcessors = true; // set with the pool
};

/** Processors this process may run on: a process pinned to one of them gains nothing from workers. */
int numAllowedProcessors() noexcept
{
#if JUCE_LINUX
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return CPU_COUNT (&set);
#endif
    return juce::SystemStats::getNumCpus();
}

const double secondsPerTick = 1.0 / (double) juce::Time::getHighResolutionTicksPerSecond();

thread_local bool callerOnlyOnThisThread = false;
} // namespace

//==============================================================================
void HandOffChooser::Times::add (double seconds, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    perSample[(size_t) next] = seconds / numSamples;
    next = (next + 1) % window;
    count = juce::jmin (count + 1, window);
}

double HandOffChooser::Times::slowest() const noexcept
{
    double result = 0.0;
    for (int i = 0; i < count; ++i)
        result = juce::jmax (result, perSample[(size_t) i]);
    return result;
}

double HandOffChooser::Times::median() const noexcept
{
    if (count == 0)
        return 0.0;

    auto sorted = perSample;
    std::sort (sorted.begin(), sorted.begin() + count);
    return sorted[(size_t) (count / 2)];
}

bool HandOffChooser::poolBeatsCaller() const noexcept
{
    return pool.full() && caller.count > 0 && pool.slowest() < requiredShare * caller.median();
}

void HandOffChooser::noteCallerTime (double seconds, int numSamples) noexcept
{
    caller.add (seconds, numSamples);
    blocksSinceCallerMeasured = 0;
}

void HandOffChooser::notePoolTime (double seconds, int numSamples) noexcept
{
    pool.add (seconds, numSamples);
    blocksSincePoolMeasured = 0;

    if (!probing || numSamples <= 0)
        return;

    // A probe risks a slow block of its own: a pool that keeps losing is asked less and less often.
    probing = false;
    if (seconds / numSamples < caller.median())
        poolProbeInterval = probeInterval;
    else
        poolProbeInterval = juce::jmin (2 * poolProbeInterval, maxProbeInterval);
}

bool HandOffChooser::shouldHandOff (int numSamples) noexcept
{
    probing = false;

    if (numSamples != blockLength)
    {
        blockLength = numSamples;
        caller.clear();
        pool.clear();
        poolProbeInterval = probeInterval;
        blocksSincePoolMeasured = 0;
    }

    if (caller.count == 0)
        return false; // the caller is measured first

    if (caller.median() * numSamples < minimumSeconds)
        return false;

    if (poolBeatsCaller())
        return ++blocksSinceCallerMeasured < probeInterval;

    if (pool.count > 0 && ++blocksSincePoolMeasured < poolProbeInterval)
        return false;

    probing = true;
    return true;
}

template <typename FloatType>
ChannelRenderer<FloatType>::ScopedCallerOnly::ScopedCallerOnly() noexcept
    : previous (std::exchange (callerOnlyOnThisThread, true))
{
}

template <typename FloatType>
ChannelRenderer<FloatType>::ScopedCallerOnly::~ScopedCallerOnly()
{
    callerOnlyOnThisThread = previous;
}

template <typename FloatType>
int ChannelRenderer<FloatType>::numThreadsForProcessors (int numLogicalProcessors) noexcept
{
    return juce::jmax (numLogicalProcessors, 2) - 1;
}

template <typename FloatType>
ChannelRenderer<FloatType>::ChannelRenderer (IChannelRenderer<FloatType>& rendererToUse)
    : renderer (rendererToUse)
{
    auto& registry = PoolRegistry<FloatType>::get();
    const std::lock_guard<std::mutex> sl (registry.mutex);

    if (registry.pool == nullptr)
    {
        registry.pool = std::make_unique<RenderThreadPool> (numThreadsForProcessors (juce::SystemStats::getNumCpus()));
        registry.severalProcessors = numAllowedProcessors() > 1;
    }

    ++registry.numRenderers;
}

template <typename FloatType>
ChannelRenderer<FloatType>::~ChannelRenderer()
{
    auto& registry = PoolRegistry<FloatType>::get();
    std::unique_ptr<RenderThreadPool> poolToDelete;

    {
        const std::lock_guard<std::mutex> sl (registry.mutex);

        if (--registry.numRenderers == 0)
            poolToDelete = std::move (registry.pool);
    }
}

template <typename FloatType>
void ChannelRenderer<FloatType>::setHandOff (HandOff policy) noexcept
{
    PoolRegistry<FloatType>::get().handOff.store ((int) policy, std::memory_order_relaxed);
}

template <typename FloatType>
typename ChannelRenderer<FloatType>::HandOff ChannelRenderer<FloatType>::getHandOff() noexcept
{
    return (HandOff) PoolRegistry<FloatType>::get().handOff.load (std::memory_order_relaxed);
}

template <typename FloatType>
bool ChannelRenderer<FloatType>::shouldHandOff (int numItems, int numSamples) noexcept
{
    if (numItems < 2 || callerOnlyOnThisThread)
        return false;

    switch (getHandOff())
    {
    case HandOff::never:
        return false;
    case HandOff::always:
        return true;
    case HandOff::whenItPays:
        break;
    }

    return PoolRegistry<FloatType>::get().severalProcessors && chooser.shouldHandOff (numSamples);
}

template <typename FloatType>
void ChannelRenderer<FloatType>::render (juce::AudioBuffer<FloatType>& buffer)
{
    const auto numItems = juce::jmin (renderer.getNumChannels(), buffer.getNumChannels(), maxChannels);
    jassert (numItems == renderer.getNumChannels());

    if (numItems <= 0)
        return;

    // Taken here, on the calling thread: asking the buffer for write pointers marks it not clear,
    // which the workers must not race on.
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto numSamples = buffer.getNumSamples();
    auto* pool = PoolRegistry<FloatType>::get().pool.get();
    jassert (pool != nullptr);

    handedOff = pool != nullptr && shouldHandOff (numItems, numSamples);
    const auto start = juce::Time::getHighResolutionTicks();

    if (handedOff)
        renderOnPool (*pool, channels, numItems, numSamples);
    else
        renderer.renderChannelsTogether (channels, numItems, numSamples);

    const auto seconds = (double) (juce::Time::getHighResolutionTicks() - start) * secondsPerTick;

    if (handedOff)
        chooser.notePoolTime (seconds, numSamples);
    else
        chooser.noteCallerTime (seconds, numSamples);
}

template <typename FloatType>
void ChannelRenderer<FloatType>::renderOnPool (RenderThreadPool& pool, FloatType* const* channels, int numItems,
                                               int numSamples)
{
    RenderJob<FloatType> job (renderer);

    for (int c = 0; c < numItems; ++c)
        job.items[(size_t) c] = {c, channels[c], numSamples};

    job.nextItem.store (numItems);
    job.remainingItems.store (numItems);
    pool.addJob (job, numItems);

    // The caller renders items too.
    while (job.renderOne())
    {
    }

    job.done.wait (-1);
    pool.removeJob (job);
}

template <typename FloatType>
int ChannelRenderer<FloatType>::getNumPoolThreads()
{
    auto& registry = PoolRegistry<FloatType>::get();
    const std::lock_guard<std::mutex> sl (registry.mutex);
    return registry.pool != nullptr ? registry.pool->getNumThreads() : 0;
}

template <typename FloatType>
int ChannelRenderer<FloatType>::getNumRunningPoolThreads()
{
    auto& registry = PoolRegistry<FloatType>::get();
    const std::lock_guard<std::mutex> sl (registry.mutex);
    return registry.pool != nullptr ? registry.pool->getNumRunningThreads() : 0;
}

template class ChannelRenderer<float>;
} // namespace cmn
