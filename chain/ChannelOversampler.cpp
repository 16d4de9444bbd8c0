#include "chain/ChannelOversampler.h"

namespace pdb
{
ChannelOversampler::ChannelOversampler (int order, FilterType type, bool integerLatency)
    : passThrough (order == 0)
{
    for (auto& engine : engines)
        engine = std::make_unique<juce::dsp::Oversampling<float>> (1, (size_t) order, type, true, integerLatency);
}

void ChannelOversampler::initProcessing (size_t maximumSamplesBeforeOversampling)
{
    for (auto& engine : engines)
        engine->initProcessing (maximumSamplesBeforeOversampling);
}

void ChannelOversampler::reset() noexcept
{
    for (auto& engine : engines)
        engine->reset();
}

juce::dsp::AudioBlock<float> ChannelOversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept
{
    upsampledChannelCount = (int) juce::jmin (block.getNumChannels(), (size_t) maxChannels);

    if (passThrough)
        return block.getSubsetChannelBlock (0, (size_t) upsampledChannelCount);

    size_t length = 0;

    for (int ch = 0; ch < upsampledChannelCount; ++ch)
    {
        const auto up = engines[(size_t) ch]->processSamplesUp (block.getSingleChannelBlock ((size_t) ch));
        upsampledChannels[(size_t) ch] = up.getChannelPointer (0);
        length = up.getNumSamples();
    }

    return {upsampledChannels.data(), (size_t) upsampledChannelCount, length};
}

void ChannelOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (passThrough)
        return;

    const auto numChannels = juce::jmin ((int) block.getNumChannels(), upsampledChannelCount);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto channel = block.getSingleChannelBlock ((size_t) ch);
        engines[(size_t) ch]->processSamplesDown (channel);
    }
}
} // namespace pdb
