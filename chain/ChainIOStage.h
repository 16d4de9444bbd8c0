#pragma once

#include "chain/ChannelOversampler.h"
#include "chain/DelayLine.h"
#include "chain/RampedGain.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "core/DeferredAction.h"

#include <atomic>
#include <functional>

namespace krm
{
class BoolParameter;
class FloatParameter;
} // namespace krm

namespace juce
{
class AudioProcessor;
class AudioParameterChoice;
class AudioParameterBool;
} // namespace juce

namespace pdb
{
/** The signal path around the effect graph: oversampling, the dry path, dry/wet and output gain.
    The chain owns one; block processing and preparation fill its buffers and engines, and the
    output stage (processOutput) turns the graph's result into the host's output.

    Everything here runs on the audio thread inside the chain lock, except preparation.
*/
class ChainIOStage
{
public:
    using DryDelay = krm::DelayLine<float, krm::DelayLineInterpolationTypes::None, float>;

    static constexpr int maxDryDelaySamples = 1024;
    static constexpr double outputGainRampSeconds = 0.1;

    ChainIOStage() = default;

    /** The output stage with "out_level" read once through its modulated value (0 dB while no
        parameter is bound). Audio thread, chain lock held. */
    void processOutput (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& host, float offsetDb) noexcept;

    /** The output stage: down-samples the graph's result, mixes it with the latency-aligned dry
        signal, applies the "out_level" fader value plus offsetDb and writes every host channel j
        from processed channel (j mod wet channels). A block up-sampled as one channel is down-sampled
        once and copied to the second channel. */
    void processOutputWithLevel (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& host, float outLevelValue,
                                 float offsetDb) noexcept;

    /** Fader position -> linear gain: 20 ln(v) + 6 dB (-96 dB for v <= 0) plus the offset;
        silence at -100 dB or below. */
    static float levelToGain (float faderValue, float offsetDb) noexcept;

    /** The current engine, or null when none is built yet. */
    ChannelOversampler* getCurrentOversampler() const noexcept;

    /** The current engine's factor when prepared, else 1. */
    int getOversamplingFactor() const noexcept;

    /** The current engine's latency in whole samples (0 without an engine). */
    int getCurrentLatencySamples() const noexcept;

    /** The latency of table entry `index` in whole samples (0 without such an engine). */
    int getLatencySamples (int index) const noexcept;

    /** Tells the processor the latency of the current engine: at once on the message thread; from the audio thread
        through the deferred action's own producer (no lock, no allocation), at most one report queued at a time,
        which reads the engine when it runs. */
    void requestLatencyReport() noexcept;

    /** The dry delay that lines up with a latency: truncated, negative gives 0, at most 1024. */
    static int dryDelayForLatency (float latencyInSamples) noexcept;

    //==============================================================================
    bool prepared = false;

    // Oversampler table: entry (mode * numFactorChoices + factor); preparation builds it.
    juce::OwnedArray<ChannelOversampler> oversamplers;
    int numFactorChoices = 0;
    // Written on the audio thread, inside the chain lock; read there and by a chain edit preparing a new effect.
    std::atomic<int> oversamplerIndex{0};
    int previousOversamplerIndex = 0;

    krm::BoolParameter* bypassParameter = nullptr;
    krm::FloatParameter* outLevelParameter = nullptr;
    krm::FloatParameter* dryWetParameter = nullptr;

    // The rest of the plug-in-wide parameters the block step reads (null in a bare chain).
    std::atomic<float>* inModeValue = nullptr;
    krm::FloatParameter* inLevelParameter = nullptr;
    juce::AudioParameterChoice* osFactorParameter = nullptr;
    juce::AudioParameterChoice* osModeParameter = nullptr;
    juce::AudioParameterBool* osRenderSameParameter = nullptr;
    juce::AudioParameterChoice* osRenderFactorParameter = nullptr;
    juce::AudioParameterChoice* osRenderModeParameter = nullptr;

    /** The owning processor, for its non-realtime flag. */
    juce::AudioProcessor* owner = nullptr;
    bool integerLatency = true;

    /** Tells the processor (and so the host) a new latency in samples. Message thread. */
    std::function<void (int)> latencyCallback;

    /** Latency reports requested on the audio thread run here, on the message thread. */
    krm::DeferredAction deferredAction{256};
    std::atomic<bool> latencyReportQueued{false};

    krm::RampedGain inputGain;

    // Where the current engine up-sampled this block (the graph's channels only: one channel of a one-channel
    // graph); the output stage writes the graph's result back.
    juce::dsp::AudioBlock<float> upsampledBlock;

    juce::AudioBuffer<float> inputBuffer; // routed and gained input; reused as the mix buffer
    juce::AudioBuffer<float> dryBuffer;   // copy of the routed and gained input, before up-sampling
    DryDelay dryDelay{maxDryDelaySamples};

    float dryWetTarget = 1.0f;
    float dryWetCurrent = 1.0f;

    krm::RampedGain outputGain;
    std::atomic<float> outputOffset{0.0f}; // dB, the product's offset added to "out_level"

private:
    void mixDryWet (int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE (ChainIOStage)
};
} // namespace pdb
