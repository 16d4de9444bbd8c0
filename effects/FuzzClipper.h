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
    covers 0 … 940 pF. One inverting stage, so the output gain is always negated. Preparing puts the node
    where a long silence leaves it, at once and at any rate, as the fuzz drive does. */
class FuzzClipper : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::fuzzClipper;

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
    void copyFirstChannelToSecond() override { circuit.copyFirstChannelToSecond(); }

    const FuzzClipperCircuit& getCircuit() const noexcept { return circuit; }

    /** See FuzzDriveCircuit::setStopWhenSettled; for comparisons with the full count of Newton steps. */
    void setStopWhenSettled (bool shouldStop) noexcept { circuit.setStopWhenSettled (shouldStop); }

private:
    FuzzClipperCircuit::Controls makeControls (const float* capacitance, const float* forward, const float* reverse,
                                               bool ramping) const noexcept;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzClipper)
};
} // namespace pdb
