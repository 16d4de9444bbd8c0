#pragma once

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"
#include "effects/FuzzCircuit.h"

#include <array>

namespace pdb
{
/** The treble booster's fixed circuit: a 10 kOhm "boost" pot between two end resistors sets a first-order
    shelf from a treble cut (boost 0) to about +20 dB of treble (boost 1), with -1 at DC. */
struct TrebleBoosterCircuit
{
    float rpot = 10000.0f; // boost potentiometer (ohms)
    float c = 3.9e-9f;     // capacitor (farads)
    float ga = 1.0e-5f;    // conductances (siemens)
    float gb = 1.0e-5f;
    float rlo = 1800.0f; // end resistors (ohms)
    float rhi = 4700.0f;

    /** Analog prototype (beta1 s + beta0) / (alpha1 s + alpha0) for a boost position 0..1. */
    struct Prototype
    {
        float beta1, beta0, alpha1, alpha0;
    };

    Prototype prototype (float boost) const noexcept;

    /** The digital filter for a boost position at sample rate fs, into the section's coefficients (its state is
        kept). The analog pole lies in the right half-plane; it is reflected into the unit circle with a gain
        correction, which keeps the magnitude response and makes the filter stable. */
    void design (FirstOrderSection& section, float boost, float sampleRate) const noexcept;
};

/** Treble booster node: one "boost" knob ("Clang" in the product) over a fixed shelving circuit. */
class TrebleBooster : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::trebleBooster;

    explicit TrebleBooster (juce::UndoManager* undoManager = nullptr);
    ~TrebleBooster() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 2; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void copyFirstChannelToSecond() override { sections[1] = sections[0]; }

    const FirstOrderSection& getSection (int channel) const noexcept { return sections[(size_t) channel]; }
    bool isGliding() const noexcept { return boostRamp.isSmoothing(); }

private:
    const TrebleBoosterCircuit circuit;
    krm::FloatParameter* boostParam = nullptr;
    float sampleRate = 48000.0f;
    juce::SmoothedValue<float> boostRamp;
    std::array<FirstOrderSection, 2> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrebleBooster)
};
} // namespace pdb
