#include <benchmark/benchmark.h>

#include "plugin/FuzzMarlinProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

// What idle processors cost: N processors, prepared as a host prepares them (48 kHz, 512-sample blocks), with no
// audio and no editor, while the message loop runs for four seconds. "idle_core_percent" is the CPU time of the
// whole process (message thread, analysers, deferred queues, render pool) over the wall time, in percent of
// one core. Run each argument in a process of its own: --benchmark_filter=BM_ProcessorIdle/instances:1$
namespace
{
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

struct IdleEnvironment
{
    IdleEnvironment()
    {
        char pattern[] = "/tmp/fm_idle_bench_XXXXXX";
        if (mkdtemp (pattern) != nullptr)
        {
            configDir = pattern;
            setenv ("XDG_CONFIG_HOME", pattern, 1);
            std::atexit ([] { std::filesystem::remove_all (get().configDir); });
        }
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    static IdleEnvironment& get()
    {
        static auto* env = new IdleEnvironment();
        return *env;
    }

    std::string configDir;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

void BM_ProcessorIdle (benchmark::State& state)
{
    IdleEnvironment::get();
    std::vector<std::unique_ptr<FuzzMarlinProcessor>> processors;
    for (int i = 0; i < state.range (0); ++i)
    {
        processors.push_back (std::make_unique<FuzzMarlinProcessor>());
        processors.back()->prepareToPlay (48000.0, 512);
    }

    auto* mm = juce::MessageManager::getInstance();
    mm->runDispatchLoopUntil (1000); // whatever preparing left to do

    // The blocking loop, as an application runs it (runDispatchLoopUntil polls every millisecond instead). It can
    // be stopped only once per process: run each argument in a process of its own (--benchmark_filter).
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto cpuStart = processCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        std::thread stopper (
            [mm]
            {
                std::this_thread::sleep_for (std::chrono::seconds (4));
                mm->stopDispatchLoop();
            });
        mm->runDispatchLoop();
        stopper.join();
        cpu += processCpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 1.0e-3;
    }

    state.counters["idle_core_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    for (auto& p : processors)
        p->releaseResources();
    processors.clear();
}
} // namespace

BENCHMARK (BM_ProcessorIdle)->ArgName ("instances")->Arg (1)->Arg (4)->Iterations (1)->Unit (benchmark::kMillisecond);
