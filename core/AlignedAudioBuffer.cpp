/*
 * Lays the channels out in one zeroed block, cleared again only when isClear is false.
 */
#include "core/AlignedAudioBuffer.h"

#include <algorithm>
#include <cstring>

namespace krm
{
void AlignedAudioBuffer::setSize (int newNumChannels, int newNumSamples)
{
    const auto numCh = std::clamp (newNumChannels, 1, maxChannels);
    const auto samples = std::max (newNumSamples, 0);
    // 5 samples give a stride of 8, so channel 1 starts at float 8.
    const auto stride = strideFor (samples);

    // clear() keeps the capacity, so the resize below only allocates when the block must grow.
    storage.clear();
    isClear = true;
    numChannels = 0;
    numSamples = 0;
    storage.resize ((size_t) stride * (size_t) numCh, 0.0f);

    // The resize may have moved the block; entries past numCh stay null.
    channels.fill (nullptr);
    for (int c = 0; c < numCh; ++c)
        channels[(size_t) c] = storage.data() + (size_t) c * (size_t) stride;

    numChannels = numCh;
    numSamples = samples;
}

void AlignedAudioBuffer::clear() noexcept
{
    // Getting a write pointer leaves isClear alone, so whoever writes must set it false.
    if (!isClear && !storage.empty())
        std::memset (storage.data(), 0, storage.size() * sizeof (float));
    isClear = true;
}
} // namespace krm
