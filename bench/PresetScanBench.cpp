#include <benchmark/benchmark.h>

#include "core/SettingsFile.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>

// A user preset folder with 10,000 presets (ten vendors' worth of categories, each preset the "Default" chain
// with its own name): what a rescan costs, and what constructing a processor costs when that folder is the
// user's. "heap_MiB" is the heap the library keeps afterwards (mallinfo2, every arena).
namespace
{
constexpr int numPresets = 10000;

struct ScanEnvironment
{
    ScanEnvironment()
    {
        char pattern[] = "/tmp/fm_scanbench_XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return;

        root = juce::File (juce::String (pattern));
        setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { std::filesystem::remove_all (get().root.getFullPathName().toStdString()); });
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        folder = root.getChildFile ("presets");
        // The factory "Default" chain (the real graph of ten effects), saved under many names and categories.
        FuzzMarlinProcessor probe;
        auto* manager = dynamic_cast<pdb::PresetManager*> (probe.getPresetManager());
        const auto state = manager != nullptr ? manager->getCurrentStateXml() : nullptr;
        for (int i = 0; i < numPresets; ++i)
        {
            krm::Preset preset ("Preset " + juce::String (i), "User", state.get(), "Category " + juce::String (i % 50));
            preset.saveToFile (folder.getChildFile ("User")
                                   .getChildFile (preset.category)
                                   .getChildFile (preset.name + cmn::ProductInfo::presetFileExtension));
        }
    }

    static ScanEnvironment& get()
    {
        static auto* env = new ScanEnvironment();
        return *env;
    }

    juce::File root, folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

double heapInUse()
{
    const auto m = mallinfo2();
    return (double) (m.uordblks + m.hblkhd);
}

void BM_PresetFolderRescan (benchmark::State& state)
{
    auto& env = ScanEnvironment::get();
    FuzzMarlinProcessor processor;
    auto* manager = processor.getPresetManager();
    double heap = 0.0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        manager->rescanPresetFolder (env.folder);
        heap = heapInUse() - before;
    }

    state.counters["presets"] = (double) manager->getLibrary().size();
    state.counters["heap_MiB"] = heap / (1024.0 * 1024.0);
}

void BM_ProcessorWithLargeUserFolder (benchmark::State& state)
{
    auto& env = ScanEnvironment::get();

    // The user folder the product remembers is the one with the presets.
    const auto pointer =
        cmn::getAppDataFolder().getParentDirectory().getChildFile ("Kestrum/Kestrum-FuzzMarlin_preset_folder.txt");
    pointer.create();
    pointer.replaceWithText (env.folder.getFullPathName(), false, false, "\r\n");

    double heap = 0.0, presets = 0.0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto processor = std::make_unique<FuzzMarlinProcessor>();
        heap = heapInUse() - before;
        presets = (double) processor->getPresetManager()->getLibrary().size();
    }

    pointer.deleteFile();
    state.counters["presets"] = presets;
    state.counters["heap_MiB"] = heap / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (BM_PresetFolderRescan)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_ProcessorWithLargeUserFolder)->Unit (benchmark::kMillisecond)->Iterations (3);
