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
    polarity correction.

    Preparing, and changing the number of stages, warms the node up: it is put where a long silence leaves it,
    every stage at its bias point and every filter at rest, computed at once rather than by running silence
    through it. A fixed count of silent samples covered less time the higher the rate, and the stages' 11 ms
    coupling had not settled at 192 kHz; a count in time would cost a 16x rate sixteen times as much, on the
    audio thread when the stage count changes. */
class FuzzDrive : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::fuzzDrive;

    explicit FuzzDrive (juce::UndoManager* undoManager = nullptr);
    ~FuzzDrive() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 1; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** The circuit as the warm-up left it (also after a change of the number of stages). */
    void keepSettledState() override;
    void restoreSettledState() override;
    void copyFirstChannelToSecond() override { circuit.copyFirstChannelToSecond(); }

    /** Number of stages from a raw "n_stages" value: its index + 1, limited to 1 … 4. */
    static int stageCountFor (float rawChoiceValue) noexcept;

    int getActiveStages() const noexcept { return activeStages; }
    const FuzzDriveCircuit& getCircuit() const noexcept { return circuit; }

    /** See FuzzDriveCircuit::setStopWhenSettled; for comparisons with the full count of Newton steps. */
    void setStopWhenSettled (bool shouldStop) noexcept { circuit.setStopWhenSettled (shouldStop); }

private:
    void runWarmUp() noexcept;
    void render (juce::AudioBuffer<float>& buffer) noexcept;
    FuzzDriveCircuit::Controls makeControls (const float* capacitance, bool capacitanceRamping) const noexcept;

    krm::FloatParameter* sustainParam = nullptr;
    krm::FloatParameter* harmonicsParam = nullptr;
    krm::FloatParameter* smoothingParam = nullptr;
    krm::FloatParameter* levelParam = nullptr;
    std::atomic<float>* stagesValue = nullptr;
    std::atomic<float>* highQValue = nullptr;

    krm::SmoothedBufferValue<float> capacitanceValue;
    FuzzDriveCircuit circuit;
    FuzzDriveCircuit settledCircuit; // copied after every warm-up
    int activeStages = 0;
    float sampleRate = 48000.0f;
    int maxBlock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzDrive)
};
} // namespace pdb
