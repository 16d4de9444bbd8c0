#pragma once

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"
#include "effects/LevelDetector.h"

#include <juce_dsp/juce_dsp.h>

namespace pdb
{
/** Noise gate: a fast envelope of the mono sum opens and closes the gate through a three-state machine (open,
    holding, closed); a second follower turns the decision into a smooth gain on every channel. A make-up
    gain follows. */
class Gate : public EffectBase
{
public:
    static constexpr const char* typeUid = EffectUids::gate;

    enum class State
    {
        open = 0,
        holding = 1,
        closed = 2
    };

    /** The gate decision and its gain envelope, independent of the node around it. */
    class Detector
    {
    public:
        Detector();

        /** Sizes the gain buffer, resets both followers and the state machine (closed, timer 0). */
        void prepare (double sampleRate, int maximumBlockLength);

        /** Coefficients and threshold for the next block (dB and ms as the parameters give them). */
        void setParameters (float thresholdDb, float attackMs, float holdMs, float releaseMs) noexcept;

        /** Turns numSamples of the mono signal (numSamples <= getCapacity()) into gains in getGains(). */
        void process (const float* mono, int numSamples) noexcept;

        const float* getGains() const noexcept { return gainBuffer.getReadPointer (0); }
        int getCapacity() const noexcept { return gainBuffer.getNumSamples(); }

        State getState() const noexcept { return state; }
        float getHoldTimer() const noexcept { return holdTimer; }
        float getThreshold() const noexcept { return threshold; }
        const krm::LevelDetector<float>& getKeyFollower() const noexcept { return keyFollower; }
        const krm::LevelDetector<float>& getGainFollower() const noexcept { return gainFollower; }

    private:
        float threshold = 0.0f;
        float hold = 0.0f;
        krm::LevelDetector<float> keyFollower;
        krm::LevelDetector<float> gainFollower;
        float previousEnvelope = 0.0f;
        State state = State::closed;
        float holdTimer = 0.0f;
        float msPerSample = 0.0001f;
        juce::AudioBuffer<float> gainBuffer;
    };

    explicit Gate (juce::UndoManager* undoManager = nullptr);
    ~Gate() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    const Detector& getDetector() const noexcept { return detector; }

private:
    void gateChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    krm::FloatParameter* thresh = nullptr;
    krm::FloatParameter* attack = nullptr;
    krm::FloatParameter* hold = nullptr;
    krm::FloatParameter* releaseTime = nullptr;
    krm::FloatParameter* makeup = nullptr;

    // Sized once in prepare(); blocks longer than that are gated in pieces so the audio thread never allocates.
    juce::AudioBuffer<float> monoBuffer;
    juce::dsp::Gain<float> makeupGain;
    Detector detector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gate)
};
} // namespace pdb
