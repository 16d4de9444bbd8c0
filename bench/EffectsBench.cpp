/*
 * Times the fuzz and diode stages one node type at a time. Each benchmark function only chooses
 * the node, the settings that differ from its defaults, a control to move, if any, and the channel
 * count. The local runNode then fills one block with the test signal and passes everything on to
 * fmbench::runNode. The signal is made before that call, so its cost stays out of the measured
 * loop.
 */
#include <benchmark/benchmark.h>

#include "NodeBench.h"

#include "effects/DiodeDrive.h"
#include "effects/FuzzClipper.h"
#include "effects/FuzzDrive.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <initializer_list>
#include <utility>

// Each benchmark runs a node on stereo blocks of 512 samples at 48 kHz with a guitar-like signal (a decaying
// mix of partials plus a little noise, peaks around 0.5); "ns_per_stereo_sample" is the time per sample frame
// (both channels). "Heaviest" is four stages with "high_q"; "Gliding" moves a control every block, so the
// per-sample ramp paths run all the time.
namespace
{
using fmbench::sampleRate;

// The partials add up to at most 0.3 + 0.15 + 0.05 = 0.5 and the noise to 0.005, so no sample goes
// beyond about 0.505 either way.
void fillGuitarLike (juce::AudioBuffer<float>& buffer)
{
    // The fixed seed gives every run the same noise, so results can be compared between runs.
    juce::Random random (1);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (float) i / (float) sampleRate;
            // The channel number is added as a phase in radians, so the second channel's 220 Hz
            // partial is shifted by 1 and the channels differ.
            auto x = 0.3f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t) +
                     0.15f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * t + (float) ch) +
                     0.05f * std::sin (juce::MathConstants<float>::twoPi * 1320.0f * t);
            x += 0.01f * (random.nextFloat() - 0.5f);
            buffer.setSample (ch, i, x);
        }
}

template <typename Node>
void runNode (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings,
              const char* glidingParameter = nullptr, int numChannels = 2)
{
    juce::AudioBuffer<float> input (numChannels, fmbench::blockSize);
    fillGuitarLike (input);
    // The qualified name is needed: this template has the same name as the harness.
    fmbench::runNode<Node> (state, input, settings, glidingParameter);
}
} // namespace

static void BM_FuzzDrive_Defaults (benchmark::State& state)
{
    runNode<pdb::FuzzDrive> (state, {});
}
BENCHMARK (BM_FuzzDrive_Defaults)->UseRealTime();

static void BM_FuzzDrive_Heaviest (benchmark::State& state)
{
    // The value counts from zero: 3 means four stages.
    runNode<pdb::FuzzDrive> (state, {{"n_stages", 3.0f}, {"high_q", 1.0f}});
}
BENCHMARK (BM_FuzzDrive_Heaviest)->UseRealTime();

static void BM_FuzzDrive_HeaviestGliding (benchmark::State& state)
{
    runNode<pdb::FuzzDrive> (state, {{"n_stages", 3.0f}, {"high_q", 1.0f}}, "smoothing");
}
BENCHMARK (BM_FuzzDrive_HeaviestGliding)->UseRealTime();

static void BM_FuzzDrive_HarmonicsGliding (benchmark::State& state)
{
    runNode<pdb::FuzzDrive> (state, {}, "harmonics");
}
BENCHMARK (BM_FuzzDrive_HarmonicsGliding)->UseRealTime();

static void BM_FuzzClipper_Defaults (benchmark::State& state)
{
    runNode<pdb::FuzzClipper> (state, {});
}
BENCHMARK (BM_FuzzClipper_Defaults)->UseRealTime();

static void BM_FuzzClipper_HighQ (benchmark::State& state)
{
    runNode<pdb::FuzzClipper> (state, {{"high_q", 1.0f}});
}
BENCHMARK (BM_FuzzClipper_HighQ)->UseRealTime();

static void BM_FuzzClipper_HighQGliding (benchmark::State& state)
{
    runNode<pdb::FuzzClipper> (state, {{"high_q", 1.0f}}, "clip1");
}
BENCHMARK (BM_FuzzClipper_HighQGliding)->UseRealTime();

static void BM_DiodeDrive_Defaults (benchmark::State& state)
{
    runNode<pdb::DiodeDrive> (state, {});
}
BENCHMARK (BM_DiodeDrive_Defaults)->UseRealTime();

static void BM_DiodeDrive_GainGliding (benchmark::State& state)
{
    runNode<pdb::DiodeDrive> (state, {}, "gain");
}
BENCHMARK (BM_DiodeDrive_GainGliding)->UseRealTime();

static void BM_DiodeDrive_Mono (benchmark::State& state)
{
    // The null has to be written out to reach the channel count behind it.
    runNode<pdb::DiodeDrive> (state, {}, nullptr, 1);
}
BENCHMARK (BM_DiodeDrive_Mono)->UseRealTime();
