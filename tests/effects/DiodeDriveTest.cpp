#include "effects/DiodeDrive.h"

#include "StageTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using pdb::DiodeDrive;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude)
{
    juce::Random random (seed);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
}
} // namespace

TEST (DiodeDriveTest, IdentityParameterLayoutAndGainTaper)
{
    DiodeDrive drive;
    EXPECT_EQ (drive.getTypeUid(), "DE2EDDF3-09E2-4116-8F81-60263E4A0451");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_TRUE (drive.getName().isEmpty());
    EXPECT_EQ (drive.getNumChannels(), 2);

    const auto& processorParameters = drive.getParameters().processor.getParameters();
    ASSERT_EQ (processorParameters.size(), 3);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processorParameters[1])->getParameterID(), "voice");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processorParameters[2])->getParameterID(), "gain");
    EXPECT_FLOAT_EQ (*drive.getParameters().getRawParameterValue ("gain"), 0.5f);

    EXPECT_EQ (DiodeDrive::gainTaper (0.0f), 0.001f);
    EXPECT_NEAR (DiodeDrive::gainTaper (0.5f), (std::sqrt (10.0f) - 1.0f) / 9.0f, 1.0e-6f);
    EXPECT_NEAR (DiodeDrive::gainTaper (1.0f), 1.0f, 1.0e-6f);

    pdb::DCBlocker blocker;
    EXPECT_EQ (blocker.getTypeUid(), "7443B15A-B104-477B-A5FE-FE3939512E8F");
    EXPECT_EQ (blocker.getCategory(), 6);
    EXPECT_FLOAT_EQ (*blocker.getParameters().getRawParameterValue ("freq"), 30.0f);
    EXPECT_FLOAT_EQ (blocker.getParameters().getParameter ("freq")->getValue(), 0.5555556f); // linear 5..50 Hz
}

TEST (DiodeDriveTest, SilenceInGivesSilenceOutAfterPrepare)
{
    DiodeDrive drive;
    drive.prepareNode (blockSize, sampleRate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    drive.processNode (buffer);
    EXPECT_LT (buffer.getMagnitude (0, blockSize), 1.0e-3f);
    EXPECT_NEAR (drive.getCircuit (0).getDiodes().getLogTerm(), -15.7297f, 1.0e-3f);
}

TEST (DiodeDriveTest, ControlsSetTheCircuitAndRampOver20ms)
{
    DiodeDrive drive;
    fmtest::setPlainParameter (drive, "voice", 1.0f);
    fmtest::setPlainParameter (drive, "gain", 0.0f);
    drive.prepareNode (blockSize, sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (drive.getCircuit (c).getGroundBranch().getResistance(), 1000.0f);
        EXPECT_FLOAT_EQ (drive.getCircuit (c).getGainBranch().getResistance(), 500.0f);
    }

    fmtest::setPlainParameter (drive, "voice", 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize); // 10 ms
    buffer.clear();
    drive.processNode (buffer);
    EXPECT_NEAR (drive.getCircuit (1).getGroundBranch().getResistance(), 6000.0f, 30.0f);
    buffer.clear();
    drive.processNode (buffer);
    EXPECT_FLOAT_EQ (drive.getCircuit (1).getGroundBranch().getResistance(), 11000.0f);
}

TEST (DiodeDriveTest, PooledStereoMatchesTwoMonoRunsAndExtraChannelsAreLeftAlone)
{
    DiodeDrive stereo, left, right;

    for (auto* node : {&stereo, &left, &right})
    {
        fmtest::setPlainParameter (*node, "gain", 0.8f);
        node->prepareNode (blockSize, sampleRate);
    }

    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> both (3, blockSize), l (1, blockSize), r (1, blockSize);
        fillNoise (both, block, 0.5f);
        l.copyFrom (0, 0, both, 0, 0, blockSize);
        r.copyFrom (0, 0, both, 1, 0, blockSize);
        const auto untouched = both.getSample (2, 7);

        stereo.processNode (both);
        left.processNode (l);
        right.processNode (r);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (both.getSample (0, i), l.getSample (0, i));
            ASSERT_EQ (both.getSample (1, i), r.getSample (0, i));
        }

        ASSERT_EQ (both.getSample (2, 7), untouched);
    }
}

TEST (DiodeDriveTest, DCBlockerRemovesOffsetsAndPassesTheAudioBand)
{
    pdb::DCBlocker blocker;
    blocker.prepareNode (blockSize, sampleRate);
    EXPECT_FLOAT_EQ (blocker.getCutoffFrequency(), 30.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (float) (block * blockSize + i) / (float) sampleRate;
            buffer.setSample (0, i, 4.0f);
            buffer.setSample (1, i, std::sin (juce::MathConstants<float>::twoPi * 1000.0f * t));
        }

        blocker.processNode (buffer);

        if (block > 50)
            peak = std::max (peak, buffer.getMagnitude (1, 0, blockSize));
    }

    EXPECT_LT (std::abs (buffer.getSample (0, blockSize - 1)), 1.0e-4f);
    EXPECT_NEAR (peak, 1.0f, 0.01f);
}
