/*
 * Turns the effect graph's result into host output and reports the latency and factor of the
 * selected oversampling engine. The output path has a fixed order: graph result into the
 * up-sampled block, down to the host rate in inputBuffer, dry delay, dry/wet mix, gain, then the
 * host channels. It expects inputBuffer, dryBuffer and upsampledBlock to hold the current block
 * already. The current engine is looked up through oversamplerIndex, which a latency report reads
 * only when it runs.
 */
#include "chain/ChainIOStage.h"

#include "core/Parameters.h"

#include <cmath>

namespace pdb
{
float ChainIOStage::levelToGain (float faderValue, float offsetDb) noexcept
{
    return krm::ParamUtils::volumeFaderToGain (faderValue, offsetDb);
}

ChannelOversampler* ChainIOStage::getCurrentOversampler() const noexcept
{
    // Loads the atomic index once, so the range check and the lookup use the same value even if
    // another thread changes it in between.
    const auto index = oversamplerIndex.load();
    return juce::isPositiveAndBelow (index, oversamplers.size()) ? oversamplers.getUnchecked (index) : nullptr;
}

int ChainIOStage::getOversamplingFactor() const noexcept
{
    if (!prepared)
        return 1;

    if (auto* os = getCurrentOversampler())
        return (int) os->getOversamplingFactor();

    return 1;
}

int ChainIOStage::getCurrentLatencySamples() const noexcept
{
    if (auto* os = getCurrentOversampler())
        return (int) os->getLatencyInSamples();

    return 0;
}

int ChainIOStage::getLatencySamples (int index) const noexcept
{
    if (juce::isPositiveAndBelow (index, oversamplers.size()))
        return (int) oversamplers.getUnchecked (index)->getLatencyInSamples();

    return 0;
}

void ChainIOStage::requestLatencyReport() noexcept
{
    const auto report = [this]
    {
        if (latencyCallback)
            latencyCallback (getLatencySamples (oversamplerIndex.load()));
    };

    if (krm::isMessageThread())
    {
        report();
        return;
    }

    // A report that is already waiting will read the newest index when it runs, so a second one
    // would add nothing.
    if (latencyReportQueued.exchange (true))
        return;

    // If the queue refuses the report, the flag is cleared again; left set, it would block later
    // requests from the audio thread.
    if (!deferredAction.enqueueFromAudioThread (
            [this, report]
            {
                // The flag drops before the index is read, so an engine change arriving during the
                // report can queue a new one. In the opposite order that change could go
                // unreported.
                latencyReportQueued = false;
                report();
            }))
        latencyReportQueued = false;
}

int ChainIOStage::dryDelayForLatency (float latencyInSamples) noexcept
{
    // Converting NaN or infinity to int is undefined, so these give no delay.
    if (!std::isfinite (latencyInSamples))
        return 0;

    // The cast drops the fraction: 55.9 becomes 55, -3.2 becomes -3 and then 0, and 3000 is held
    // at 1024.
    const auto whole = (int) latencyInSamples;
    return juce::jlimit (0, maxDryDelaySamples, whole);
}

void ChainIOStage::processOutput (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& host,
                                  float offsetDb) noexcept
{
    const auto level = outLevelParameter != nullptr ? outLevelParameter->getModulatedValue()
                                                    : krm::ParamUtils::volumeFaderUnityPosition;
    processOutputWithLevel (wet, host, level, offsetDb);
}

void ChainIOStage::processOutputWithLevel (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& host,
                                           float outLevelValue, float offsetDb) noexcept
{
    const int wetChannels = wet.getNumChannels();
    const int numSamples = inputBuffer.getNumSamples();
    auto* oversampler = getCurrentOversampler();

    // 1. The graph's result goes back into the block the engine up-sampled.
    if (upsampledBlock.getNumChannels() > 0 && wetChannels > 0)
    {
        const auto count = (int) juce::jmin ((size_t) wet.getNumSamples(), upsampledBlock.getNumSamples());
        for (size_t ch = 0; ch < juce::jmin ((size_t) 2, upsampledBlock.getNumChannels()); ++ch)
        {
            const auto* src = wet.getReadPointer (ch < (size_t) wetChannels ? (int) ch : 0);
            auto* dst = upsampledBlock.getChannelPointer (ch);
            // If the graph's buffer shares memory with the up-sampled block, the samples are
            // already in place.
            if (src != dst)
                juce::FloatVectorOperations::copy (dst, src, count);
        }
    }

    // 2. Back to the host rate, into the input buffer (which now serves as the mix buffer). A one-channel
    //    graph's result is down-sampled once; the second channel is its copy.
    const auto oneChannelGraph = upsampledBlock.getNumChannels() == 1;
    if (oversampler != nullptr && inputBuffer.getNumChannels() >= 2)
    {
        juce::dsp::AudioBlock<float> mixBlock (inputBuffer.getArrayOfWritePointers(), oneChannelGraph ? 1 : 2,
                                               (size_t) numSamples);
        oversampler->processSamplesDown (mixBlock);
    }
    if (oneChannelGraph && inputBuffer.getNumChannels() >= 2)
        inputBuffer.copyFrom (1, 0, inputBuffer, 0, 0, numSamples);

    // 3. Delay the dry copy by the engine's latency so that dry and wet line up.
    const auto latency = oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
    dryDelay.setDelay ((float) dryDelayForLatency (latency));
    if (dryBuffer.getNumChannels() > 0 && dryBuffer.getNumSamples() > 0)
    {
        juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
        dryDelay.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
    }

    // 4. Dry/wet.
    mixDryWet (numSamples);

    // 5./6. Output level, ramped.
    outputGain.setTargetLinear (levelToGain (outLevelValue, offsetDb));
    outputGain.process (inputBuffer, inputBuffer.getNumChannels(), numSamples);

    // 7. Every host channel takes processed channel (j mod c).
    const int hostSamples = host.getNumSamples();
    // An empty host buffer returns only here, after the dry delay and the output gain have
    // processed the block.
    if (hostSamples <= 0)
        return;

    // At least 1, so the modulo below never divides by zero. With 2 source channels, host channels
    // 0 to 3 take 0, 1, 0, 1.
    const int sourceChannels = juce::jlimit (1, juce::jmax (1, inputBuffer.getNumChannels()), wetChannels);
    const int count = juce::jmin (hostSamples, inputBuffer.getNumSamples());

    for (int j = 0; j < host.getNumChannels(); ++j)
    {
        if (inputBuffer.getNumChannels() > 0 && !inputBuffer.hasBeenCleared())
        {
            host.copyFrom (j, 0, inputBuffer, j % sourceChannels, 0, count);
            if (count < hostSamples)
                host.clear (j, count, hostSamples - count);
        }
        else if (!host.hasBeenCleared())
        {
            host.clear (j, 0, hostSamples);
        }
    }
}

void ChainIOStage::mixDryWet (int numSamples) noexcept
{
    const auto w = dryWetTarget;
    const auto w0 = dryWetCurrent;
    const int channels = juce::jmin (inputBuffer.getNumChannels(), dryBuffer.getNumChannels());
    numSamples = juce::jmin (numSamples, inputBuffer.getNumSamples(), dryBuffer.getNumSamples());

    if (channels <= 0 || numSamples <= 0)
    {
        // With nothing to ramp over, the value jumps to the target and the next block starts
        // there.
        dryWetCurrent = w;
        return;
    }

    if (w != w0)
    {
        // wet * g + dry * (1 - g), g running linearly from w0 towards w over the block.
        const auto step = (w - w0) / (float) numSamples;
        // From 0 to 1 over 4 samples, step is 0.25 and g takes 0, 0.25, 0.5 and 0.75; the next
        // block is the first to use the target itself.
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* mix = inputBuffer.getWritePointer (ch);
            const auto* dry = dryBuffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto g = w0 + step * (float) i;
                mix[i] = mix[i] * g + dry[i] * (1.0f - g);
            }
        }
        // Stored as the exact target, not as a sum of steps, so the comparison above finds no
        // leftover difference in the next block.
        dryWetCurrent = w;
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* mix = inputBuffer.getWritePointer (ch);
        // Scales the wet signal first, then adds the dry share: with w = 0.25, wet 0.8 and dry 0.4
        // give 0.2 + 0.3 = 0.5.
        juce::FloatVectorOperations::multiply (mix, w, numSamples);
        juce::FloatVectorOperations::addWithMultiply (mix, dryBuffer.getReadPointer (ch), 1.0f - w, numSamples);
    }
}
} // namespace pdb
