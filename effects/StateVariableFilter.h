#pragma once

#include "core/Parameters.h"
#include "core/SmoothedBufferValue.h"
#include "core/VersionNumber.h"
#include "effects/ChannelRenderer.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <array>
#include <memory>

namespace pdb
{
/** Coefficients of the topology-preserving (trapezoidal) state-variable filter. */
struct SvfCoefficients
{
    float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, hpFactor = 0.0f;

    /** Cut-offs at or above half the rate would make tan() blow up or turn negative (an unstable filter), so the
        cut-off used here stops just below Nyquist; the parameter keeps its own value. */
    static float limitCutoff (float cutoffHz, float sampleRate) noexcept;

    void setCutoff (float cutoffHz, float sampleRate) noexcept;
    void setQ (float q) noexcept;
    /** Recomputes a1, a2, a3 and the high-pass factor from g and k. */
    void update() noexcept;
};

/** Output mix of low-, band- and high-pass for a mode position 0 (low) .. 0.5 (band) .. 1 (high). */
struct SvfWeights
{
    float lowPass = 0.0f, bandPass = 0.0f, highPass = 0.0f;

    static SvfWeights fromPosition (float position) noexcept;
};

/** Mode position of the three-way "mode" choice: 0 low-pass, 1 high-pass, 2 band-pass; anything else low-pass. */
float svfModePosition (float rawModeValue) noexcept;

/** One sample through the filter core with integrator states s1 and s2. */
inline float svfProcessSample (float x, float& s1, float& s2, const SvfCoefficients& c, const SvfWeights& w) noexcept
{
    const auto d = x - s2;
    const auto bp = c.a1 * s1 + c.a2 * d;
    const auto lp = s2 + c.a2 * s1 + c.a3 * d;
    const auto hp = c.a1 * d - c.hpFactor * s1;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    return w.lowPass * lp + w.bandPass * bp + w.highPass * hp;
}

/** Second-order state-variable filter whose output cross-fades low-pass, band-pass and high-pass by a mode
    position, from the three-way "mode" choice or, in multi-mode, from "multi_mode_type". Cut-off changes glide
    multiplicatively over 10 ms and mode changes linearly over 25 ms. */
class StateVariableFilter : public EffectBase, public cmn::IChannelRenderer<float>
{
public:
    static constexpr const char* typeUid = EffectUids::stateVariableFilter;

    explicit StateVariableFilter (juce::UndoManager* undoManager = nullptr);
    ~StateVariableFilter() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 2; }
    juce::String getTypeUid() const override { return typeUid; }

    /** States written before "multi_mode" existed as a switch (1.0.1 and older) run with it off. */
    void setStateFromXml (const juce::XmlElement* xml, const krm::VersionNumber& stateVersion,
                          bool restorePositionToo) override;

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    void copyFirstChannelToSecond() override
    {
        s1[1] = s1[0];
        s2[1] = s2[0];
    }

    int getNumChannels() const override { return 2; }
    void renderChannel (int channel, const float* input, float* output, int numSamples) override;

    /** Both channels in one pass, their filters interleaved; the same samples as renderChannel. */
    void renderChannelsTogether (float* const* channels, int numChannels, int numSamples) override;

    const SvfCoefficients& getCoefficients() const noexcept { return coeffs; }
    const SvfWeights& getWeights() const noexcept { return weights; }
    float getCutoff() const noexcept { return cutoff; }
    bool isGliding() const noexcept { return cutoffSmoother.isSmoothing() || modeSmoother.isRamping; }

private:
    float currentModeTarget() const noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer);

    std::unique_ptr<cmn::ChannelRenderer<float>> channelRenderer;
    krm::FloatParameter* freq = nullptr;
    krm::FloatParameter* q = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* multiModeValue = nullptr;
    krm::FloatParameter* modePosition = nullptr;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother{1.0f};
    std::array<float, 2> s1{}, s2{};
    float cutoff = 1000.0f;
    float qValue = 0.70710677f;
    SvfCoefficients coeffs;
    SvfWeights weights;
    double sampleRate = 44100.0;
    float modeTarget = 0.0f;
    krm::SmoothedBufferValue<float, juce::ValueSmoothingTypes::Linear> modeSmoother;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateVariableFilter)
};
} // namespace pdb
