#include <benchmark/benchmark.h>

#include "ProcessorRig.h"
#include "editor/FuzzMarlinEditor.h"

#include <fstream>
#include <memory>
#include <unistd.h>

// The memory of a process whose editor is opened and closed quickly, again and again, as by a host whose user
// opens the window and closes it at once. Each editor goes on the desktop and is deleted:
//   close_ms 0      once its render thread has made the OpenGL context, before its first frame, the message thread
//                   handling nothing meanwhile (as when it is busy closing the window)
//   close_ms N      after the message loop ran for N ms
// Reported: the resident size after a warm-up of 20 cycles, its growth over the measured cycles and that growth per
// cycle, and the time of a cycle. Another editor, never shown, keeps the shared images decoded throughout. Needs a
// display with OpenGL (Xvfb with Mesa's llvmpipe):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/fuzzmarlin_bench --benchmark_filter=BM_EditorQuickClose
namespace
{
// As in the tests: JUCE installs Xlib's thread support and its own X error handlers only when an application
// factory is known, and a window on a fresh virtual display needs both. The factory is never called.
const bool xSetUp = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** False when the editor got no OpenGL context within a minute. */
bool openAndClose (FuzzMarlinProcessor& processor, int closeAfterMs)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto& manager = dynamic_cast<FuzzMarlinEditor&> (*editor).getRenderManager();
    bool contextCame = true;
    if (closeAfterMs == 0)
    {
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (!(contextCame = manager.isContextAlive()) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
    }
    else
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (closeAfterMs);
    }

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return contextCame;
}
} // namespace

static void BM_EditorQuickClose (benchmark::State& state)
{
    juce::ignoreUnused (xSetUp);
    const auto closeAfterMs = (int) state.range (0);
    const auto cycles = (int) state.range (1);
    constexpr int warmUpCycles = 20;

    fmbench::Rig rig ("Default", 0, 0), keeper ("Default", 0, 0);
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display");
        return;
    }

    std::unique_ptr<juce::AudioProcessorEditor> other (keeper.processor->createEditor());

    for (auto _ : state)
    {
        for (int i = 0; i < warmUpCycles; ++i)
            if (!openAndClose (*rig.processor, closeAfterMs))
            {
                state.SkipWithError ("no OpenGL context on this display");
                return;
            }

        const auto before = residentMegabytes();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < cycles; ++i)
            openAndClose (*rig.processor, closeAfterMs);
        const auto growth = residentMegabytes() - before;

        state.counters["rss_after_warm_up_MB"] = before;
        state.counters["rss_growth_MB"] = growth;
        state.counters["growth_per_cycle_KB"] = growth * 1024.0 / (double) cycles;
        state.counters["ms_per_cycle"] = (juce::Time::getMillisecondCounterHiRes() - start) / (double) cycles;
    }

    other.reset();
    fmbench::settle();
}
BENCHMARK (BM_EditorQuickClose)
    ->ArgNames ({"close_ms", "cycles"})
    ->Args ({0, 200})
    ->Args ({150, 100})
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
