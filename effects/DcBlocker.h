#pragma once

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <juce_dsp/juce_dsp.h>

namespace pdb
{
/** DC-blocking high-pass: JUCE's state-variable TPT filter as a second-order high-pass (resonance 1/√2) at
    "freq" (5 … 50 Hz, default 30 Hz), read every block and never smoothed. The diode drive owns one and
    runs its filter inline; it is never inserted into the chain on its own. */
class DCBlocker : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::dcBlocker;

    explicit DCBlocker (juce::UndoManager* undoManager = nullptr);
    ~DCBlocker() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 6; }
    juce::String getTypeUid() const override { return typeUid; }

    /** Prepares the filter for two channels; states cleared. */
    void prepare (double sampleRate, int maximumBlockLength) override;

    /** High-passes the first two channels in place. */
    void process (juce::AudioBuffer<float>& buffer) override;

    void keepSettledState() override;
    void restoreSettledState() override;

    /** The filter as kept, for the diode drive's own settled state. */
    std::unique_ptr<SettledState> createSettledState() const override;
    void saveSettledState (SettledState& state) const override;
    void loadSettledState (const SettledState& state) noexcept override;

    float getCutoffFrequency() const noexcept { return filter.getCutoffFrequency(); }

private:
    krm::FloatParameter* freqParam = nullptr;
    juce::dsp::StateVariableTPTFilter<float> filter;
    juce::dsp::StateVariableTPTFilter<float>
        settledFilter; // same size as the filter once kept: copying allocates nothing

    using Settled = AssignedSettledState<decltype (settledFilter)>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DCBlocker)
};
} // namespace pdb
