#include <benchmark/benchmark.h>

#include "ProcessorRig.h"
#include "chain/EffectsChain.h"
#include "core/Parameters.h"
#include "presets/PresetManager.h"

#include <juce_events/juce_events.h>

#include <malloc.h>
#include <vector>

// A player's session as the undo history sees it: gestures on knobs, switches and the output fader, one every few
// seconds, an A/B comparison now and then and a preset load every few minutes, with the "Default" preset prepared
// at 48 kHz. After the session the timed loop undoes and redoes the last gesture, as the toolbar's buttons do.
//
// "heap_MiB" is the heap the session left in use (mallinfo2, against the processor just prepared); "steps" the undo
// steps the history holds at the end, "units" their size as the undo manager counts it; "switch_undo_ms" one undo
// and redo of an A/B switch, the heaviest step. args: gestures (1800 is an hour at one gesture every two seconds)
namespace
{
double heapInUse()
{
    const auto m = mallinfo2();
    return (double) (m.uordblks + m.hblkhd);
}

/** One gesture as a control's attachment makes it: the processor's own parameters begin their undo step in the
    attachment, the forwarded ones through the gesture. */
void gesture (FuzzMarlinProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = krm::ParamUtils::findParameter (processor, id);
    if (parameter == nullptr)
        return;
    if (processor.parameters.getParameter (id) == parameter)
        processor.undoManager.beginNewTransaction();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void BM_UndoHistorySession (benchmark::State& state)
{
    const auto gestures = (int) state.range (0);
    fmbench::Rig rig ("Default", 0, 0);
    auto& processor = *rig.processor;
    auto& history = processor.undoManager;
    auto& presets = *processor.getPresetManager();

    std::vector<const krm::Preset*> factory;
    for (const auto& [key, preset] : presets.getLibrary())
        if (preset.hasState())
            factory.push_back (&preset);

    const juce::StringArray controls{"gain", "voice", "bright_on", "out_level", "sustain", "rampage_on"};
    history.clearUndoHistory();
    fmbench::settle();
    const auto before = heapInUse();

    for (int i = 0; i < gestures; ++i)
    {
        const auto& id = controls[i % controls.size()];
        const auto on = (i / controls.size()) % 2 == 0;
        gesture (processor, id,
                 id.endsWith ("_on") ? (on ? 1.0f : 0.0f) : (on ? 0.3f : 0.6f) + 0.001f * (float) (i % 97));
        processor.flushParameterEdits(); // what a pause of the player's leaves behind

        if (i % 20 == 19)
            presets.switchABStates();
        if (i % 300 == 299 && !factory.empty())
            presets.loadPreset (*factory[(size_t) (i / 300) % factory.size()]);
        if (i % 10 == 9)
            fmbench::settle();
    }
    fmbench::settle();
    const auto after = heapInUse();

    // The undo and redo of an A/B switch: the last step once a switch ends the session.
    presets.switchABStates();
    const auto switchStart = juce::Time::getMillisecondCounterHiRes();
    history.undo();
    history.redo();
    const auto switchMs = juce::Time::getMillisecondCounterHiRes() - switchStart;

    gesture (processor, "gain", 0.42f);
    processor.flushParameterEdits();
    for (auto _ : state)
    {
        history.undo();
        history.redo();
    }

    state.counters["heap_MiB"] = (after - before) / (1024.0 * 1024.0);
    state.counters["steps"] = (double) history.getUndoDescriptions().size();
    state.counters["units"] = (double) history.getNumberOfUnitsTakenUpByStoredCommands();
    state.counters["switch_undo_ms"] = switchMs;
}
} // namespace

BENCHMARK (BM_UndoHistorySession)->Arg (1800)->Arg (7200)->Unit (benchmark::kMicrosecond);
