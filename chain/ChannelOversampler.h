#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace pdb
{
/** Oversampling for one or two channels, channel by channel, so that a graph that runs one channel is up- and
    down-sampled once instead of twice; and each channel's filter states are its own, so that when a second
    channel joins (the input mode changes from a mono one to stereo) it starts from a copy of the first's states,
    exactly as if it had been filtered beside it all along.

    The stages are JUCE's (juce::dsp::Oversampling's half-band equiripple FIR and half-band polyphase IIR allpass
    stages: the same designs from juce::dsp::FilterDesign, the same operations in the same order, JUCE's
    denormal snapping), and so is the fractional delay that makes the latency whole. JUCE's engine keeps its
    states private, so a channel of it could not start from another's: the second channel's filters, idle while
    the graph ran one channel, made the right channel differ from the left for some 200 samples after the switch.
    A test holds these stages to a two-channel JUCE engine bit for bit. At factor 1 nothing is filtered or
    delayed: the block passes through as it is.
*/
class ChannelOversampler
{
public:
    using FilterType = juce::dsp::Oversampling<float>::FilterType;
    static constexpr int maxChannels = 2;

    /** order 0 … 4 gives the factors 1 … 16, with JUCE's maximum-quality filters; integerLatency adds JUCE's
        compensation delay. */
    ChannelOversampler (int order, FilterType type, bool integerLatency);
    ~ChannelOversampler();

    /** Allocates every stage's buffers and clears every state. Not on the audio thread. */
    void initProcessing (size_t maximumSamplesBeforeOversampling);

    void reset() noexcept;

    /** Up-samples the block's channels (at most two) and returns them at the higher rate. The returned block
        stays valid until the next call; at factor 1 it is the block itself. Two channels after one: the second
        first takes over the first's filter states. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Down-samples the channels last up-sampled (the first channels of `block`) into `block`. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

    /** The latency at the base rate, the same for every channel. */
    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return factor; }

    /** Channel 1's filter states (up- and down-sampling, and the fractional delay) become copies of channel 0's.
        No allocation. */
    void copyFirstChannelToSecond() noexcept;

    /** One 2x stage: its buffer at the higher rate and its filters' states, per channel. */
    class Stage;

private:
    using FractionalDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran>;

    std::vector<std::unique_ptr<Stage>> stages;
    std::array<FractionalDelay, maxChannels> delays{FractionalDelay (8), FractionalDelay (8)};
    float latency = 0.0f;
    float fractionalDelay = 0.0f;
    size_t factor = 1;
    bool integerLatency;
    bool ready = false;
    std::array<float*, maxChannels> upsampledChannels{};
    int upsampledChannelCount = 0;
    int channelsLastUp = 0; // 0: none since the states were cleared, when both channels' states are alike

    JUCE_DECLARE_NON_COPYABLE (ChannelOversampler)
};
} // namespace pdb
