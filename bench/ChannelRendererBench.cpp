#include <benchmark/benchmark.h>

#include "effects/ChannelRenderer.h"

#include <cmath>

namespace
{
/** A light per-channel stage, so the pool's own cost (waking workers, handing out items) shows. */
struct LightStage : cmn::IChannelRenderer<float>
{
    explicit LightStage (int channels)
        : numChannels (channels)
    {
    }

    int getNumChannels() const override { return numChannels; }

    void renderChannel (int, const float* input, float* output, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = std::tanh (input[i] * 1.5f);
    }

    int numChannels;
};

// One render call of N channels of 512 samples, timed as CPU time of the whole process: what every waiting
// worker costs the machine, not only the caller's wall time.
void BM_ChannelRendererRender (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    // Always through the pool: this measures the hand-off itself, which short blocks otherwise skip.
    cmn::ChannelRenderer<float>::setHandOff (cmn::ChannelRenderer<float>::HandOff::always);
    LightStage stage (channels);
    cmn::ChannelRenderer<float> renderer (stage);
    juce::AudioBuffer<float> buffer (channels, 512);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.3f * std::sin (0.01f * (float) i));

    for (auto _ : state)
    {
        renderer.render (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["pool_threads"] = (double) cmn::ChannelRenderer<float>::getNumPoolThreads();
    cmn::ChannelRenderer<float>::setHandOff (cmn::ChannelRenderer<float>::HandOff::whenItPays);
}
} // namespace

BENCHMARK (BM_ChannelRendererRender)
    ->Arg (1)
    ->Arg (2)
    ->Arg (8)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
