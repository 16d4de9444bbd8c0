#include <gtest/gtest.h>

#include "chain/ChainIOStage.h"
#include "core/Parameters.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
const float unityFader = std::exp (-0.3f); // 0 dB on the fader law 20 ln(v) + 6

float inputAt (int n, int ch)
{
    return 0.5f * std::sin (0.013f * (float) n + (float) ch);
}

/** A stage prepared as the chain's preparation does, with one engine of the given order. */
struct StageFixture
{
    explicit StageFixture (int order, bool linearPhase = false)
    {
        const auto type = linearPhase ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                      : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
        stage.oversamplers.add (new pdb::ChannelOversampler (order, type, true));
        stage.oversamplers[0]->initProcessing (blockSize);
        stage.oversamplerIndex = 0;
        stage.inputBuffer.setSize (2, blockSize);
        stage.dryBuffer.setSize (2, blockSize);
        stage.dryDelay.prepare ({sampleRate, (juce::uint32) blockSize, 2});
        stage.outputGain.prepare (sampleRate, pdb::ChainIOStage::outputGainRampSeconds);
        stage.outputGain.snapToTarget();
        stage.prepared = true;
    }

    /** One block as block processing does it around the graph: fill the input, copy the dry path,
        up-sample, let `graph` work on a copy with `wetChannels` channels, then run the output stage. */
    void runBlock (juce::AudioBuffer<float>& host, float fader, int wetChannels = 2,
                   const std::function<void (juce::AudioBuffer<float>&)>& graph = {})
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                stage.inputBuffer.setSample (ch, i, inputAt (blockStart + i, ch));
        blockStart += blockSize;

        stage.dryBuffer.makeCopyOf (stage.inputBuffer, true);
        // As the chain does: only the graph's channels are up-sampled.
        juce::dsp::AudioBlock<float> in (stage.inputBuffer.getArrayOfWritePointers(), (size_t) wetChannels,
                                         (size_t) blockSize);
        stage.upsampledBlock = stage.getCurrentOversampler()->processSamplesUp (in);

        const auto n = (int) stage.upsampledBlock.getNumSamples();
        wet.setSize (wetChannels, n, false, false, true);
        for (int ch = 0; ch < wetChannels; ++ch)
            wet.copyFrom (ch, 0, stage.upsampledBlock.getChannelPointer ((size_t) ch), n);
        if (graph)
            graph (wet);

        if (readParameter)
            stage.processOutput (wet, host, offsetDb);
        else
            stage.processOutputWithLevel (wet, host, fader, offsetDb);
    }

    bool readParameter = false; // read "out_level" from the bound parameter instead of `fader`
    float offsetDb = 0.0f;

    pdb::ChainIOStage stage;
    juce::AudioBuffer<float> wet;
    int blockStart = 0;
};
} // namespace

TEST (ChainIOStage, OutputLevelFollowsTheFaderLawWithOffset)
{
    struct Case
    {
        float fader, offsetDb, expectedDb;
    };
    for (auto c : {Case{1.0f, 0.0f, 6.0f}, Case{unityFader, 0.0f, 0.0f}, Case{0.0f, 0.0f, -96.0f},
                   Case{-0.5f, 0.0f, -96.0f}, Case{1.0f, -3.0f, 3.0f}})
    {
        SCOPED_TRACE (c.fader);
        const auto gain = pdb::ChainIOStage::levelToGain (c.fader, c.offsetDb);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain, -200.0f), c.expectedDb, 1.0e-3);
    }
    EXPECT_NEAR (pdb::ChainIOStage::levelToGain (1.0f, 0.0f), 1.9953f, 1.0e-4);
    // -96 dB is quiet, not silent; -100 dB and below is silence.
    EXPECT_GT (pdb::ChainIOStage::levelToGain (0.0f, 0.0f), 0.0f);
    EXPECT_EQ (pdb::ChainIOStage::levelToGain (0.0f, -4.0f), 0.0f);
}

TEST (ChainIOStage, FullyWetGivesTheGraphResultOnlyAtTheOutputLevel)
{
    StageFixture f (0);
    f.stage.dryWetTarget = f.stage.dryWetCurrent = 1.0f;
    juce::AudioBuffer<float> host (2, blockSize);

    // The graph negates; with a fader at 1 (+6 dB) the ramp needs 0.1 s to get there.
    for (int b = 0; b < 30; ++b)
        f.runBlock (host, 1.0f, 2, [] (auto& w) { w.applyGain (-1.0f); });

    const int start = f.blockStart - blockSize;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (host.getSample (ch, i), -1.99526f * inputAt (start + i, ch), 1.0e-5);
}

TEST (ChainIOStage, FullyDryGivesTheInputDelayedByTheEngineLatency)
{
    for (int order : {0, 1, 2, 4})
    {
        SCOPED_TRACE (order);
        StageFixture f (order);
        f.stage.dryWetTarget = f.stage.dryWetCurrent = 0.0f;
        f.stage.outputGain.setTargetLinear (1.0f);
        const auto latency = f.stage.getCurrentLatencySamples();
        EXPECT_EQ ((float) latency, f.stage.oversamplers[0]->getLatencyInSamples()); // a whole number
        if (order == 0)
            EXPECT_EQ (latency, 0);
        else
            EXPECT_GT (latency, 0);

        juce::AudioBuffer<float> host (2, blockSize);
        for (int b = 0; b < 4; ++b)
        {
            f.runBlock (host, unityFader, 2, [] (auto& w) { w.clear(); });
            const int start = f.blockStart - blockSize;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const int n = start + i - latency;
                    ASSERT_NEAR (host.getSample (ch, i), n >= 0 ? inputAt (n, ch) : 0.0f, 1.0e-6) << b << " " << i;
                }
        }
    }
}

TEST (ChainIOStage, DryWetChangeRampsLinearlyOverOneBlock)
{
    StageFixture f (0);
    f.stage.dryWetTarget = f.stage.dryWetCurrent = 1.0f;
    juce::AudioBuffer<float> host (2, blockSize);
    const auto wetGain = 0.25f;
    const auto graph = [wetGain] (auto& w) { w.applyGain (wetGain); };
    f.runBlock (host, unityFader, 2, graph);

    f.stage.dryWetTarget = 0.0f;
    f.runBlock (host, unityFader, 2, graph);
    const int start = f.blockStart - blockSize;
    for (int i = 0; i < blockSize; ++i)
    {
        const auto g = 1.0f - (float) i / (float) blockSize;
        const auto x = inputAt (start + i, 0);
        ASSERT_NEAR (host.getSample (0, i), x * wetGain * g + x * (1.0f - g), 1.0e-6) << i;
    }
    EXPECT_EQ (f.stage.dryWetCurrent, 0.0f);

    // The next block is dry only.
    f.runBlock (host, unityFader, 2, graph);
    EXPECT_NEAR (host.getSample (0, 10), inputAt (f.blockStart - blockSize + 10, 0), 1.0e-6);
}

TEST (ChainIOStage, HalfMixOfAUnityGraphKeepsTheLevelWithOversampling)
{
    // Linear-phase engine: the wet path is the input delayed by the latency, so dry and wet add up
    // in phase only when the dry path is delayed by the same amount.
    StageFixture f (2, true);
    f.stage.dryWetTarget = f.stage.dryWetCurrent = 0.5f;
    const auto latency = f.stage.getCurrentLatencySamples();
    juce::AudioBuffer<float> host (2, blockSize);
    for (int b = 0; b < 8; ++b)
        f.runBlock (host, unityFader);

    const int start = f.blockStart - blockSize;
    for (int i = 0; i < blockSize; i += 7)
        ASSERT_NEAR (host.getSample (1, i), inputAt (start + i - latency, 1), 2.0e-3) << i;
}

TEST (ChainIOStage, MonoProcessingFillsEveryHostChannel)
{
    StageFixture f (1);
    f.stage.dryWetTarget = f.stage.dryWetCurrent = 1.0f;
    juce::AudioBuffer<float> host (4, blockSize);
    for (int b = 0; b < 3; ++b)
        f.runBlock (host, unityFader, 1);

    // The one wet channel, down-sampled once, fed every host channel.
    for (int ch = 1; ch < 4; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (host.getSample (ch, i), host.getSample (0, i));
    EXPECT_GT (host.getMagnitude (0, 0, blockSize), 0.1f);
}

TEST (ChainIOStage, AShortWetBufferLeavesTheRestOfTheUpsampledBlock)
{
    StageFixture f (0);
    f.stage.dryWetTarget = f.stage.dryWetCurrent = 1.0f;
    juce::AudioBuffer<float> host (2, blockSize);

    // A wet buffer shorter than the block writes back only its own length.
    f.runBlock (host, unityFader, 2,
                [] (auto& w)
                {
                    w.setSize (2, 16, true, false, true);
                    w.clear();
                });
    EXPECT_EQ (host.getSample (0, 3), 0.0f);
    EXPECT_NEAR (host.getSample (0, 100), inputAt (f.blockStart - blockSize + 100, 0), 1.0e-6);
}

TEST (ChainIOStage, ProcessOutputReadsTheBoundOutLevelAndAddsTheOffset)
{
    StageFixture f (0);
    f.stage.dryWetTarget = f.stage.dryWetCurrent = 0.0f;
    krm::VolumeFaderParameter outLevel ({"out_level", 100}, "Out Gain", 1.0f); // +6 dB
    f.stage.outLevelParameter = &outLevel;

    f.readParameter = true;
    f.offsetDb = -6.0f;

    juce::AudioBuffer<float> host (2, blockSize);
    for (int b = 0; b < 30; ++b)
        f.runBlock (host, 0.0f);
    EXPECT_NEAR (f.stage.outputGain.getCurrentLinear(), 1.0f, 1.0e-3); // +6 dB - 6 dB
    EXPECT_NEAR (host.getSample (0, 50), inputAt (f.blockStart - blockSize + 50, 0), 1.0e-3);
}
