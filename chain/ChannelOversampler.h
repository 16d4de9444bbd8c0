#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace pdb
{
/** Oversampling for one or two channels with one JUCE engine per channel, so that a graph that runs one
    channel is up- and down-sampled once instead of twice.

    JUCE's engines filter each channel on its own, with state of its own, so the engine of channel c gives
    exactly the samples a two-channel engine gives on its channel c. At factor 1 nothing is filtered or
    delayed: the block passes through as it is, as the engine's copies would leave it.
*/
class ChannelOversampler
{
public:
    using FilterType = juce::dsp::Oversampling<float>::FilterType;
    static constexpr int maxChannels = 2;

    /** order 0 … 4 gives the factors 1 … 16; integerLatency adds JUCE's compensation delay. */
    ChannelOversampler (int order, FilterType type, bool integerLatency);

    /** Allocates every engine's buffers. Not on the audio thread. */
    void initProcessing (size_t maximumSamplesBeforeOversampling);

    void reset() noexcept;

    /** Up-samples the block's channels (at most two) and returns them at the higher rate. The returned block
        stays valid until the next call; at factor 1 it is the block itself. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Down-samples the channels last up-sampled (the first channels of `block`) into `block`. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

    /** The latency at the base rate, the same for every channel. */
    float getLatencyInSamples() const noexcept { return engines[0]->getLatencyInSamples(); }
    size_t getOversamplingFactor() const noexcept { return engines[0]->getOversamplingFactor(); }

private:
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, maxChannels> engines;
    std::array<float*, maxChannels> upsampledChannels{};
    int upsampledChannelCount = 0;
    bool passThrough;

    JUCE_DECLARE_NON_COPYABLE (ChannelOversampler)
};
} // namespace pdb
