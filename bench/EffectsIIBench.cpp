/*
 * Times the tone, filter and gate stages, each at its default settings, and some again with one
 * control moving or with a single channel. The benchmark functions pass a parameter ID, or null
 * for a still control, to the local runNode, which makes a block of noise and calls the shared
 * harness. The last benchmark goes round the node and the harness and drives the Baxandall circuit
 * sample by sample, which separates the circuit's own cost from the node's.
 */
#include <benchmark/benchmark.h>

#include "NodeBench.h"

#include "effects/Baxandall.h"
#include "effects/FuzzToneStack.h"
#include "effects/NoiseGate.h"
#include "effects/StateVariableFilter.h"
#include "effects/TrebleBooster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// Each benchmark runs a node on stereo blocks of 512 samples at 48 kHz; the "ns_per_stereo_sample" counter is
// the time per sample frame (both channels; "Mono" variants run one channel). The "Gliding" variants move a control
// every block, which makes the stages redesign their filters (or recompute the Baxandall bridge) every sample.
namespace
{
using fmbench::blockSize;
using fmbench::sampleRate;

// Uniform noise from -0.25 up to 0.25. The caller's generator runs on from one channel to the
// next, so the channels get different samples.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
}

// The empty settings list leaves the node's parameters at their defaults. The gliding parameter
// has no default here, so each benchmark states whether a control moves.
template <typename Node>
void runNode (benchmark::State& state, const char* glidingParameter, int numChannels = 2)
{
    juce::Random random (1);
    juce::AudioBuffer<float> input (numChannels, fmbench::blockSize);
    fillNoise (input, random);
    fmbench::runNode<Node> (state, input, {}, glidingParameter, 0.2f, 0.8f);
}
} // namespace

static void BM_FuzzToneStack (benchmark::State& state)
{
    runNode<pdb::FuzzToneStack> (state, nullptr);
}
static void BM_FuzzToneStackGliding (benchmark::State& state)
{
    runNode<pdb::FuzzToneStack> (state, "tone");
}
static void BM_TrebleBooster (benchmark::State& state)
{
    runNode<pdb::TrebleBooster> (state, nullptr);
}
static void BM_TrebleBoosterGliding (benchmark::State& state)
{
    runNode<pdb::TrebleBooster> (state, "boost");
}
static void BM_Gate (benchmark::State& state)
{
    runNode<pdb::Gate> (state, nullptr);
}
static void BM_StateVariableFilter (benchmark::State& state)
{
    runNode<pdb::StateVariableFilter> (state, nullptr);
}
static void BM_StateVariableFilterGliding (benchmark::State& state)
{
    runNode<pdb::StateVariableFilter> (state, "freq");
}
static void BM_StateVariableFilterMono (benchmark::State& state)
{
    runNode<pdb::StateVariableFilter> (state, nullptr, 1);
}
static void BM_BaxandallEQ (benchmark::State& state)
{
    runNode<pdb::BaxandallEQ> (state, nullptr);
}
static void BM_BaxandallEQGliding (benchmark::State& state)
{
    runNode<pdb::BaxandallEQ> (state, "treble");
}
static void BM_BaxandallEQMono (benchmark::State& state)
{
    runNode<pdb::BaxandallEQ> (state, nullptr, 1);
}
static void BM_BaxandallEQMonoGliding (benchmark::State& state)
{
    runNode<pdb::BaxandallEQ> (state, "treble", 1);
}

static void BM_BaxandallCircuitOneChannel (benchmark::State& state)
{
    // The loop below works in place, so each iteration filters the output of the one before.
    // Should the values become tiny, flushing denormals keeps them from slowing the arithmetic and
    // distorting the time.
    juce::ScopedNoDenormals noDenormals;
    pdb::BaxandallWDF circuit;
    circuit.prepare ((float) sampleRate);
    circuit.setPotPositions (0.9f, 0.5f);
    juce::Random random (1);
    std::vector<float> samples (blockSize);
    for (auto& x : samples)
        x = 0.5f * (random.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        for (auto& x : samples)
            x = circuit.processSample (x);
        // Nothing else reads the samples, so without this the compiler could drop the work as
        // unused.
        benchmark::DoNotOptimize (samples.data());
    }
    // The rate is samples per second and the inversion turns it into seconds per sample, which the
    // console prints with an SI prefix. For example, 1000 iterations of 512 samples in 5.12 ms are
    // 1e8 samples per second, shown as 10n.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Wall-clock time: the stereo stages render their second channel on the pool's threads.
BENCHMARK (BM_FuzzToneStack)->UseRealTime();
BENCHMARK (BM_FuzzToneStackGliding)->UseRealTime();
BENCHMARK (BM_TrebleBooster)->UseRealTime();
BENCHMARK (BM_TrebleBoosterGliding)->UseRealTime();
BENCHMARK (BM_Gate)->UseRealTime();
BENCHMARK (BM_StateVariableFilter)->UseRealTime();
BENCHMARK (BM_StateVariableFilterGliding)->UseRealTime();
// Mono uses wall-clock time too, so that its figures compare directly with the stereo ones.
BENCHMARK (BM_StateVariableFilterMono)->UseRealTime();
BENCHMARK (BM_BaxandallEQ)->UseRealTime();
BENCHMARK (BM_BaxandallEQGliding)->UseRealTime();
BENCHMARK (BM_BaxandallEQMono)->UseRealTime();
BENCHMARK (BM_BaxandallEQMonoGliding)->UseRealTime();
// The circuit is called directly on the benchmark's own thread, so the default CPU time covers all
// of its work.
BENCHMARK (BM_BaxandallCircuitOneChannel);
