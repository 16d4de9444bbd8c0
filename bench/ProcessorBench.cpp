#include <benchmark/benchmark.h>

#include "ProcessorRig.h"
#include "chain/EffectRegistry.h"
#include "chain/EffectsChain.h"
#include "effects/ChannelRenderer.h"
#include "plugin/FuzzMarlinProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>

// The whole product processor at 48 kHz, stereo, 512-sample blocks, with the "Default" preset and with the
// heaviest factory preset, at every oversampling factor and mode.
//
// "rtf" is the real-time factor: seconds of audio processed per second of CPU time of the whole process (the
// render pool's workers included), i.e. per second of one core. 1.0 is the real-time limit of one core.
//
// Stage shares (the ProcessorStages benchmarks): a stage's share is the part of the block time that goes away when
// that stage alone is switched off ("on_off"), 1 - t(without stage) / t(full); "share_io" is t(every stage off) /
// t(full): routing, gains, oversampling, dry path, meters and scope feed. Switching a stage off also changes what
// the later stages see, so the shares are close, not exact, and need not add up to 1. Nodes already off in the
// preset are not listed. Each variant is timed over the same blocks, interleaved, keeping the fastest round.
namespace
{
using fmbench::heaviestPreset;
using fmbench::processCpuSeconds;
using fmbench::Rig;
using fmbench::setParam;
using fmbench::settle;

constexpr double sampleRate = fmbench::rigSampleRate;
constexpr int blockSize = fmbench::rigBlockSize;
const char* const factorNames[] = {"1x", "2x", "4x", "8x", "16x"};
const char* const modeNames[] = {"MinPhase", "LinearPhase"};

juce::String stageName (const juce::String& uid)
{
    using namespace pdb::EffectUids;
    const std::pair<const char*, const char*> names[] = {
        {cleanGain, "CleanGain"},         {gate, "Gate"},
        {fuzzDrive, "FuzzDrive"},         {fuzzClipper, "FuzzClipper"},
        {diodeDrive, "DiodeDrive"},       {fuzzToneStack, "ToneStack"},
        {trebleBooster, "TrebleBooster"}, {stateVariableFilter, "Filter"},
        {baxandallEQ, "Baxandall"},
    };
    for (const auto& [id, name] : names)
        if (uid == id)
            return name;
    return uid.substring (0, 8);
}

juce::String presetFor (int which)
{
    return which == 0 ? juce::String ("Default") : heaviestPreset();
}

void setLabel (benchmark::State& state, const juce::String& preset, int factor, int mode)
{
    state.SetLabel ((preset + " " + factorNames[factor] + " " + modeNames[mode]).toStdString());
}

// args: preset (0 Default, 1 heaviest), factor index (0-4 = 1x-16x), mode (0 minimum phase, 1 linear phase)
void BM_Processor (benchmark::State& state)
{
    const auto preset = presetFor ((int) state.range (0));
    const auto factor = (int) state.range (1), mode = (int) state.range (2);
    Rig rig (preset, factor, mode);
    if (!rig.loaded)
    {
        state.SkipWithError ("preset missing");
        return;
    }

    for (auto _ : state)
        rig.processNext();

    setLabel (state, preset, factor, mode);
    state.counters["rtf"] =
        benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.counters["latency"] = (double) rig.processor->getLatencySamples();
}

void BM_ProcessorStages (benchmark::State& state)
{
    const auto preset = presetFor ((int) state.range (0));
    const auto factor = (int) state.range (1), mode = (int) state.range (2);
    Rig rig (preset, factor, mode);
    if (!rig.loaded)
    {
        state.SkipWithError ("preset missing");
        return;
    }

    std::vector<pdb::EffectBase*> stages;
    for (auto* node : rig.processor->getChain().getNodes())
        if (node->isOn())
            stages.push_back (node);

    // Variant 0: full; 1..n: stage k-1 off; n+1: every stage off.
    const auto numVariants = (int) stages.size() + 2;
    std::vector<double> best ((size_t) numVariants, 1.0e9);
    const auto blocksPerVariant = factor >= 3 ? 16 : 48;

    const auto setVariant = [&] (int v)
    {
        for (size_t k = 0; k < stages.size(); ++k)
            rig.setNodeOn (*stages[k], v == 0 ? true : (v == numVariants - 1 ? false : (int) k != v - 1));
        settle();
        for (int i = 0; i < 4; ++i)
            rig.processNext(); // let the switches settle
    };

    for (auto _ : state)
        for (int v = 0; v < numVariants; ++v)
        {
            setVariant (v);
            best[(size_t) v] = juce::jmin (best[(size_t) v], rig.timeBlocks (blocksPerVariant));
        }
    setVariant (0);

    setLabel (state, preset, factor, mode);
    const auto full = best[0];
    state.counters["rtf"] = (blockSize / sampleRate) / full;
    for (size_t k = 0; k < stages.size(); ++k)
    {
        const auto type = stageName (stages[k]->getTypeUid());
        const auto index = stages[k]->getInstanceIndex();
        const auto name =
            "share_" + type.removeCharacters (" /-.") + (index > 0 ? juce::String (index) : juce::String());
        state.counters[name.toStdString()] = 1.0 - best[k + 1] / full;
    }
    state.counters["share_io"] = best[(size_t) numVariants - 1] / full;
}

// The render pool's hand-offs: "Default" in the "Stereo" input mode (the graph runs two channels, so the diode
// drive renders its channels through the pool) at several host block sizes, minimum phase, as shipped. Time is
// the wall time of one block, CPU the whole process's CPU time per block (the pool's workers included).
// args: block size, factor index (0 = 1x, 3 = 8x)
void BM_ProcessorStereo (benchmark::State& state)
{
    const auto block = (int) state.range (0), factor = (int) state.range (1);
    Rig rig ("Default", factor, 0, block, 0);
    if (!rig.loaded)
    {
        state.SkipWithError ("preset missing");
        return;
    }

    for (auto _ : state)
        rig.processNext();

    state.SetLabel (("Default stereo " + juce::String (block) + " " + factorNames[factor]).toStdString());
    state.counters["rtf_cpu"] =
        benchmark::Counter ((double) state.iterations() * block / sampleRate, benchmark::Counter::kIsRate);
}

void stereoArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"block", "os"});
    for (int factor : {0, 3})
        for (int block : {16, 64, 256, 1024})
            b->Args ({block, factor});
}

// The hand-off choices side by side on one processor, so that they see the same memory and the same moments:
// rounds of blocks under each policy in turn (as shipped, when it pays; never, the caller renders every channel;
// always), the median per policy reported as wall and CPU microseconds per block. Same settings as
// BM_ProcessorStereo; args: block size, factor index, preset (0 Default, 1 heaviest)
void BM_RenderPoolPolicies (benchmark::State& state)
{
    using Renderer = cmn::ChannelRenderer<float>;
    const auto block = (int) state.range (0), factor = (int) state.range (1);
    const auto preset = presetFor ((int) state.range (2));
    Rig rig (preset, factor, 0, block, 0);
    if (!rig.loaded)
    {
        state.SkipWithError ("preset missing");
        return;
    }

    struct Policy
    {
        Renderer::HandOff handOff;
        const char* name;
        std::vector<double> wall, cpu;
    };
    Policy policies[] = {{Renderer::HandOff::whenItPays, "pays", {}, {}},
                         {Renderer::HandOff::never, "caller", {}, {}},
                         {Renderer::HandOff::always, "always", {}, {}}};

    // About 20 ms of work per round and policy.
    const auto blocksPerRound = juce::jlimit (4, 4000, 20000 * 48 / (block * (1 << factor) * 20));

    for (auto _ : state)
        for (int round = 0; round < 21; ++round)
            for (auto& policy : policies)
            {
                Renderer::setHandOff (policy.handOff);
                for (int i = 0; i < 4; ++i)
                    rig.processNext(); // settle on the policy
                const auto wallStart = juce::Time::getMillisecondCounterHiRes();
                const auto cpu = rig.timeBlocks (blocksPerRound);
                policy.wall.push_back ((juce::Time::getMillisecondCounterHiRes() - wallStart) * 1.0e3 / blocksPerRound);
                policy.cpu.push_back (cpu * 1.0e6);
            }
    Renderer::setHandOff (Renderer::HandOff::whenItPays);

    const auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (auto& policy : policies)
    {
        state.counters[std::string ("wall_us_") + policy.name] = median (policy.wall);
        state.counters[std::string ("cpu_us_") + policy.name] = median (policy.cpu);
    }
    state.SetLabel ((preset + " stereo " + juce::String (block) + " " + factorNames[factor]).toStdString());
}

void policyArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"block", "os", "heavy"});
    for (int heavy : {0, 1})
        for (int factor : {0, 3})
            for (int block : {16, 64, 256, 1024})
                b->Args ({block, factor, heavy});
}

// Heap in use by one processor: constructed with its "Default" preset, then prepared at 16x linear phase (the
// largest oversampling buffers). mallinfo2 sums every arena; nothing else allocates meanwhile. The process-wide
// render pool and the threads' stacks are not the instance's and are not counted.
void BM_ProcessorMemory (benchmark::State& state)
{
    fmbench::BenchEnvironment::get();
    double constructed = 0.0, prepared = 0.0;

    for (auto _ : state)
    {
        const auto before = mallinfo2();
        auto processor = std::make_unique<FuzzMarlinProcessor>();
        settle();
        const auto afterConstruct = mallinfo2();
        setParam (*processor, "os_factor", 1.0f);
        setParam (*processor, "os_mode", 1.0f);
        settle();
        processor->prepareToPlay (sampleRate, blockSize);
        settle();
        const auto afterPrepare = mallinfo2();

        const auto inUse = [] (const struct mallinfo2& m) { return (double) (m.uordblks + m.hblkhd); };
        constructed = inUse (afterConstruct) - inUse (before);
        prepared = inUse (afterPrepare) - inUse (before);
        benchmark::DoNotOptimize (processor.get());
    }

    state.counters["heap_constructed_MiB"] = constructed / (1024.0 * 1024.0);
    state.counters["heap_prepared16x_MiB"] = prepared / (1024.0 * 1024.0);
}

// Recovery after runaway blocks: the "Default" preset fed a guitar-like signal in which every eighth sample is NaN,
// in blocks of 7 or 64 samples, against the same signal without NaN. "cpu_per_audio_s" is process CPU seconds per
// second of audio (1/rtf); "blocks_muted" the share of blocks the safety mute cleared.
// args: block length, NaN every eighth sample (0/1)
void BM_RunawayRecovery (benchmark::State& state)
{
    const auto length = (int) state.range (0);
    const bool withNaN = state.range (1) != 0;
    Rig rig ("Default", 0, 0);

    juce::AudioBuffer<float> block (2, length);
    juce::MidiBuffer midi;
    juce::int64 sample = 0, blocks = 0, muted = 0;
    const auto start = processCpuSeconds();

    for (auto _ : state)
    {
        bool hasNaN = false;
        for (int i = 0; i < length; ++i, ++sample)
        {
            const auto t = (float) sample / (float) sampleRate;
            const auto v = withNaN && sample % 8 == 0
                               ? std::numeric_limits<float>::quiet_NaN()
                               : 0.3f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t);
            hasNaN = hasNaN || std::isnan (v);
            block.setSample (0, i, v);
            block.setSample (1, i, v);
        }
        rig.processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        ++blocks;
        muted += hasNaN ? 1 : 0;
    }

    const auto audioSeconds = (double) sample / sampleRate;
    state.counters["cpu_per_audio_s"] = (processCpuSeconds() - start) / juce::jmax (1.0e-9, audioSeconds);
    state.counters["blocks_muted"] = blocks > 0 ? (double) muted / (double) blocks : 0.0;
}

// What a program change costs the thread that makes it (the message thread): the chain is rebuilt and every node
// with a warm-up is prepared, its warm-up run at the rates it will need. Two presets in turn, at the oversampling
// factor given, prepared for 512-sample blocks; wall milliseconds per change.
// args: factor index
void BM_ProgramChange (benchmark::State& state)
{
    const auto factor = (int) state.range (0);
    Rig rig ("Default", factor, 0);
    auto* presets = rig.processor->getPresetManager();
    const juce::String names[] = {"Default", heaviestPreset()};
    const krm::Preset* found[2] = {};
    for (const auto& [key, preset] : presets->getLibrary())
        for (int i = 0; i < 2; ++i)
            if (preset.name == names[i] && preset.hasState())
                found[i] = &preset;
    if (found[0] == nullptr || found[1] == nullptr)
    {
        state.SkipWithError ("preset missing");
        return;
    }

    int next = 1;
    for (auto _ : state)
    {
        presets->loadPreset (*found[next]);
        next = 1 - next;
    }

    state.SetLabel ((names[0] + " <-> " + names[1] + " " + factorNames[factor]).toStdString());
}

void processorArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"heavy", "os", "linear"});
    for (int preset = 0; preset < 2; ++preset)
        for (int mode = 0; mode < 2; ++mode)
            for (int factor = 0; factor < 5; ++factor)
                b->Args ({preset, factor, mode});
}
} // namespace

BENCHMARK (BM_Processor)->Apply (processorArgs)->MeasureProcessCPUTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorStereo)
    ->Apply (stereoArgs)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RenderPoolPolicies)->Apply (policyArgs)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorStages)->Apply (processorArgs)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RunawayRecovery)
    ->ArgNames ({"block", "nan"})
    ->Args ({7, 0})
    ->Args ({7, 1})
    ->Args ({64, 0})
    ->Args ({64, 1})
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProgramChange)->ArgName ("os")->Arg (0)->Arg (3)->UseRealTime()->Unit (benchmark::kMillisecond);
