#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace krm
{
/** std::allocator replacement that hands out storage aligned to `Alignment` bytes. */
template <typename T, std::size_t Alignment>
struct AlignedAllocator
{
    static_assert (Alignment >= alignof (T) && (Alignment & (Alignment - 1)) == 0);

    using value_type = T;

    template <typename U>
    struct rebind
    {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator (const AlignedAllocator<U, Alignment>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
        if (n == 0)
            return nullptr;
        return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t (Alignment)));
    }

    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t (Alignment)); }

    template <typename U>
    bool operator== (const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return false;
    }
};

/** Multichannel scratch audio in one 16-byte-aligned block, channel after channel.

    Each channel starts on a multiple of four floats, so vector operations can run over whole
    channels. Sizing keeps the allocation when it is large enough; previous contents are not kept.
*/
class AlignedAudioBuffer
{
public:
    static constexpr int maxChannels = 32;

    AlignedAudioBuffer() { channels.fill (nullptr); }

    AlignedAudioBuffer (const AlignedAudioBuffer&) = delete;
    AlignedAudioBuffer& operator= (const AlignedAudioBuffer&) = delete;

    /** At least one channel; a count above 32 is capped at 32. Negative lengths count as 0. */
    void setSize (int newNumChannels, int newNumSamples);

    /** Distance in floats between the starts of two neighbouring channels. */
    static int strideFor (int samples) noexcept { return (samples + 3) & ~3; }
    int getStride() const noexcept { return strideFor (numSamples); }

    float* getWritePointer (int channel) noexcept { return channels[(size_t) channel]; }
    const float* getReadPointer (int channel) const noexcept { return channels[(size_t) channel]; }
    float* const* getArrayOfWritePointers() noexcept { return channels.data(); }

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }

    /** Zeroes every channel (skipped when already clear) and marks the buffer clear. */
    void clear() noexcept;

    int numChannels = 0;
    int numSamples = 0;
    bool isClear = true;
    std::array<float*, maxChannels> channels{};

private:
    std::vector<float, AlignedAllocator<float, 16>> storage;
};
} // namespace krm
