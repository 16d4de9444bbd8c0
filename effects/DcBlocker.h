#pragma once

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace pdb
{
/** DC-blocking high-pass: JUCE's state-variable TPT filter as a second-order high-pass (resonance 1/√2) at
    "freq" (5 … 50 Hz, default 30 Hz), read every block and never smoothed. The diode drive owns one and
    runs its filter inline, sample by sample on the circuit's output; it is never inserted into the chain on its
    own. The filter runs in double: its input sits on a bias of some volts, and at high rates its coefficient
    is tiny (about 2.5e-4 at 384 kHz), so in float both the bias's rounding and the audio band's response
    suffered (the node's quiet gain was 0.7 dB low at 384 kHz). Each channel has a filter of its own, so one can
    take over the other's state. */
class DCBlocker : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::dcBlocker;

    explicit DCBlocker (juce::UndoManager* undoManager = nullptr);
    ~DCBlocker() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 6; }
    juce::String getTypeUid() const override { return typeUid; }

    /** Prepares the filters of both channels; states cleared. */
    void prepare (double sampleRate, int maximumBlockLength) override;

    /** High-passes the first two channels in place. */
    void process (juce::AudioBuffer<float>& buffer) override;

    void keepSettledState() override;
    void restoreSettledState() override;
    void copyFirstChannelToSecond() override { filters[1] = filters[0]; }

    /** The filters as kept, for the diode drive's own settled state. */
    std::unique_ptr<SettledState> createSettledState() const override;
    void saveSettledState (SettledState& state) const override;
    void loadSettledState (const SettledState& state) noexcept override;

    /** Takes the cut-off from "freq"; once per block, before processSample. */
    void updateCutoff() noexcept;

    /** One sample of one channel (0 or 1). Channels may run on different threads at once. */
    double processSample (int channel, double x) noexcept { return filters[(size_t) channel].processSample (0, x); }

    double getCutoffFrequency() const noexcept { return filters[0].getCutoffFrequency(); }

private:
    using Filter = juce::dsp::StateVariableTPTFilter<double>;

    krm::FloatParameter* freqParam = nullptr;
    std::array<Filter, 2> filters;        // one channel each
    std::array<Filter, 2> settledFilters; // the same sizes once kept: copying allocates nothing

    using Settled = AssignedSettledState<decltype (settledFilters)>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DCBlocker)
};
} // namespace pdb
