#pragma once

#include "core/Parameters.h"
#include "effects/ChannelRenderer.h"
#include "effects/DcBlocker.h"
#include "effects/DiodeDriveWDF.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <array>
#include <memory>

namespace pdb
{
/** Overdrive: a non-inverting op-amp stage with a diode pair in its feedback path ("gain" sets the feedback
    resistance with a log taper, "voice" the ground branch of the divider), one wave-digital circuit per
    channel rendered in parallel on the render pool, then a 30 Hz DC blocker and a −10 dB trim. The circuit and
    the DC blocker run in double, sample by sample, and only the trimmed result is rounded to float.

    Preparing warms the node up: the input coupling capacitor (470 nF on 470 kΩ, 0.22 s) starts charged to the
    bias a long silence leaves it at, then silence runs through the node for as long as 20000 samples last at
    48 kHz, whatever the rate, while the rest of the circuit and the DC blocker settle around it. A fixed count
    of samples left the bias further from settled the higher the rate, and an uncharged coupling left a slow
    settling that high-gain presets lifted into a thump of up to -43 dBFS. */
class DiodeDrive : public EffectBase, public cmn::IChannelRenderer<float>
{
public:
    static constexpr const char* typeUid = EffectUids::diodeDrive;
    static constexpr int warmUpSamplesAt48k = 20000;

    /** The warm-up's length in samples at a rate: the time of warmUpSamplesAt48k at 48 kHz, rounded up. */
    static int warmUpLength (double sampleRate) noexcept;

    explicit DiodeDrive (juce::UndoManager* undoManager = nullptr);
    ~DiodeDrive() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 1; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Both circuits and the DC blocker as the warm-up left them. */
    void keepSettledState() override;
    void restoreSettledState() override;
    void copyFirstChannelToSecond() override;

    bool hasWarmUp() const noexcept override { return true; }
    std::unique_ptr<EffectBase> createTwin() const override;
    std::unique_ptr<SettledState> createSettledState() const override;
    void saveSettledState (SettledState& state) const override;
    void loadSettledState (const SettledState& state) noexcept override;
    void prepareWithoutWarmUp (double sampleRate, int maximumBlockLength) override;

    int getNumChannels() const override { return 2; }
    void renderChannel (int channel, const float* input, float* output, int numSamples) override;

    /** Both channels in one pass, their per-sample chains interleaved; the same samples as renderChannel. */
    void renderChannelsTogether (float* const* channels, int numChannels, int numSamples) override;

    /** "gain" to the feedback resistance factor: max (0.001, (10^gain − 1) / 9). */
    static float gainTaper (float gain) noexcept;

    const DiodeDriveWDF& getCircuit (int channel) const noexcept { return circuits[(size_t) channel]; }
    const DCBlocker& getDCBlocker() const noexcept { return dcBlocker; }

private:
    struct Settled;

    void setTargets (DiodeDriveWDF& circuit) const noexcept;
    void runWarmUp (double sampleRate, int maximumBlockLength);

    /** What follows a channel's circuit, per sample in double: the DC blocker, then the trim. */
    auto blockAndTrim (int channel) noexcept;

    std::unique_ptr<cmn::ChannelRenderer<float>> renderer;
    krm::FloatParameter* voiceParam = nullptr;
    krm::FloatParameter* gainParam = nullptr;
    std::array<DiodeDriveWDF, 2> circuits;
    std::array<DiodeDriveWDF, 2> settledCircuits;
    DCBlocker dcBlocker;
    juce::AudioBuffer<float> warmUpBuffer; // sized in prepare, so that preparing again allocates nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiodeDrive)
};
} // namespace pdb
