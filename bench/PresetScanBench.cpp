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
//
// A second folder holds 100 hostile presets: files of about 17 KB whose text inflates to the 16 MiB cap, nearly
// all of it one name. "peak_MiB" is how far the resident set rose above where it stood before the rescan.
namespace
{
constexpr int numPresets = 10000;
constexpr int numOversized = 100;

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

    /** A folder of hostile presets, written on first use: one compressed file, copied. The oversized field is
        the name (in the "Preset" start tag) or the extra information (after the state). */
    juce::File getOversizedFolder (bool extraInfo)
    {
        const auto oversized = root.getChildFile (extraInfo ? "oversized_extra_info" : "oversized_name");
        if (oversized.isDirectory())
            return oversized;

        FuzzMarlinProcessor probe;
        auto* manager = dynamic_cast<pdb::PresetManager*> (probe.getPresetManager());
        const auto state = manager != nullptr ? manager->getCurrentStateXml() : nullptr;
        const auto huge = juce::String::repeatedString ("a", (int) krm::PresetFileHeader::maxTextLength - 64 * 1024);

        juce::XmlElement preset ("Preset");
        preset.setAttribute ("uid", "{00000000-0000-0000-0000-000000000001}");
        preset.setAttribute ("name", extraInfo ? juce::String ("Oversized") : huge);
        preset.setAttribute ("plugin", cmn::ProductInfo::title);
        preset.setAttribute ("vendor", "User");
        preset.setAttribute ("category", "Oversized");
        preset.setAttribute ("version", "1.0.0");
        if (state != nullptr)
            preset.addChildElement (new juce::XmlElement (*state));
        auto* extra = preset.createNewChildElement ("extra_info");
        if (extraInfo)
            extra->setAttribute ("notes", huge);

        juce::MemoryBlock bytes;
        krm::Preset::encodeXml (preset, bytes);
        const auto category = oversized.getChildFile ("User/Oversized");
        category.createDirectory();
        for (int i = 0; i < numOversized; ++i)
            category.getChildFile ("Preset " + juce::String (i) + cmn::ProductInfo::presetFileExtension)
                .replaceWithData (bytes.getData(), bytes.getSize());
        return oversized;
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

/** The resident set's high-water mark since the last resetPeakResident(), in bytes (0 where it cannot be read). */
double peakResident()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() * 1024.0;
}

double residentNow()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() * 1024.0;
}

void resetPeakResident()
{
    juce::File ("/proc/self/clear_refs").replaceWithText ("5");
}

void BM_PresetFolderRescanOversizedFields (benchmark::State& state)
{
    auto& env = ScanEnvironment::get();
    const auto folder = env.getOversizedFolder (state.range (0) != 0);
    FuzzMarlinProcessor processor;
    auto* manager = processor.getPresetManager();
    double heap = 0.0, peak = 0.0;

    for (auto _ : state)
    {
        // Each round starts from a library without user presets, so "heap_MiB" is what the scan keeps.
        state.PauseTiming();
        manager->rescanPresetFolder (env.root.getChildFile ("empty"));
        malloc_trim (0);
        const auto before = heapInUse();
        resetPeakResident();
        const auto residentBefore = residentNow();
        state.ResumeTiming();

        manager->rescanPresetFolder (folder);

        state.PauseTiming();
        heap = heapInUse() - before;
        peak = peakResident() - residentBefore;
        state.ResumeTiming();
    }

    state.counters["presets"] = (double) manager->getLibrary().size();
    state.counters["heap_MiB"] = heap / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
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
BENCHMARK (BM_PresetFolderRescanOversizedFields)
    ->ArgName ("extra_info")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (2);
