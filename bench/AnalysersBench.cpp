/*
 * Measures the cost of the audio analysis classes with Google Benchmark: the FFT analyser as a
 * whole and per pushed block, a bare forward transform, and the level measurer. Each benchmark
 * builds its object and noise input before the timed loop, so setup is not counted. The analyser
 * cases stop the analyser's thread after prepare and call processNextFrame from the loop, so
 * pushing and frame work share one thread.
 */
#include <benchmark/benchmark.h>

#include "chain/FftAnalyser.h"
#include "chain/FftImpl.h"
#include "chain/LevelMeasurer.h"

#include <cmath>
#include <vector>

namespace
{
juce::AudioBuffer<float> noiseBlock (int channels, int samples)
{
    // The fixed seed gives every run the same samples; the scaling below maps [0, 1) to [-1, 1).
    juce::Random rng (7);
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, rng.nextFloat() * 2.0f - 1.0f);
    return b;
}
} // namespace

// The analyser's whole cost for one second of stereo audio in 512-sample blocks: the audio thread's copies
// plus every frame's window, FFT, magnitudes, average and peak hold (run here without the thread).
// items/s is seconds of audio analysed per second of one core.
static void BM_AnalyserPerSecondOfAudio (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    constexpr int blockSize = 512;
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    cmn::FftAnalyser<float>::Client client (analyser.get());
    analyser->prepare (blockSize, rate);
    analyser->stopThread (1000);

    const auto block = noiseBlock (2, blockSize);
    // The cast drops the part block: 48000 / 512 = 93.75 gives 93 blocks, 96000 gives 187.
    const auto blocksPerSecond = (int) (rate / blockSize);
    int frames = 0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            analyser->pushSamples (block, 2);
            while (analyser->processNextFrame())
                ++frames;
        }
    }

    state.SetItemsProcessed (state.iterations());
    state.counters["fft_size"] = analyser->getFftSize();
    state.counters["frames_per_s_audio"] = (double) frames / (double) state.iterations();
}
BENCHMARK (BM_AnalyserPerSecondOfAudio)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

// What the audio thread pays per block.
static void BM_AnalyserPushBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    cmn::FftAnalyser<float>::Client client (analyser.get());
    analyser->prepare (blockSize, 48000.0);
    analyser->stopThread (1000);
    const auto block = noiseBlock (2, blockSize);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (analyser->pushSamples (block, 2));
        // Ends only with less than one FFT length waiting, so no backlog builds up from push to
        // push.
        while (analyser->getFifoFill() >= analyser->getFftSize())
            analyser->processNextFrame();
    }
    // Counts samples per channel: a stereo block of 64 adds 64, not 128.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_AnalyserPushBlock)->Arg (64)->Arg (512);

static void BM_FftForward (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    cmn::FftImpl fft;
    fft.prepare ((std::uint64_t) n);
    // forward gets bare pointers and no length, so the input must hold the n samples given to
    // prepare.
    const auto input = noiseBlock (1, n);

    for (auto _ : state)
    {
        fft.engine->forward (input.getReadPointer (0), fft.real.data(), fft.imag.data());
        benchmark::DoNotOptimize (fft.real.data());
    }
    state.SetItemsProcessed (state.iterations());
}
// 4096 is a power of two; 12000 = 2^5 * 3 * 5^3 is not.
BENCHMARK (BM_FftForward)->Arg (4096)->Arg (12000);

static void BM_LevelMeasurerBlock (benchmark::State& state)
{
    LevelMeasurer::Ptr measurer (new LevelMeasurer());
    // Both holders last through the loop and, declared after measurer, are destroyed before it.
    LevelMeasurer::ClientHolder a (measurer.get()), b (measurer.get());
    const auto block = noiseBlock (2, 512);

    for (auto _ : state)
        measurer->measureBlock (block, 512);
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_LevelMeasurerBlock);
