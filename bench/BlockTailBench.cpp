#include <benchmark/benchmark.h>

#include "ProcessorRig.h"
#include "core/DeferredAction.h"
#include "core/Parameters.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

// The tail of the block times while a host works the processor, as a host that plays in real time sees it.
//
// An audio thread calls processBlock once per block period (48 kHz, 64 or 512 samples), each call at its deadline,
// and times every call. Meanwhile the benchmark's main thread plays the host's message thread: it moves the "gain"
// knob 20 times a second, flips the "mode" switch every 2 s, changes the oversampling factor every 0.5 s (1x, 2x,
// 4x, 8x, 16x and back down), saves the state every second and changes the program every 3 s (to the next program
// and, 0.15 s later, back, so that the case keeps its preset). The host's own parameter listener takes 1.5 ms on
// every fourth change it is told about, as a message thread descheduled in the middle of a knob write would.
//
// Reported per case, as a share of the block period (the budget; 1.0 = the whole period): p50, p99, p99.9 and the
// maximum of the block times; "cpu_p999" and "cpu_max", the same of the audio thread's own CPU time in each block
// (what the product computed, whatever the scheduler did meanwhile); "after_change_max", the slowest block among those
// that followed a change of the oversampling factor; and the blocks over budget. Each block over budget is put down to
// the product or to the machine from what the audio thread did meanwhile (getrusage per thread):
// - "over_cpu": the block's own CPU time exceeded the budget: the product computed too long;
// - "over_wait": the thread gave up the processor of its own accord during the block (a voluntary context switch):
//   the product slept on a lock, an event or the render pool;
// - "over_machine": the block's CPU time fitted and the thread never slept: it was late only because the scheduler
//   took the processor away (involuntary context switches), which a loaded machine does to any thread.
// A plug-in-free thread paced the same way does a fixed amount of plain arithmetic (about 5 % of the budget) in
// every period and is timed alike: "ref_p999" and "ref_max" are its tail, "ref_late" the number of its periods that
// took longer than the budget; "over_machine_seen" counts the machine blocks in whose period (or the one before)
// the reference thread was also delayed by more than a quarter of the budget, which confirms a machine-wide stall.
//
// "mutexes" counts the mutexes the audio thread took inside processBlock over the case (JUCE's critical sections and
// std::mutex alike), "mutex_waits" those of them another thread held at the time.
//
// FM_TAIL_SECONDS sets the length of each case (default 12 s). FM_TAIL_STACKS=<ms> samples the audio thread's stack
// once in every block that has run longer than that many milliseconds and prints where it was, for finding what a
// slow block waits for; FM_TAIL_LOCKS=1 prints where the audio thread took each mutex. FM_TAIL_HOST_AUTOMATION=1 has
// the host also automate the knob the message thread moves, delivering a value in every block on the audio thread
// the way JUCE's VST3 wrapper does (setValueNotifyingHost before processBlock, timed with it): JUCE then locks the
// parameter's listener list on the audio thread, the same lock the message thread holds through its own write.
namespace
{
constexpr double sampleRate = fmbench::rigSampleRate;

double seconds (clockid_t clock)
{
    timespec ts{};
    clock_gettime (clock, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

double now()
{
    return seconds (CLOCK_MONOTONIC);
}

void sleepUntil (double when)
{
    timespec ts{};
    ts.tv_sec = (time_t) when;
    ts.tv_nsec = (long) ((when - (double) ts.tv_sec) * 1.0e9);
    while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
    {
    }
}

struct BlockRecord
{
    double start = 0.0, wall = 0.0, cpu = 0.0; // seconds
    long voluntary = 0, involuntary = 0;       // context switches of the thread during the block
    bool afterChange = false;                  // the first block after a change of the oversampling factor
};

/** What a thread has used so far: wall clock, its own CPU time, its context switches. */
struct ThreadUsage
{
    double wall = 0.0, cpu = 0.0;
    long voluntary = 0, involuntary = 0;

    static ThreadUsage take()
    {
        ThreadUsage u;
        rusage ru{};
        getrusage (RUSAGE_THREAD, &ru);
        u.voluntary = ru.ru_nvcsw;
        u.involuntary = ru.ru_nivcsw;
        u.cpu = seconds (CLOCK_THREAD_CPUTIME_ID);
        u.wall = now();
        return u;
    }

    BlockRecord since (const ThreadUsage& before) const
    {
        return {before.wall,
                wall - before.wall,
                cpu - before.cpu,
                voluntary - before.voluntary,
                involuntary - before.involuntary,
                false};
    }
};

/** Calls work() once per period from `start` until `end`, each call at its deadline (absolute, so the pace does not
    drift; a late call is not made up for), and records each call. Returns the records. */
template <typename Work>
void runPaced (double period, double start, double end, std::vector<BlockRecord>& records, Work&& work)
{
    records.reserve ((size_t) ((end - start) / period) + 16);
    for (auto deadline = start; deadline < end; deadline += period)
    {
        sleepUntil (deadline);
        const auto before = ThreadUsage::take();
        const auto afterChange = work();
        auto record = ThreadUsage::take().since (before);
        record.afterChange = afterChange;
        records.push_back (record);

        // Behind by more than a period: carry on from now, as a device does after an overrun.
        if (const auto t = now(); t > deadline + 2.0 * period)
            deadline = t - period;
    }
}

//==============================================================================
struct SampledStack
{
    static constexpr int maxFrames = 48;
    int depth = 0;
    void* frames[maxFrames]{};
};

/** The function of each frame, through addr2line for the frames that have no exported name. */
void printStack (const SampledStack& stack)
{
    auto** symbols = backtrace_symbols (stack.frames, stack.depth);
    for (int f = 0; f < stack.depth; ++f)
    {
        const juce::String line (symbols != nullptr ? symbols[f] : "?");
        const auto module = line.upToFirstOccurrenceOf ("(", false, false);
        const auto offset = line.fromFirstOccurrenceOf ("(+", false, false).upToFirstOccurrenceOf (")", false, false);
        juce::String where = line;
        if (offset.startsWith ("0x"))
        {
            const auto command = "addr2line -f -C -e '" + module + "' " + offset;
            if (auto* pipe = popen (command.toRawUTF8(), "r"))
            {
                char text[1024] = {};
                if (std::fgets (text, sizeof (text), pipe) != nullptr)
                    where = juce::String (text).trim();
                pclose (pipe);
            }
        }
        std::fprintf (stderr, "   %s\n", where.toRawUTF8());
    }
    std::free (symbols);
}

/** Samples the audio thread's stack in blocks that run long (FM_TAIL_STACKS), from a signal handler. */
struct StackSampler
{
    static constexpr int maxStacks = 24;

    static inline SampledStack stacks[maxStacks];
    static inline std::atomic<int> numStacks{0};

    static void onSignal (int)
    {
        const auto i = numStacks.load();
        if (i >= maxStacks)
            return;
        stacks[i].depth = backtrace (stacks[i].frames, SampledStack::maxFrames);
        numStacks.store (i + 1);
    }

    static double thresholdSeconds()
    {
        const auto* text = std::getenv ("FM_TAIL_STACKS");
        return text != nullptr ? std::atof (text) * 1.0e-3 : 0.0;
    }

    static void install()
    {
        void* warm[2];
        backtrace (warm, 2); // loads the unwinder now, not inside the handler
        struct sigaction sa
        {
        };
        sa.sa_handler = onSignal;
        sa.sa_flags = SA_RESTART;
        sigemptyset (&sa.sa_mask);
        sigaction (SIGUSR2, &sa, nullptr);
        numStacks = 0;
    }

    static void print (const char* label)
    {
        const auto n = numStacks.load();
        std::fprintf (stderr, "== %s: %d stacks of slow blocks\n", label, n);
        for (int i = 0; i < n; ++i)
        {
            std::fprintf (stderr, "-- stack %d\n", i);
            printStack (stacks[i]);
        }
    }
};

/** Watches the block in progress and signals the audio thread once per block that runs past the threshold. */
struct Watchdog
{
    std::atomic<double> blockStart{0.0}; // 0 between blocks
    std::atomic<long> blockSerial{0};
    pthread_t audioThread{};
    std::atomic<bool> audioThreadKnown{false};

    void run (double end, double threshold)
    {
        long sampled = -1;
        while (now() < end)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            const auto start = blockStart.load();
            const auto serial = blockSerial.load();
            if (audioThreadKnown && start > 0.0 && serial != sampled && now() - start > threshold)
            {
                sampled = serial;
                pthread_kill (audioThread, SIGUSR2);
            }
        }
    }
};

//==============================================================================
/** Counts the mutexes the audio thread takes inside processBlock (JUCE's critical sections and std::mutex both end in
    pthread_mutex_lock), and those it found held by another thread. With FM_TAIL_LOCKS set, also keeps where each was
    taken, to be printed after the case. */
struct MutexCounter
{
    static constexpr int maxSites = 64;

    static inline thread_local bool counting = false;
    static inline std::atomic<long> taken{0}, contended{0};
    static inline bool keepSites = false;
    static inline SampledStack sites[maxSites];
    static inline long siteCounts[maxSites]{};
    static inline std::atomic<int> numSites{0};

    static void start()
    {
        taken = 0;
        contended = 0;
        numSites = 0;
        keepSites = std::getenv ("FM_TAIL_LOCKS") != nullptr;
        void* warm[2];
        backtrace (warm, 2);
    }

    static void noteSite()
    {
        SampledStack here;
        here.depth = backtrace (here.frames, SampledStack::maxFrames);
        const auto n = numSites.load();
        for (int i = 0; i < n; ++i)
            if (sites[i].depth == here.depth && std::equal (here.frames, here.frames + here.depth, sites[i].frames))
            {
                ++siteCounts[i];
                return;
            }
        if (n < maxSites)
        {
            sites[n] = here;
            siteCounts[n] = 1;
            numSites = n + 1;
        }
    }
};

namespace
{
using MutexLock = int (*) (pthread_mutex_t*);
std::atomic<MutexLock> realLock{nullptr}, realTryLock{nullptr};
} // namespace

// The first lock of the process looks libc's functions up; no static initialiser is trusted to run before it.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (realLock.load (std::memory_order_acquire) == nullptr)
    {
        realTryLock = (MutexLock) dlsym (RTLD_NEXT, "pthread_mutex_trylock");
        realLock = (MutexLock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    }

    if (!MutexCounter::counting)
        return realLock.load() (mutex);

    MutexCounter::counting = false;
    MutexCounter::taken.fetch_add (1);
    if (MutexCounter::keepSites)
        MutexCounter::noteSite();

    auto result = realTryLock.load() (mutex);
    if (result == EBUSY)
    {
        MutexCounter::contended.fetch_add (1);
        result = realLock.load() (mutex);
    }
    MutexCounter::counting = true;
    return result;
}

//==============================================================================
/** The host's own listener: told about every parameter change, it takes 1.5 ms for every fourth one on the message
    thread, as a host interface thread that loses the processor in the middle of a knob write would. */
struct SlowHostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (krm::isMessageThread() && ++changes % 4 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (1500));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int changes = 0;
};

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto rank = (size_t) std::ceil (p * (double) values.size()) - 1;
    return values[std::min (rank, values.size() - 1)];
}

double referenceWork (int iterations)
{
    double x = 0.0;
    for (int i = 0; i < iterations; ++i)
        x += std::sqrt ((double) i + x * 1.0e-9);
    return x;
}

/** Iterations of referenceWork that take about `target` seconds on this machine now. */
int calibrateReference (double target)
{
    int iterations = 1000;
    for (int round = 0; round < 8; ++round)
    {
        std::vector<double> times;
        for (int i = 0; i < 20; ++i)
        {
            const auto t0 = seconds (CLOCK_THREAD_CPUTIME_ID);
            benchmark::DoNotOptimize (referenceWork (iterations));
            times.push_back (seconds (CLOCK_THREAD_CPUTIME_ID) - t0);
        }
        const auto median = percentile (times, 0.5);
        if (median <= 0.0)
            break;
        iterations = juce::jlimit (100, 10000000, (int) (iterations * target / median));
    }
    return iterations;
}

// args: block size, preset (0 Default, 1 heaviest), input (0 Mono, as the presets have it; 1 Stereo)
void BM_BlockTail (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    const auto preset = state.range (1) == 0 ? juce::String ("Default") : fmbench::heaviestPreset();
    const bool stereo = state.range (2) != 0;
    const auto period = block / sampleRate;
    const auto caseSeconds =
        std::getenv ("FM_TAIL_SECONDS") != nullptr ? std::atof (std::getenv ("FM_TAIL_SECONDS")) : 12.0;

    fmbench::Rig rig (preset, 0, 0, block, stereo ? 0 : -1);
    if (!rig.loaded)
    {
        state.SkipWithError ("preset missing");
        return;
    }

    auto& processor = *rig.processor;
    auto* const gain = krm::ParamUtils::findParameter (processor, "gain");
    auto* const mode = krm::ParamUtils::findParameter (processor, "mode");
    auto* const factor = krm::ParamUtils::findParameter (processor, "os_factor");
    const auto ownProgram = rig.programOf (preset);
    const auto otherProgram = (ownProgram + 1) % juce::jmax (1, processor.getNumPrograms());
    if (gain == nullptr || mode == nullptr || factor == nullptr || ownProgram < 0)
    {
        state.SkipWithError ("parameter or program missing");
        return;
    }

    SlowHostListener hostListener;
    processor.addListener (&hostListener);

    const auto stackThreshold = StackSampler::thresholdSeconds();
    const bool automating = std::getenv ("FM_TAIL_HOST_AUTOMATION") != nullptr;
    int automationStep = 0;
    if (stackThreshold > 0.0)
        StackSampler::install();

    const auto referenceIterations = calibrateReference (0.05 * period);
    std::vector<BlockRecord> blocks, reference;
    std::atomic<int> factorChanges{0};
    Watchdog watchdog;
    int changesSeen = 0;

    MutexCounter::start();

    for (auto _ : state)
    {
        const auto start = now() + 0.2, end = start + caseSeconds;

        std::thread audio (
            [&]
            {
                watchdog.audioThread = pthread_self();
                watchdog.audioThreadKnown = true;
                runPaced (period, start, end, blocks,
                          [&]
                          {
                              const auto changes = factorChanges.load();
                              const bool afterChange = changes != changesSeen;
                              changesSeen = changes;
                              rig.loadNextInput();
                              watchdog.blockSerial.fetch_add (1);
                              watchdog.blockStart = now();
                              MutexCounter::counting = true;
                              if (automating)
                              {
                                  // What JUCE's VST3 wrapper does with a host's automation in the block.
                                  const auto value = 0.5f + 0.3f * std::sin (0.01f * (float) ++automationStep);
                                  if (gain->getValue() != value)
                                      gain->setValueNotifyingHost (value);
                              }
                              processor.processBlock (rig.buffer, rig.midi);
                              MutexCounter::counting = false;
                              watchdog.blockStart = 0.0;
                              benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
                              return afterChange;
                          });
            });

        std::thread plain (
            [&]
            {
                runPaced (period, start, end, reference,
                          [&]
                          {
                              benchmark::DoNotOptimize (referenceWork (referenceIterations));
                              return false;
                          });
            });

        std::thread watching;
        if (stackThreshold > 0.0)
            watching = std::thread ([&] { watchdog.run (end, stackThreshold); });

        // The host's message thread.
        const int factorSequence[] = {0, 1, 2, 3, 4, 3, 2, 1};
        int factorStep = 0, knobStep = 0;
        auto nextKnob = start, nextMode = start + 1.0, nextFactor = start + 0.25, nextSave = start + 0.5;
        auto nextProgram = start + 1.5, programBack = 0.0;
        juce::MemoryBlock saved;

        while (now() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            const auto t = now();

            if (t >= nextKnob)
            {
                // A triangle between 0.2 and 0.8, a step of 0.02 per move.
                const auto phase = (knobStep++ % 60) / 30.0f;
                gain->setValueNotifyingHost (0.2f + 0.6f * (phase < 1.0f ? phase : 2.0f - phase));
                nextKnob += 0.05;
            }
            if (t >= nextMode)
            {
                mode->setValueNotifyingHost (mode->getValue() > 0.5f ? 1.0f / 3.0f : 2.0f / 3.0f);
                nextMode += 2.0;
            }
            if (t >= nextFactor)
            {
                factorStep = (factorStep + 1) % (int) std::size (factorSequence);
                factor->setValueNotifyingHost ((float) factorSequence[factorStep] / 4.0f);
                factorChanges.fetch_add (1);
                nextFactor += 0.5;
            }
            if (t >= nextSave)
            {
                processor.getStateInformation (saved);
                nextSave += 1.0;
            }
            if (t >= nextProgram)
            {
                processor.setCurrentProgram (otherProgram);
                programBack = t + 0.15;
                nextProgram += 3.0;
            }
            if (programBack > 0.0 && t >= programBack)
            {
                processor.setCurrentProgram (ownProgram);
                programBack = 0.0;
            }
        }

        audio.join();
        plain.join();
        if (watching.joinable())
            watching.join();
        processor.setCurrentProgram (ownProgram);
        fmbench::settle();
    }

    processor.removeListener (&hostListener);

    std::vector<double> times, cpuTimes, afterChange, referenceTimes;
    long overCpu = 0, overWait = 0, overMachine = 0, overMachineSeen = 0, referenceLate = 0;
    for (const auto& r : reference)
    {
        referenceTimes.push_back (r.wall / period);
        referenceLate += r.wall > period ? 1 : 0;
    }

    // Whether the reference thread was held up in the period of `when` or the one before.
    const auto referenceStalledAround = [&] (double when)
    {
        for (const auto& r : reference)
            if (r.start > when - 2.0 * period && r.start < when + period && r.wall - r.cpu > 0.25 * period)
                return true;
        return false;
    };

    for (const auto& r : blocks)
    {
        times.push_back (r.wall / period);
        cpuTimes.push_back (r.cpu / period);
        if (r.afterChange)
            afterChange.push_back (r.wall / period);
        if (r.wall <= period)
            continue;
        if (r.cpu > period)
        {
            ++overCpu;
            continue;
        }
        if (r.voluntary > 0)
        {
            ++overWait;
            continue;
        }
        ++overMachine;
        overMachineSeen += referenceStalledAround (r.start) ? 1 : 0;
    }

    const auto label = preset + (stereo ? " Stereo " : " Mono ") + juce::String (block);
    if (stackThreshold > 0.0)
        StackSampler::print (label.toRawUTF8());
    if (MutexCounter::keepSites)
    {
        std::fprintf (stderr, "== %s: mutexes taken on the audio thread, %d places\n", label.toRawUTF8(),
                      MutexCounter::numSites.load());
        for (int i = 0; i < MutexCounter::numSites.load(); ++i)
        {
            std::fprintf (stderr, "-- %ld times\n", MutexCounter::siteCounts[i]);
            printStack (MutexCounter::sites[i]);
        }
    }

    state.counters["p50"] = percentile (times, 0.5);
    state.counters["p99"] = percentile (times, 0.99);
    state.counters["p999"] = percentile (times, 0.999);
    state.counters["max"] = percentile (times, 1.0);
    state.counters["cpu_p999"] = percentile (cpuTimes, 0.999);
    state.counters["cpu_max"] = percentile (cpuTimes, 1.0);
    state.counters["after_change_max"] = percentile (afterChange, 1.0);
    state.counters["blocks"] = (double) times.size();
    state.counters["over_cpu"] = (double) overCpu;
    state.counters["over_wait"] = (double) overWait;
    state.counters["over_machine"] = (double) overMachine;
    state.counters["over_machine_seen"] = (double) overMachineSeen;
    state.counters["mutexes"] = (double) MutexCounter::taken.load();
    state.counters["mutex_waits"] = (double) MutexCounter::contended.load();
    state.counters["ref_p999"] = percentile (referenceTimes, 0.999);
    state.counters["ref_max"] = percentile (referenceTimes, 1.0);
    state.counters["ref_late"] = (double) referenceLate;
    state.SetLabel (label.toStdString());
}

void tailArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"block", "heavy", "stereo"});
    for (int block : {64, 512})
        for (int heavy : {0, 1})
            for (int stereo : {0, 1})
                b->Args ({block, heavy, stereo});
}
} // namespace

BENCHMARK (BM_BlockTail)->Apply (tailArgs)->Iterations (1)->UseRealTime()->Unit (benchmark::kSecond);
