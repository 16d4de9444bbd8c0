#pragma once

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <array>

namespace pdb
{
/** Component values of one passive fuzz tone-stack circuit. */
struct ToneStackVariant
{
    const char* name; // every variant is nameless in this product
    float r1;         // low-pass resistor (ohms)
    float c1;         // low-pass capacitor (farads)
    float c2;         // high-pass capacitor (farads)
    float rm0;        // mid resistance with "mids" at 0 (ohms)
    float rm1;        // extra mid resistance with "mids" at 1 (ohms)
    float rpot;       // tone potentiometer (ohms)
};

inline constexpr int numToneStackVariants = 11;

/** The selectable circuits, indexed by the "type" choice. */
const std::array<ToneStackVariant, numToneStackVariants>& getToneStackVariants() noexcept;

/** Maps a raw choice value to a valid row: truncated, clamped, and 0 for NaN (restored states may hold anything). */
int toneStackVariantIndex (float rawTypeValue) noexcept;

/** Normalised biquad (a0 = 1), in double: near the unit circle (the bass at high rates) the response depends on
    digits of a1 and a2 that float does not hold. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** Transposed direct form II biquad with its own state, in double; float samples in and out. In float the
    states' rounding, against poles this close to 1, took 0.08 dB off the bass at 384 kHz. */
struct BiquadSection
{
    BiquadCoefficients c;
    double z1 = 0.0, z2 = 0.0;

    void reset() noexcept { z1 = z2 = 0.0; }

    float processSample (float input) noexcept
    {
        const auto x = (double) input;
        const auto y = c.b0 * x + z1;
        z1 = c.b1 * x + z2 - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return (float) y;
    }

    void process (float* samples, int numSamples) noexcept
    {
        // Local copies: the samples may alias the state as far as the compiler knows.
        const auto k = c;
        auto s1 = z1, s2 = z2;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            const auto y = k.b0 * x + s1;
            s1 = k.b1 * x + s2 - k.a1 * y;
            s2 = k.b2 * x - k.a2 * y;
            samples[i] = (float) y;
        }
        z1 = s1;
        z2 = s2;
    }
};

/** Corner frequencies of the two branches and the frequency the bilinear transform is prewarped at. */
struct ToneStackCorners
{
    float lowPassHz;  // 1 / (2 pi R1 C1)
    float highPassHz; // 1 / (2 pi Rm C2)
    float prewarpHz;  // geometric mean of the two
};

ToneStackCorners getToneStackCorners (const ToneStackVariant& v, float mids) noexcept;

/** The mid resistance Rm0 + Rm1 * mids. */
inline float getToneStackMidResistance (const ToneStackVariant& v, float mids) noexcept
{
    return v.rm0 + v.rm1 * mids;
}

/** The digital tone stack for a tone position t and mids position m at sample rate fs (no make-up gain),
    designed in double precision. */
BiquadCoefficients designToneStack (const ToneStackVariant& v, float tone, float mids, float sampleRate) noexcept;

/** The fixed make-up gain after the passive network, 10^0.3 (about +6 dB). */
inline constexpr float toneStackMakeupGain = 1.9952623f;

/** Passive fuzz tone stack: a low-pass and a high-pass branch blended by "tone", with "mids" setting the
    high-pass resistance, for eleven circuit variants ("type"); +6 dB make-up afterwards. */
class FuzzToneStack : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::fuzzToneStack;

    explicit FuzzToneStack (juce::UndoManager* undoManager = nullptr);
    ~FuzzToneStack() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 2; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void copyFirstChannelToSecond() override { sections[1] = sections[0]; }

    /** The circuit the "type" parameter currently selects (clamped into the table). */
    int getVariantIndex() const noexcept;
    const BiquadSection& getSection (int channel) const noexcept { return sections[(size_t) channel]; }

private:
    BiquadCoefficients design (int variant, float tone, float mids) const noexcept;

    krm::FloatParameter* toneParam = nullptr;
    krm::FloatParameter* midsParam = nullptr;
    std::atomic<float>* typeValue = nullptr;
    float sampleRate = 48000.0f;
    std::array<ToneStackVariant, numToneStackVariants> variants;
    std::array<BiquadSection, 2> sections;
    juce::SmoothedValue<float> toneRamp, midsRamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzToneStack)
};
} // namespace pdb
