#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

namespace krm
{
/** Attack/release envelope follower. The coefficient of each step follows the direction of the previous
    step (attack after a rise, release otherwise), not the comparison of the new input with the level.

    Effect nodes keep one per input port for metering (last result in dB); the noise gate uses two as its
    key and gain followers and sets their coefficients itself every block.
*/
template <typename SampleType>
class LevelDetector
{
public:
    static constexpr SampleType noLevelDb = SampleType (-100);

    LevelDetector() = default;
    virtual ~LevelDetector() = default;

    /** One step towards x; returns the new level. Real-time safe. */
    virtual SampleType process (SampleType x) noexcept
    {
        const auto c = rising ? attackCoefficient : releaseCoefficient;
        const auto next = level + c * (x - level);
        rising = next > level;
        level = next;
        return next;
    }

    /** Time factor -1000 / sampleRate, a one-channel envelope buffer of the block length, level 0, rising,
        and "no level" as the last result. The coefficients are left to the owner. */
    void prepare (double sampleRate, int maximumBlockLength)
    {
        timeFactor = SampleType (-1000) / (SampleType) sampleRate;
        envelope.setSize (1, juce::jmax (0, maximumBlockLength), false, false, true);
        envelope.clear();
        reset();
        lastResult.store (noLevelDb);
    }

    /** Level 0, rising: the follower starts over from silence. */
    void reset() noexcept
    {
        level = SampleType (0);
        rising = true;
    }

    /** 1 - exp(timeFactor / ms): the per-sample coefficient of a time constant in milliseconds. */
    SampleType coefficientForTime (SampleType milliseconds) const noexcept
    {
        return SampleType (1) - std::exp (timeFactor / milliseconds);
    }

    void setCoefficients (SampleType attack, SampleType release) noexcept
    {
        attackCoefficient = attack;
        releaseCoefficient = release;
    }
    void setAttackCoefficient (SampleType c) noexcept { attackCoefficient = c; }
    void setReleaseCoefficient (SampleType c) noexcept { releaseCoefficient = c; }
    SampleType getAttackCoefficient() const noexcept { return attackCoefficient; }
    SampleType getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    /** Milliseconds per sample, negated (-1000 / sampleRate); 1 until prepared. */
    SampleType getTimeFactor() const noexcept { return timeFactor; }
    void setTimeFactor (SampleType factor) noexcept { timeFactor = factor; }

    SampleType getLevel() const noexcept { return level; }
    bool isRising() const noexcept { return rising; }

    juce::AudioBuffer<SampleType>& getEnvelopeBuffer() noexcept { return envelope; }

    /** The published reading in dB (written on the audio thread, read anywhere). */
    SampleType getLastResult() const noexcept { return lastResult.load (std::memory_order_relaxed); }
    void setLastResult (SampleType dB) noexcept { lastResult.store (dB, std::memory_order_relaxed); }

private:
    SampleType timeFactor = SampleType (1);
    SampleType level = SampleType (0);
    bool rising = true;
    SampleType attackCoefficient = SampleType (1);
    SampleType releaseCoefficient = SampleType (1);
    juce::AudioBuffer<SampleType> envelope;
    std::atomic<SampleType> lastResult{noLevelDb};

    JUCE_DECLARE_NON_COPYABLE (LevelDetector)
};
} // namespace krm
