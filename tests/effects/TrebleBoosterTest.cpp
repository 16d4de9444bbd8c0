/*
 * Checks a first-order treble boost filter twice: as bare coefficients from the design function,
 * and as a running node that processes audio blocks. The coefficient tests evaluate the transfer
 * function at its two frequency ends, where it reduces to plain arithmetic. The node tests reach
 * the same two figures by feeding constant or alternating samples until the output settles. A node
 * is prepared before its first block, and a boost change takes effect gradually over the following
 * blocks.
 */
#include <gtest/gtest.h>

#include "StageTestHelpers.h"
#include "effects/TrebleBooster.h"

#include <cmath>

namespace
{
pdb::FirstOrderSection designed (float boost, float fs)
{
    pdb::FirstOrderSection section;
    pdb::TrebleBoosterCircuit().design (section, boost, fs);
    return section;
}

float dcGain (const pdb::FirstOrderSection& s)
{
    // At DC z^-1 is 1, so the section b0 + b1 z^-1 over 1 + a1 z^-1 reduces to sums of its
    // coefficients.
    return (s.b0 + s.b1) / (1.0f + s.a1);
}

float nyquistGain (const pdb::FirstOrderSection& s)
{
    // At Nyquist z^-1 is -1, which flips the sign of b1 and a1.
    return (s.b0 - s.b1) / (1.0f - s.a1);
}
} // namespace

TEST (TrebleBoosterDesign, MinusOneAtDcAndTheAnalogTrebleLimitAtNyquist)
{
    struct Case
    {
        float boost, nyquistMagnitude;
    };
    for (const auto& c : {Case{0.0f, 0.467f}, Case{0.25f, 0.912f}, Case{1.0f, 9.75f}})
    {
        const auto s = designed (c.boost, 48000.0f);
        EXPECT_NEAR (dcGain (s), -1.0f, 1.0e-4f) << c.boost;
        // The tolerance is relative, half a percent, because the expected magnitudes run from
        // 0.467 to 9.75.
        EXPECT_NEAR (std::abs (nyquistGain (s)), c.nyquistMagnitude, 0.005f * c.nyquistMagnitude) << c.boost;
    }
}

TEST (TrebleBoosterDesign, PoleInsideTheUnitCircleEverywhere)
{
    for (float fs : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 768000.0f})
        for (int i = 0; i <= 20; ++i)
        {
            const auto boost = (float) i / 20.0f;
            const auto s = designed (boost, fs);
            EXPECT_LT (std::abs (s.a1), 1.0f) << "boost " << boost << " at " << fs;
            EXPECT_NEAR (dcGain (s), -1.0f, 1.0e-3f) << "boost " << boost << " at " << fs;
        }
}

namespace
{
// Amplitude at the end of a long constant (DC) or alternating (Nyquist) input through the node.
float settledGain (pdb::TrebleBooster& booster, bool alternating)
{
    juce::AudioBuffer<float> buffer (2, 256);
    // 100 blocks of 256 samples are 25600 samples, far longer than the 480-sample glide, so the
    // last sample is steady.
    for (int block = 0; block < 100; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, alternating && (i & 1) ? -1.0f : 1.0f);
        booster.processNode (buffer);
    }
    EXPECT_FLOAT_EQ (buffer.getSample (0, 255), buffer.getSample (1, 255));
    // Sample 255 is odd, so the alternating input ends on -1 and the output is negated to give the
    // gain.
    return alternating ? -buffer.getSample (0, 255) : buffer.getSample (0, 255);
}
} // namespace

TEST (TrebleBooster, NodeFactsAndDefaultResponse)
{
    pdb::TrebleBooster booster;
    EXPECT_EQ (booster.getTypeUid(), "3E502513-543D-4D45-92BA-CC53CF21E952");
    EXPECT_EQ (booster.getCategory(), 2);
    EXPECT_TRUE (booster.getName().isEmpty());
    auto* boost = dynamic_cast<krm::PercentParameter*> (booster.getParameters().getParameter ("boost"));
    ASSERT_NE (boost, nullptr);
    EXPECT_FLOAT_EQ (boost->getModulatedValue(), 0.25f);

    booster.prepareNode (256, 48000.0);
    EXPECT_NEAR (settledGain (booster, false), -1.0f, 1.0e-4f);
    EXPECT_NEAR (std::abs (settledGain (booster, true)), 0.912f, 0.005f);
}

TEST (TrebleBooster, BoostChangeGlidesOverTenMillisecondsToTheNewShelf)
{
    pdb::TrebleBooster booster;
    booster.prepareNode (240, 48000.0);
    juce::AudioBuffer<float> buffer (2, 240);
    buffer.clear();
    booster.processNode (buffer);
    EXPECT_FALSE (booster.isGliding());

    fmtest::setPlainParameter (booster, "boost", 1.0f);
    booster.processNode (buffer);
    // After 240 of the 480 samples the glide is halfway; the next block completes it.
    EXPECT_TRUE (booster.isGliding()); // 480 samples at 48 kHz
    booster.processNode (buffer);
    EXPECT_FALSE (booster.isGliding());

    EXPECT_NEAR (std::abs (settledGain (booster, true)), 9.75f, 0.05f);
    EXPECT_FLOAT_EQ (booster.getSection (0).a1, booster.getSection (1).a1);
}
