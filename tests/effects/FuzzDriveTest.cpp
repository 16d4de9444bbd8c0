#include "effects/FuzzDrive.h"
#include "effects/FuzzClipper.h"

#include "StageTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using pdb::FuzzClipper;
using pdb::FuzzDrive;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void fillSine (juce::AudioBuffer<float>& buffer, float amplitude, float frequency, int startSample)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i,
                              amplitude * std::sin (juce::MathConstants<float>::twoPi * frequency *
                                                    (float) (startSample + i) / (float) sampleRate));
}

// Runs a 100 Hz sine through the node for half a second; returns the correlation of output with input
// over the last block, and the output's peak.
struct SineRun
{
    double correlation = 0.0;
    float peak = 0.0f;
    bool finite = true;
};

SineRun runSine (pdb::EffectBase& node, float amplitude = 0.05f)
{
    SineRun run;
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);

    for (int start = 0; start < 24000; start += blockSize)
    {
        fillSine (input, amplitude, 100.0f, start);
        buffer.makeCopyOf (input);
        node.processNode (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                run.finite = run.finite && std::isfinite (buffer.getSample (c, i));
    }

    for (int i = 0; i < blockSize; ++i)
        run.correlation += (double) input.getSample (0, i) * buffer.getSample (0, i);

    run.peak = buffer.getMagnitude (0, 0, blockSize);
    return run;
}

float silentPeakAfterPrepare (pdb::EffectBase& node)
{
    node.prepareNode (blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    node.processNode (buffer);
    return buffer.getMagnitude (0, blockSize);
}
} // namespace

TEST (FuzzDriveTest, IdentityAndParameterLayout)
{
    FuzzDrive drive;
    EXPECT_EQ (drive.getTypeUid(), "B3611F91-7CE6-484D-A065-B1A6A030CDF4");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_TRUE (drive.getName().isEmpty());

    const char* ids[] = {"on_off", "sustain", "harmonics", "smoothing", "level", "n_stages", "high_q"};
    const float defaults[] = {1.0f, 0.5f, 0.65f, 0.0f, 0.65f, 1.0f, 0.0f};
    const auto& processorParameters = drive.getParameters().processor.getParameters();
    ASSERT_EQ (processorParameters.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processorParameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), ids[i]);
        EXPECT_NEAR (*drive.getParameters().getRawParameterValue (ids[i]), defaults[i], 1.0e-6f) << ids[i];
    }

    EXPECT_NE (dynamic_cast<krm::PercentParameter*> (drive.getParameters().getParameter ("smoothing")), nullptr);
    EXPECT_EQ (
        dynamic_cast<juce::AudioParameterChoice*> (drive.getParameters().getParameter ("n_stages"))->choices.size(), 4);
}

TEST (FuzzDriveTest, StageChoiceIsClampedToItsValidRange)
{
    const std::pair<float, int> cases[] = {{0.0f, 1}, {1.0f, 2},  {2.9f, 3},          {3.0f, 4},
                                           {7.0f, 4}, {-2.0f, 1}, {std::nanf (""), 1}};

    for (auto [raw, stages] : cases)
        EXPECT_EQ (FuzzDrive::stageCountFor (raw), stages) << raw;
}

TEST (FuzzDriveTest, EveryStageCountKeepsThePolarityOfTheInput)
{
    for (int index = 0; index < 4; ++index)
    {
        FuzzDrive drive;
        fmtest::setPlainParameter (drive, "n_stages", (float) index);
        drive.prepareNode (blockSize, sampleRate);
        EXPECT_EQ (drive.getActiveStages(), index + 1);

        const auto run = runSine (drive, 0.002f);
        EXPECT_TRUE (run.finite);
        EXPECT_GT (run.correlation, 0.0) << "stages " << index + 1;
    }
}

TEST (FuzzDriveTest, SilenceStaysSilentAfterPrepareAndLevelZeroGivesExactZeros)
{
    FuzzDrive drive;
    EXPECT_LT (silentPeakAfterPrepare (drive), 1.0e-3f);

    for (int st = 0; st < 2; ++st)
        EXPECT_NEAR (drive.getCircuit().getStage (st).lastOutput[0], 0.659f, 0.01f); // bias point

    fmtest::setPlainParameter (drive, "level", 0.0f);
    drive.prepareNode (blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 0.5f, 440.0f, 0);
    drive.processNode (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
}

// Preparing settles every stage, also those the current count leaves out; a change of the count takes that settled
// state back (a copy, no simulation on the audio thread), so the stages it brings in are heard settled, and the output
// takes its new polarity at once.
TEST (FuzzDriveTest, ChangingTheStageCountBringsInStagesThatAreAlreadySettled)
{
    FuzzDrive drive;
    drive.prepareNode (blockSize, sampleRate);
    ASSERT_EQ (drive.getActiveStages(), 2);
    EXPECT_NEAR (drive.getCircuit().getStage (3).lastOutput[0], 0.659f, 0.01f); // settled, though not heard yet

    fmtest::setPlainParameter (drive, "n_stages", 3.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    drive.processNode (buffer);

    EXPECT_EQ (drive.getActiveStages(), 4);
    EXPECT_NEAR (drive.getCircuit().getStage (3).lastOutput[0], 0.659f, 0.01f);
    EXPECT_LT (buffer.getMagnitude (0, blockSize), 1.0e-3f); // no thump from an unsettled stage

    // Four stages to three: the polarity correction flips, and the first block already keeps the input's.
    fmtest::setPlainParameter (drive, "n_stages", 2.0f);
    juce::AudioBuffer<float> input (2, blockSize);
    fillSine (input, 0.002f, 100.0f, 0);
    buffer.makeCopyOf (input);
    drive.processNode (buffer);
    ASSERT_EQ (drive.getActiveStages(), 3);

    double correlation = 0.0;
    for (int i = 0; i < blockSize; ++i)
        correlation += (double) input.getSample (0, i) * buffer.getSample (0, i);
    EXPECT_GT (correlation, 0.0);
}

TEST (FuzzDriveTest, HighQOnlyRefinesTheResult)
{
    FuzzDrive normal, refined;
    fmtest::setPlainParameter (refined, "high_q", 1.0f);
    normal.prepareNode (blockSize, sampleRate);
    refined.prepareNode (blockSize, sampleRate);

    // Square-wave edges are where four Newton steps from the previous sample have not yet converged.
    float maxDifference = 0.0f, peak = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> a (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                a.setSample (c, i, ((block * blockSize + i) / 24) % 2 == 0 ? 0.5f : -0.5f);

        juce::AudioBuffer<float> b (a);
        normal.processNode (a);
        refined.processNode (b);

        for (int i = 0; i < blockSize; ++i)
        {
            maxDifference = std::max (maxDifference, std::abs (a.getSample (0, i) - b.getSample (0, i)));
            peak = std::max (peak, std::abs (b.getSample (0, i)));
        }
    }

    EXPECT_GT (maxDifference, 0.0f);
    EXPECT_LT (maxDifference, 0.1f * peak);
}

TEST (FuzzDriveTest, HugeInputsStayFiniteAtTheHeaviestSettings)
{
    FuzzDrive drive;
    fmtest::setPlainParameter (drive, "n_stages", 3.0f);
    fmtest::setPlainParameter (drive, "high_q", 1.0f);
    fmtest::setPlainParameter (drive, "sustain", 1.0f);
    fmtest::setPlainParameter (drive, "harmonics", 1.0f);
    fmtest::setPlainParameter (drive, "smoothing", -1.0f);
    fmtest::setPlainParameter (drive, "level", 1.0f);
    drive.prepareNode (blockSize, 22050.0);
    EXPECT_TRUE (runSine (drive, 10.0f).finite);
}

//==============================================================================
TEST (FuzzClipperTest, IdentityAndParameterLayout)
{
    FuzzClipper clipper;
    EXPECT_EQ (clipper.getTypeUid(), "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8");
    EXPECT_EQ (clipper.getCategory(), 1);
    EXPECT_TRUE (clipper.getName().isEmpty());

    const char* ids[] = {"on_off", "sustain", "harmonics", "smoothing", "clip1", "clip2", "level", "high_q"};
    const float defaults[] = {1.0f, 0.5f, 0.65f, 0.0f, 0.0f, 0.0f, 0.65f, 0.0f};
    const auto& processorParameters = clipper.getParameters().processor.getParameters();
    ASSERT_EQ (processorParameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processorParameters[i])->getParameterID(), ids[i]);
        EXPECT_NEAR (*clipper.getParameters().getRawParameterValue (ids[i]), defaults[i], 1.0e-6f) << ids[i];
    }
}

TEST (FuzzClipperTest, SymmetricSettingsReproduceAOneStageDriveWithTheSamePolarity)
{
    FuzzClipper clipper;
    FuzzDrive drive;
    fmtest::setPlainParameter (drive, "n_stages", 0.0f); // both at 470 pF with "smoothing" 0
    clipper.prepareNode (blockSize, sampleRate);
    drive.prepareNode (blockSize, sampleRate);

    const auto a = runSine (clipper, 0.3f);
    const auto b = runSine (drive, 0.3f);
    EXPECT_NEAR (a.peak, b.peak, 1.0e-3f * b.peak);
    EXPECT_NEAR (a.correlation, b.correlation, 1.0e-3 * std::abs (b.correlation));
    EXPECT_GT (runSine (clipper, 0.002f).correlation, 0.0);
}

TEST (FuzzClipperTest, SilenceLevelZeroAndAsymmetricExtremes)
{
    FuzzClipper clipper;
    EXPECT_LT (silentPeakAfterPrepare (clipper), 1.0e-3f);

    fmtest::setPlainParameter (clipper, "clip1", -1.0f);
    fmtest::setPlainParameter (clipper, "clip2", 1.0f);
    fmtest::setPlainParameter (clipper, "smoothing", -1.0f);
    fmtest::setPlainParameter (clipper, "sustain", 1.0f);
    clipper.prepareNode (blockSize, 44100.0);
    EXPECT_TRUE (runSine (clipper, 10.0f).finite);

    fmtest::setPlainParameter (clipper, "level", 0.0f);
    clipper.prepareNode (blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 0.5f, 440.0f, 0);
    clipper.processNode (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}
