#include <benchmark/benchmark.h>

#include "core/AppAdapter.h"
#include "core/ProductInfo.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <type_traits>

// What a user library of many presets costs the person who starts the product and works with it, next to one of
// 30 presets. Each user folder holds the factory "Default" chain under many names, 40 categories.
//
//   BM_StartWithUserLibrary/presets:N   a processor and its editor made and put on the screen (as the stand-alone
//                                       application does): "to_window_ms" until the editor shows, "to_library_ms"
//                                       until the library lists every user preset; "host_save_wait_ms" is the
//                                       longest a host's save of the state waited meanwhile. Needs a display
//                                       (xvfb-run).
//   BM_UserPresetAction/action:A        on a library of 2,000, the editor open: one save (0), rename (1) or
//                                       delete (2) on the message thread, until the library lists the change, or a
//                                       step to the next preset (3) or a full rescan of the folder on the message
//                                       thread (4, what each save, rename and delete cost when they read the
//                                       folder again), for comparison;
//                                       "host_save_wait_ms" is the longest a host's save of the state waited on
//                                       another thread meanwhile.
//
// The same source builds against an older tree (it asks the manager only what both have), which gives the figures
// before a change.
namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const bool xSetUp = []
{
    // As in the tests: a window on a virtual display needs JUCE's X set-up, which it makes only for an application.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Whether the manager still reads its folder in the background (a manager that reads it at once never does). */
template <typename Manager, typename = void>
struct ReadsInBackground : std::false_type
{
};
template <typename Manager>
struct ReadsInBackground<Manager, std::void_t<decltype (std::declval<const Manager&>().isLibraryLoading())>>
    : std::true_type
{
};

template <typename Manager>
bool isLoading (const Manager& manager)
{
    if constexpr (ReadsInBackground<Manager>::value)
        return manager.isLibraryLoading();
    else
        return false;
}

/** A home folder of its own whose user preset folder holds `count` presets. */
class LibraryHome
{
public:
    explicit LibraryHome (int count)
        : numPresets (count)
    {
        char pattern[] = "/tmp/fm_librarybench_XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return;
        root = juce::File (juce::String (pattern));
        enter();

        // Kept to the end of the process (JUCE's own shutdown at exit would come after the statics it needs).
        static auto* gui = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (gui);
        FuzzMarlinProcessor probe;
        auto* manager = dynamic_cast<pdb::PresetManager*> (probe.getPresetManager());
        const auto state = manager != nullptr ? manager->getCurrentStateXml() : nullptr;
        const auto folder = cmn::IAppAdapter::getUserPresetsFolder();
        for (int i = 0; i < numPresets; ++i)
        {
            krm::Preset preset ("Preset " + juce::String (i), "User", state.get(), "Category " + juce::String (i % 40));
            preset.saveToFile (folder.getChildFile ("User")
                                   .getChildFile (preset.category)
                                   .getChildFile (preset.name + cmn::ProductInfo::presetFileExtension));
        }
    }

    /** The product's settings and presets are this home's from here on. */
    void enter() const
    {
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    }

    /** Made on first use, removed at exit. */
    static LibraryHome& get (int count)
    {
        static auto* homes = new std::map<int, std::unique_ptr<LibraryHome>>();
        auto& home = (*homes)[count];
        if (home == nullptr)
        {
            home = std::make_unique<LibraryHome> (count);
            if (homes->size() == 1)
                std::atexit (
                    []
                    {
                        std::error_code error;
                        for (const auto& [n, h] : *homes)
                            fs::remove_all (h->root.getFullPathName().toStdString(), error);
                    });
        }
        home->enter();
        return *home;
    }

    const int numPresets;
    juce::File root;
};

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Saves the processor's state on a thread of its own, as a host does, and keeps the longest one. */
class HostSaves
{
public:
    explicit HostSaves (juce::AudioProcessor& p)
        : processor (p)
        , thread ([this] { run(); })
    {
    }

    ~HostSaves()
    {
        stop = true;
        thread.join();
    }

    double longestMs() const { return longest.load(); }

private:
    void run()
    {
        while (!stop)
        {
            juce::MemoryBlock block;
            const auto start = Clock::now();
            processor.getStateInformation (block);
            const auto took = msSince (start);
            if (took > longest.load())
                longest = took;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop{false};
    std::atomic<double> longest{0.0};
    std::thread thread;
};

struct StartTimes
{
    double window = 0.0, library = 0.0, hostSaveWait = 0.0;
};

/** Makes a processor and its editor, puts the editor on the screen and waits for the library to list every user
    preset: the times until the window shows and until the library is whole, and the longest a host's save waited
    from the editor on. */
StartTimes startWithLibrary (size_t expected)
{
    const auto start = Clock::now();
    auto processor = std::make_unique<FuzzMarlinProcessor>();
    auto host = std::make_unique<HostSaves> (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    while (!editor->isShowing())
        pump (1);

    StartTimes times;
    times.window = msSince (start);

    const auto& manager = *processor->getPresetManager();
    while (isLoading (manager) || manager.getLibrary().size() < expected)
        pump (1);
    times.library = msSince (start);
    times.hostSaveWait = host->longestMs();

    host.reset();
    editor.reset();
    processor.reset();
    pump (50);
    return times;
}

void BM_StartWithUserLibrary (benchmark::State& state)
{
    const auto& home = LibraryHome::get ((int) state.range (0));
    const auto expected = (size_t) (21 + home.numPresets);
    double toWindow = 0.0, toLibrary = 0.0, hostWait = 0.0;

    // The first window of a process costs more (fonts, the display's first contact): not counted.
    startWithLibrary (expected);

    for (auto _ : state)
    {
        const auto times = startWithLibrary (expected);
        state.SetIterationTime (times.window / 1000.0);
        toWindow += times.window;
        toLibrary += times.library;
        hostWait = std::max (hostWait, times.hostSaveWait);
    }

    state.counters["to_window_ms"] = toWindow / (double) state.iterations();
    state.counters["to_library_ms"] = toLibrary / (double) state.iterations();
    state.counters["host_save_wait_ms"] = hostWait;
}

void BM_UserPresetAction (benchmark::State& state)
{
    LibraryHome::get (2000);
    const auto action = (int) state.range (0);

    // With its editor, whose preset bar follows the library.
    auto processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto& manager = *static_cast<pdb::PresetManager*> (processor->getPresetManager());
    while (isLoading (manager) || manager.getLibrary().size() < 2021)
        pump (1);

    const auto byName = [&manager] (const juce::String& name) -> const krm::Preset*
    {
        for (const auto& [key, preset] : manager.getLibrary())
            if (preset.name == name)
                return &preset;
        return nullptr;
    };

    int round = 0;
    bool ok = true;
    HostSaves host (*processor);
    for (auto _ : state)
    {
        // Each action its own presets: they share one folder.
        const auto name = "Preset " + juce::String (100 * action + round);
        const auto* preset = byName (name);
        const auto start = Clock::now();
        switch (action)
        {
        case 0:
            ok = ok && (bool) manager.savePreset ("Saved " + juce::String (round), "Category 7");
            break;
        case 1:
            ok = ok && preset != nullptr && (bool) manager.renameUserPreset (*preset, name + " renamed", "Renamed");
            break;
        case 2:
            ok = ok && preset != nullptr && (bool) manager.deleteUserPreset (*preset);
            break;
        case 3:
            manager.loadAdjacentPreset (true);
            break;
        default:
            manager.rescanPresetFolder (manager.getUserPresetFolder());
            break;
        }
        while (isLoading (manager))
            pump (1);
        state.SetIterationTime (msSince (start) / 1000.0);
        ++round;
    }

    editor.reset();
    if (!ok)
        state.SkipWithError ("an action failed");
    state.counters["host_save_wait_ms"] = host.longestMs();
    state.counters["presets"] = (double) manager.getLibrary().size();
}
} // namespace

BENCHMARK (BM_StartWithUserLibrary)
    ->ArgName ("presets")
    ->Arg (30)
    ->Arg (2000)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
BENCHMARK (BM_UserPresetAction)
    ->ArgName ("action")
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->Arg (3)
    ->Arg (4)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (10);
