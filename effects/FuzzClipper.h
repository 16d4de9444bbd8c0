#pragma once

#include "core/Parameters.h"
#include "core/SmoothedBufferValue.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"
#include "effects/FuzzCircuit.h"

namespace pdb
{
/** Fuzz clipper: the fuzz drive's signal path with a single clipping stage whose forward ("clip1") and
    reverse ("clip2") diode exponents are set separately, so the clipping can be asymmetric; "smoothing"
    covers 0 … 940 pF. One inverting stage, so the output gain is always negated. Preparing runs at least
    10000 samples of silence through the node. */
class FuzzClipper : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::fuzzClipper;
    static constexpr int warmUpSamples = 10000;

    explicit FuzzClipper (juce::UndoManager* undoManager = nullptr);
    ~FuzzClipper() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 1; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** The circuit as the warm-up left it. */
    void keepSettledState() override;
    void restoreSettledState() override;

    bool hasWarmUp() const noexcept override { return true; }
    std::unique_ptr<EffectBase> createTwin() const override;
    std::unique_ptr<SettledState> createSettledState() const override;
    void saveSettledState (SettledState& state) const override;
    void loadSettledState (const SettledState& state) noexcept override;
    void prepareWithoutWarmUp (double sampleRate, int maximumBlockLength) override;

    const FuzzClipperCircuit& getCircuit() const noexcept { return circuit; }

    /** See FuzzDriveCircuit::setStopWhenSettled; for comparisons with the full count of Newton steps. */
    void setStopWhenSettled (bool shouldStop) noexcept { circuit.setStopWhenSettled (shouldStop); }

private:
    void runWarmUp() noexcept;

    krm::FloatParameter* sustainParam = nullptr;
    krm::FloatParameter* harmonicsParam = nullptr;
    krm::FloatParameter* smoothingParam = nullptr;
    krm::FloatParameter* clip1Param = nullptr;
    krm::FloatParameter* clip2Param = nullptr;
    krm::FloatParameter* levelParam = nullptr;
    std::atomic<float>* highQValue = nullptr;

    krm::SmoothedBufferValue<float> forwardExponent, reverseExponent, capacitanceValue;
    FuzzClipperCircuit circuit;
    FuzzClipperCircuit settledCircuit;
    float sampleRate = 48000.0f;
    int maxBlock = 0;
    juce::AudioBuffer<float> warmUpBuffer; // sized in prepare, so that preparing again allocates nothing

    using Settled = AssignedSettledState<decltype (settledCircuit)>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzClipper)
};
} // namespace pdb
