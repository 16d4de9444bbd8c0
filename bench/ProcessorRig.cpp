/*
 * Runs a whole processor offline for the benchmarks. The Rig constructor loads a preset, applies
 * the oversampling and input settings over it, prepares the processor, synthesizes about a second
 * of input and warms up. After that processNext() copies one stored block into the work buffer and
 * has the processor render it, and timeBlocks() averages the process CPU time of such calls.
 * BenchEnvironment must exist before a processor is built, so the constructor and heaviestPreset()
 * both ask for it first.
 */
#include "ProcessorRig.h"

#include "core/Parameters.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

namespace fmbench
{
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

BenchEnvironment::BenchEnvironment()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/fm_bench_XXXXXX";
    if (mkdtemp (pattern) != nullptr)
    {
        configDir = pattern;
        // Set before JUCE starts and before a processor exists, so that both see the temporary
        // folder. If the folder could not be made, the variable keeps its old value.
        setenv ("XDG_CONFIG_HOME", pattern, 1);
        std::atexit ([] { std::filesystem::remove_all (get().configDir); });
    }
    juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

BenchEnvironment& BenchEnvironment::get()
{
    static auto* env = new BenchEnvironment();
    return *env;
}

// An id that the processor does not know is ignored without an error.
void setParam (juce::AudioProcessor& p, const juce::String& id, float normalised)
{
    if (auto* param = krm::ParamUtils::findParameter (p, id))
        param->setValueNotifyingHost (normalised);
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

//==============================================================================
Rig::Rig (const juce::String& presetName, int factorIndex, int mode, int blockLength, int inMode)
    : blockSamples (blockLength)
    , numSourceBlocks (juce::jmax (1, (int) rigSampleRate / blockLength))
{
    BenchEnvironment::get();
    processor = std::make_unique<FuzzMarlinProcessor>();
    // A missing preset does not stop the construction; callers must check `loaded` before they
    // trust a measurement.
    loaded = loadPreset (presetName);

    // These overrides follow the preset load, which could otherwise replace them. Indices are
    // scaled to 0..1 by the highest index: factor index 3 of 0..4 becomes 0.75.
    if (inMode >= 0)
        setParam (*processor, "in_mode", (float) inMode / 3.0f);
    setParam (*processor, "os_factor", (float) factorIndex / 4.0f);
    setParam (*processor, "os_mode", (float) mode);
    settle();
    processor->prepareToPlay (rigSampleRate, blockSamples);
    settle();

    // A decaying pluck on two strings: the circuits work hardest on a loud, rich signal. About one second.
    source.assign ((size_t) numSourceBlocks, juce::AudioBuffer<float> (2, blockSamples));
    buffer.setSize (2, blockSamples);
    for (int b = 0; b < numSourceBlocks; ++b)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSamples; ++i)
            {
                // Time runs on across block borders, so the blocks join without a click: sample 0
                // of block 1 at 512 samples is 512 / 48000, about 10.7 ms. With that size there
                // are 93 blocks, 47616 samples.
                const auto t = (float) (b * blockSamples + i) / (float) rigSampleRate;
                const auto env = std::exp (-3.0f * std::fmod (t, 1.0f));
                // The channel number shifts the second string's phase by one radian, so left and
                // right differ.
                source[(size_t) b].setSample (
                    ch, i,
                    env * (0.4f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t) +
                           0.2f * std::sin (juce::MathConstants<float>::twoPi * 164.8f * t + (float) ch)));
            }

    for (int i = 0; i < 16; ++i)
        processNext(); // warm up: latency notices, smoothing, caches
}

bool Rig::loadPreset (const juce::String& name)
{
    auto* presets = processor->getPresetManager();
    if (presets == nullptr)
        return false;
    for (const auto& [key, preset] : presets->getLibrary())
        if (preset.name == name && preset.hasState())
        {
            // The function returns right after the load, so the loop does not step through the
            // library once the load has run.
            presets->loadPreset (preset);
            settle();
            return true;
        }
    return false;
}

int Rig::programOf (const juce::String& name)
{
    for (int i = 0; i < processor->getNumPrograms(); ++i)
        if (processor->getProgramName (i) == name)
            return i;
    return -1;
}

void Rig::loadNextInput() noexcept
{
    // The processor renders in place, so it gets a copy and the source stays intact for the next
    // lap.
    buffer.makeCopyOf (source[(size_t) next], true);
    next = (next + 1) % numSourceBlocks;
}

void Rig::processNext()
{
    loadNextInput();
    processor->processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

// n must be positive, since the total is divided by it. The input copy is part of the measured
// time.
double Rig::timeBlocks (int n)
{
    const auto start = processCpuSeconds();
    for (int i = 0; i < n; ++i)
        processNext();
    return (processCpuSeconds() - start) / n;
}

void Rig::setNodeOn (pdb::EffectBase& node, bool on)
{
    if (auto* p = node.getParameters().getParameter ("on_off"))
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

//==============================================================================
const juce::String& heaviestPreset()
{
    // The search runs on the first call only; later calls return the stored name.
    static const juce::String name = []
    {
        BenchEnvironment::get();
        if (const auto* named = std::getenv ("FM_BENCH_HEAVY_PRESET"))
            return juce::String (named);

        juce::StringArray names;
        {
            // The probe lives only in this scope. The names are copied out because its library
            // goes away with it.
            FuzzMarlinProcessor probe;
            if (auto* presets = probe.getPresetManager())
                for (const auto& [key, preset] : presets->getLibrary())
                    if (preset.hasState())
                        names.addIfNotAlreadyThere (preset.name);
        }

        // Two interleaved rounds, each preset's faster one counting, so a busy moment does not pick the preset.
        Rig rig ("Default", 0, 0);
        std::map<juce::String, double> fastest;
        for (int round = 0; round < 2; ++round)
            for (const auto& n : names)
                if (rig.loadPreset (n))
                {
                    // These ten blocks are run and their time dropped, so that the change of
                    // preset weighs less on the measurement.
                    rig.timeBlocks (10);
                    const auto t = rig.timeBlocks (60);
                    fastest[n] = fastest.count (n) != 0 ? juce::jmin (fastest[n], t) : t;
                }

        // Stays the answer when no preset could be timed.
        juce::String slowest = "Default";
        double slowestTime = 0.0;
        for (const auto& [n, t] : fastest)
            if (t > slowestTime)
            {
                slowestTime = t;
                slowest = n;
            }
        return slowest;
    }();
    return name;
}
} // namespace fmbench
