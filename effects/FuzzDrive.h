#pragma once

#include "core/Parameters.h"
#include "core/SmoothedBufferValue.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"
#include "effects/FuzzCircuit.h"

namespace pdb
{
/** Fuzz drive: input low-pass ("harmonics"), input gain ("sustain"), one to four cascaded inverting
    clipping stages ("n_stages", each solved per sample by 4 Newton steps, 8 with "high_q"), the feedback
    capacitance of every stage ("smoothing"), a 16 Hz output high-pass and the output level ("level") with
    polarity correction. Preparing runs at least 10000 samples of silence through all four stages, whatever
    their number, so every stage settles at its bias point; a change of the number of stages then takes that
    settled state back (a copy), so the stages it brings in are settled without a simulation on the audio
    thread. */
class FuzzDrive : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::fuzzDrive;
    static constexpr int warmUpSamples = 10000;

    explicit FuzzDrive (juce::UndoManager* undoManager = nullptr);
    ~FuzzDrive() override;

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

    /** Number of stages from a raw "n_stages" value: its index + 1, limited to 1 … 4. */
    static int stageCountFor (float rawChoiceValue) noexcept;

    int getActiveStages() const noexcept { return activeStages; }
    const FuzzDriveCircuit& getCircuit() const noexcept { return circuit; }

    /** See FuzzDriveCircuit::setStopWhenSettled; for comparisons with the full count of Newton steps. */
    void setStopWhenSettled (bool shouldStop) noexcept { circuit.setStopWhenSettled (shouldStop); }

private:
    void runWarmUp() noexcept;
    /** Runs `numStages` stages; the output's polarity follows the number of stages heard (activeStages). */
    void render (juce::AudioBuffer<float>& buffer, int numStages) noexcept;
    float outputGain() const noexcept;

    krm::FloatParameter* sustainParam = nullptr;
    krm::FloatParameter* harmonicsParam = nullptr;
    krm::FloatParameter* smoothingParam = nullptr;
    krm::FloatParameter* levelParam = nullptr;
    std::atomic<float>* stagesValue = nullptr;
    std::atomic<float>* highQValue = nullptr;

    krm::SmoothedBufferValue<float> capacitanceValue;
    FuzzDriveCircuit circuit;
    FuzzDriveCircuit settledCircuit; // every stage settled
    int activeStages = 0;
    float sampleRate = 48000.0f;
    int maxBlock = 0;
    juce::AudioBuffer<float> warmUpBuffer; // sized in prepare, so that preparing again allocates nothing

    using Settled = AssignedSettledState<decltype (settledCircuit)>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzDrive)
};
} // namespace pdb
