#pragma once

#include "plugin/FuzzMarlinProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace fmbench
{
constexpr double rigSampleRate = 48000.0;
constexpr int rigBlockSize = 512;

/** CPU seconds of the whole process (the render pool's workers included). */
double processCpuSeconds();

/** Message manager and a throw-away settings folder, once per process: the processor reads and writes its
    settings under $XDG_CONFIG_HOME, which must not be the user's own. Never destroyed: shutting JUCE down from a
    static destructor would race the other statics' teardown; only the folder is removed at exit. */
struct BenchEnvironment
{
    BenchEnvironment();
    static BenchEnvironment& get();

    std::string configDir;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

/** Sets a parameter of the processor by id, as a host does (listeners are told). */
void setParam (juce::AudioProcessor& p, const juce::String& id, float normalised);

/** Runs the message loop for a few milliseconds. */
void settle();

/** A processor with a factory preset, prepared for one oversampling setting, and a guitar-like input.
    inMode < 0 keeps the preset's input mode ("Mono" in every factory preset); 0 is "Stereo". */
struct Rig
{
    Rig (const juce::String& presetName, int factorIndex, int mode, int blockLength = rigBlockSize, int inMode = -1);

    bool loadPreset (const juce::String& name);

    /** The host's program number of a factory preset, -1 when there is none. */
    int programOf (const juce::String& name);

    /** Puts the next block of the input into `buffer`. */
    void loadNextInput() noexcept;

    void processNext();

    /** Process CPU seconds per block over n blocks. */
    double timeBlocks (int n);

    void setNodeOn (pdb::EffectBase& node, bool on);

    int blockSamples;
    int numSourceBlocks;
    std::unique_ptr<FuzzMarlinProcessor> processor;
    bool loaded = false;
    std::vector<juce::AudioBuffer<float>> source;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int next = 0;
};

/** The factory preset that takes longest without oversampling, found once by timing every one, or the one named
    by FM_BENCH_HEAVY_PRESET (so that two builds compare on the same preset). */
const juce::String& heaviestPreset();
} // namespace fmbench
