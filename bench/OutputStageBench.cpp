#include <benchmark/benchmark.h>

#include "chain/ChainIOStage.h"

#include <cmath>

namespace
{
/** The output stage alone, prepared as the chain prepares it, with one engine of the given order. */
struct OutputStage
{
    explicit OutputStage (int order)
    {
        stage.oversamplers.add (
            new pdb::ChannelOversampler (order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true));
        stage.oversamplers[0]->initProcessing (blockSize);
        stage.inputBuffer.setSize (2, blockSize);
        stage.dryBuffer.setSize (2, blockSize);
        stage.dryDelay.prepare ({48000.0, (juce::uint32) blockSize, 2});
        stage.outputGain.prepare (48000.0, pdb::ChainIOStage::outputGainRampSeconds);
        stage.prepared = true;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                stage.inputBuffer.setSample (ch, i, 0.25f * std::sin (0.01f * (float) i + (float) ch));
        stage.dryBuffer.makeCopyOf (stage.inputBuffer, true);
        juce::dsp::AudioBlock<float> block (stage.inputBuffer);
        stage.upsampledBlock = stage.oversamplers[0]->processSamplesUp (block);
        wet.setSize (2, (int) stage.upsampledBlock.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            wet.copyFrom (ch, 0, stage.upsampledBlock.getChannelPointer ((size_t) ch), wet.getNumSamples());
    }

    static constexpr int blockSize = 512;
    pdb::ChainIOStage stage;
    juce::AudioBuffer<float> wet;
    juce::AudioBuffer<float> host{2, blockSize};
};
} // namespace

// One stereo 512-sample block through the output stage: write-back, down-sampling (order 0 = "Off"
// to 4 = "16x"), dry delay, a dry/wet ramp and the output gain. items/s is host samples per second.
static void BM_OutputStageBlock (benchmark::State& state)
{
    OutputStage s ((int) state.range (0));
    bool toggle = false;

    for (auto _ : state)
    {
        // Alternate the dry/wet target so that every block ramps: the stage's worst case.
        s.stage.dryWetTarget = (toggle = !toggle) ? 0.25f : 0.75f;
        s.stage.processOutputWithLevel (s.wet, s.host, 0.9f, 0.0f);
        benchmark::DoNotOptimize (s.host.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * OutputStage::blockSize);
}
BENCHMARK (BM_OutputStageBlock)->DenseRange (0, 4);
