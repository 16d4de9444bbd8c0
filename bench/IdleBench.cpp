#include <benchmark/benchmark.h>

#include "ProcessorRig.h"
#include "plugin/FuzzMarlinProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// What idle processors cost: N processors, prepared as a host prepares them (48 kHz, 512-sample blocks), with no
// audio and no editor, while the message loop runs for four seconds. "idle_core_percent" is the CPU time of the
// whole process (message thread, analysers, deferred queues, render pool) over the wall time, in percent of
// one core. Run each argument in a process of its own: --benchmark_filter=BM_ProcessorIdle/instances:1$
namespace
{
using fmbench::processCpuSeconds;

void BM_ProcessorIdle (benchmark::State& state)
{
    fmbench::BenchEnvironment::get();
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
