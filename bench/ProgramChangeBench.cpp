#include <benchmark/benchmark.h>

#include "ProcessorRig.h"
#include "core/AppAdapter.h"
#include "presets/Preset.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// What a program change costs the host, over every factory preset.
//
// BM_ProgramChanges: the host's message thread changes the program (setCurrentProgram, which loads the preset there)
// to each factory preset in turn, once per iteration, with the processor prepared (48 kHz, 512 samples) at the
// oversampling factor given. Reported: "median_ms" and "slowest_ms" of the single changes (wall time on the message
// thread), over every change of the run; "first_median_ms" and "first_slowest_ms" the same over the first round, where
// each preset is loaded for the first time (nothing its load needs has been computed before).
//
// BM_SaveBesideProgramChanges: the same program changes, while a host thread saves the state (getStateInformation)
// again and again. A save waits for a change under way; "save_wait_max_ms" is the longest a save took, "save_median_ms"
// the median, and "saves" how many there were. What the message thread does after each change has returned (the
// messages the load posted) runs before the next change, as in a host that lets its message loop turn.
namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::min ((double) values.size() - 1.0, p * (double) (values.size() - 1) + 0.5);
    return values[index];
}

/** The host's program numbers of the factory presets. */
std::vector<int> factoryPrograms (fmbench::Rig& rig)
{
    std::vector<krm::Preset> factory;
    cmn::IAppAdapter::getInstance()->getFactoryPresets (factory);

    std::vector<int> programs;
    for (const auto& preset : factory)
        if (const auto program = rig.programOf (preset.name); program >= 0)
            programs.push_back (program);
    return programs;
}

void runProgramChanges (benchmark::State& state, bool saveBeside)
{
    fmbench::Rig rig ("Default", (int) state.range (0), 0);
    const auto programs = factoryPrograms (rig);
    if (programs.empty())
    {
        state.SkipWithError ("no factory presets");
        return;
    }

    std::atomic<bool> saving{saveBeside};
    std::vector<double> saveTimes;
    std::thread saver;
    if (saveBeside)
        saver = std::thread (
            [&]
            {
                juce::MemoryBlock block;
                while (saving.load())
                {
                    const auto start = Clock::now();
                    rig.processor->getStateInformation (block);
                    saveTimes.push_back (millisecondsSince (start));
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });

    std::vector<double> changeTimes, firstTimes;
    for (auto _ : state)
        for (const auto program : programs)
        {
            const auto start = Clock::now();
            rig.processor->setCurrentProgram (program);
            (firstTimes.size() < programs.size() ? firstTimes : changeTimes).push_back (millisecondsSince (start));
            fmbench::settle();
        }
    changeTimes.insert (changeTimes.end(), firstTimes.begin(), firstTimes.end());

    saving = false;
    if (saver.joinable())
        saver.join();

    state.counters["median_ms"] = percentile (changeTimes, 0.5);
    state.counters["slowest_ms"] = percentile (changeTimes, 1.0);
    state.counters["first_median_ms"] = percentile (firstTimes, 0.5);
    state.counters["first_slowest_ms"] = percentile (firstTimes, 1.0);
    if (saveBeside)
    {
        state.counters["save_wait_max_ms"] = percentile (saveTimes, 1.0);
        state.counters["save_median_ms"] = percentile (saveTimes, 0.5);
        state.counters["saves"] = (double) saveTimes.size();
    }
    state.SetLabel (std::to_string (programs.size()) + " factory presets");
}

void BM_ProgramChanges (benchmark::State& state)
{
    runProgramChanges (state, false);
}

void BM_SaveBesideProgramChanges (benchmark::State& state)
{
    runProgramChanges (state, true);
}
} // namespace

BENCHMARK (BM_ProgramChanges)
    ->ArgName ("os")
    ->Arg (0)
    ->Arg (3)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveBesideProgramChanges)
    ->ArgName ("os")
    ->Arg (0)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
