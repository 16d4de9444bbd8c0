/*
 * Tests the noise gate at two levels. The fixture feeds the bare detector one sample at a time and
 * watches its key envelope, hold timer and gain as it moves from closed to open to holding and
 * back to closed. The later tests run whole blocks through the node, to check its controls, its
 * makeup gain and that the block size makes no difference.
 */
#include <gtest/gtest.h>

#include "StageTestHelpers.h"
#include "effects/NoiseGate.h"

#include <cmath>
#include <vector>

namespace
{
using State = pdb::Gate::State;

// Default controls: threshold -35 dB, attack 10 ms, hold 200 ms, release 400 ms.
struct GateDetectorFixture : public ::testing::Test
{
    static constexpr double fs = 48000.0;
    pdb::Gate::Detector detector;

    void SetUp() override
    {
        detector.prepare (fs, 1);
        detector.setParameters (-35.0f, 10.0f, 200.0f, 400.0f);
    }

    // Runs a single sample through the detector and returns the gain it gave for that sample. Each
    // call advances the envelope and the timer by one sample, so the number of calls is the time
    // measure in these tests.
    float step (float x)
    {
        detector.process (&x, 1);
        return detector.getGains()[0];
    }

    float keyEnvelope() const { return detector.getKeyFollower().getLevel(); }
};
} // namespace

TEST_F (GateDetectorFixture, StaysClosedOnSilence)
{
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (step (0.0f), 0.0f);
    EXPECT_EQ (detector.getState(), State::closed);
}

TEST_F (GateDetectorFixture, OpensOnTheFirstSampleAboveTheThresholdAndFadesIn)
{
    for (int i = 0; i < 10; ++i)
        step (0.0f);

    // Held by reference, so later reads of the level see the follower as it is after each step.
    const auto& gainFollower = detector.getGainFollower();
    const auto release = gainFollower.getReleaseCoefficient();
    const auto attack = gainFollower.getAttackCoefficient();

    float previousKey = keyEnvelope();
    // The limit of 100 samples ends the loop if the gate fails to open; the assertion after it
    // then reports that.
    for (int i = 0; i < 100 && detector.getState() == State::closed; ++i)
    {
        // While the gate is still closed, the envelope left by the step before must not have
        // passed the threshold. Together with the check after the loop this proves that the gate
        // opens on the very sample that crosses it.
        EXPECT_LE (previousKey, detector.getThreshold());
        step (0.5f);
        previousKey = keyEnvelope();
    }
    ASSERT_EQ (detector.getState(), State::open);
    EXPECT_GT (keyEnvelope(), detector.getThreshold());

    // The follower's last step (at 0) did not rise: one release step, then attack.
    const auto g0 = gainFollower.getLevel();
    // One release step from 0 towards 1 gives 0 + release * (1 - 0), which is the release
    // coefficient itself.
    EXPECT_FLOAT_EQ (g0, release);
    EXPECT_FLOAT_EQ (step (0.5f), g0 + attack * (1.0f - g0));
}

TEST_F (GateDetectorFixture, HoldTimerRunsFromTheFirstFallAndClosesStrictlyAfterHold)
{
    for (int i = 0; i < 4800; ++i)
        step (0.5f);
    ASSERT_EQ (detector.getState(), State::open);

    // The note stops: the key envelope falls from the first silent sample on.
    step (0.0f);
    ASSERT_EQ (detector.getState(), State::holding);
    // The timer counts in milliseconds and already includes the first falling sample: 1000 / 48000
    // is about 0.0208 ms.
    EXPECT_FLOAT_EQ (detector.getHoldTimer(), (float) (1000.0 / fs));

    // Starts at 1 because the first silent sample has been fed above. The hold time of 200 ms at
    // 48 kHz is 9600 samples, the count expected at the end.
    int samples = 1;
    while (detector.getState() == State::holding && samples < 100000)
    {
        // Timer and envelope are read before the step, to show that the two closing conditions
        // were not both met one sample earlier.
        const auto timerBefore = detector.getHoldTimer();
        const auto belowBefore = keyEnvelope() < detector.getThreshold();
        step (0.0f);
        ++samples;
        if (detector.getState() == State::closed)
        {
            // Closed exactly when the timer passed the hold time with the envelope below the threshold.
            EXPECT_TRUE (timerBefore <= 200.0f || !belowBefore);
            EXPECT_GT (detector.getHoldTimer(), 200.0f);
            EXPECT_LT (keyEnvelope(), detector.getThreshold());
        }
    }
    ASSERT_EQ (detector.getState(), State::closed);
    // The envelope is below -35 dB well before 200 ms here, so the hold time decides.
    EXPECT_NEAR (samples, 200.0 * fs / 1000.0, 2.0);
}

TEST_F (GateDetectorFixture, SlowDecayKeepsTheGateOpenUntilTheEnvelopeIsBelowTheThreshold)
{
    detector.setParameters (-35.0f, 100.0f, 10.0f, 400.0f); // key releases over 400 ms, hold only 10 ms
    for (int i = 0; i < 4800; ++i)
        step (0.5f);

    int samples = 0;
    while (detector.getState() != State::closed && samples < 200000)
    {
        step (0.0f);
        ++samples;
    }
    EXPECT_LT (keyEnvelope(), detector.getThreshold());
    // The logarithm is about 3.34, so the fall takes about 1330 ms or 64000 samples. That is well
    // over the 1000 ms asked for here and well under the loop limit of 200000.
    EXPECT_GT (samples * 1000.0 / fs, 1000.0); // about ln (0.5 / 0.0178) x 400 ms
}

TEST_F (GateDetectorFixture, NewAttackRestartsTheTimerOnlyWhenClosed)
{
    for (int i = 0; i < 4800; ++i)
        step (0.5f);
    // 10 ms is far shorter than the 200 ms hold time, so the gate cannot have closed yet.
    for (int i = 0; i < 480; ++i) // 10 ms of silence: holding
        step (0.0f);
    ASSERT_EQ (detector.getState(), State::holding);
    const auto timer = detector.getHoldTimer();

    step (0.5f); // a new note while holding: the timer runs on
    EXPECT_EQ (detector.getState(), State::holding);
    EXPECT_GT (detector.getHoldTimer(), timer);

    for (int i = 0; i < 48000 && detector.getState() != State::closed; ++i)
        step (0.0f);
    ASSERT_EQ (detector.getState(), State::closed);

    step (0.5f);
    step (0.5f);
    EXPECT_EQ (detector.getState(), State::open);
    EXPECT_EQ (detector.getHoldTimer(), 0.0f);
}

TEST (Gate, NodeFactsAndParameters)
{
    pdb::Gate gate;
    EXPECT_EQ (gate.getTypeUid(), "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9");
    EXPECT_EQ (gate.getCategory(), 0);
    EXPECT_TRUE (gate.getName().isEmpty());

    auto* attack = dynamic_cast<krm::TimeMsParameter*> (gate.getParameters().getParameter ("attack"));
    ASSERT_NE (attack, nullptr);
    EXPECT_NEAR (attack->convertFrom0to1 (0.5f), 10.0f, 0.01f);
    auto* hold = dynamic_cast<krm::TimeMsParameter*> (gate.getParameters().getParameter ("hold"));
    ASSERT_NE (hold, nullptr);
    EXPECT_NEAR (hold->convertFrom0to1 (0.5f), 100.0f, 0.1f);
    EXPECT_NE (dynamic_cast<krm::GainDBParameter*> (gate.getParameters().getParameter ("thresh")), nullptr);
}

TEST (Gate, SilenceGivesZerosAndMakeupScalesTheOpenGate)
{
    pdb::Gate gate;
    gate.prepareNode (256, 48000.0);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    gate.processNode (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);

    fmtest::setPlainParameter (gate, "makeup", 12.0f);
    // 200 blocks of 256 samples are about 1.07 s, long enough for the gain to settle before the
    // last sample is read. The buffer is filled again each time because the node works in place.
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 256);
        gate.processNode (buffer);
    }
    // Dividing by the input level leaves the total gain: 12 dB is 10^(12/20), about 3.98107, with
    // the gate fully open.
    EXPECT_NEAR (buffer.getSample (0, 255) / 0.25f, 3.98107f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 255) / 0.25f, 3.98107f, 1.0e-3f);
}

TEST (Gate, VaryingAndOversizedBlocksGateLikeOneLongBlock)
{
    // A tone burst with a silent tail, gated once in one long pass and once in blocks of changing size,
    // some longer than the node was prepared for.
    std::vector<float> signal (48000, 0.0f);
    for (size_t i = 100; i < 12000; ++i)
        signal[i] = 0.3f * std::sin (0.05f * (float) i);

    // Gates the whole signal with a fresh node, so no state passes between runs. The block sizes
    // are used in turn and start over when the list ends.
    auto run = [&] (int preparedSize, std::vector<int> blockSizes)
    {
        pdb::Gate gate;
        gate.prepareNode (preparedSize, 48000.0);
        std::vector<float> out;
        size_t pos = 0;
        for (size_t k = 0; pos < signal.size(); ++k)
        {
            // The last block is cut to what remains of the signal, so both runs return exactly
            // 48000 samples.
            const auto n = (int) std::min ((size_t) blockSizes[k % blockSizes.size()], signal.size() - pos);
            juce::AudioBuffer<float> buffer (1, n);
            buffer.copyFrom (0, 0, signal.data() + pos, n);
            gate.processNode (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            pos += (size_t) n;
        }
        return out;
    };

    const auto reference = run (48000, {48000});
    const auto chunked = run (512, {512, 17, 1, 300, 2000, 512});
    ASSERT_EQ (reference.size(), chunked.size());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_FLOAT_EQ (reference[i], chunked[i]) << i;
}
